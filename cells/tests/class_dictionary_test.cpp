// Class dictionaries: adding, copying, reading and changing classes, counting cells by class.
#include "module_doubles.h"
#include "test_support.h"

namespace cells_test {
namespace {

// One class as MakeClassifiedFile is to store it. A file holds either labels or values, so one of
// the last two members goes unused: tests pass 0 for value in a label dictionary and "" for label
// in a value dictionary.
struct StoredClass {
    uint16_t index;
    uint32_t colour; // 0x00BBGGRR
    std::string label;
    double value;
};

// The helpers cover the two states a grid can be in. CreateClassified gives one still being
// created, which must end in ovFinishGridCreate or ovCancelGridCreate; MakeClassifiedFile gives a
// finished file, whose path goes to Open and whose header then goes to Close.
class DictionaryTest : public GridTest {
protected:
    // A finished classified grid of ncols x 2 cells whose file dictionary holds exactly the
    // given classes (indices in ascending order), written byte by byte as the format lays it.
    std::string MakeClassifiedFile(const std::string &name, uint8_t dataKind,
                                   const std::vector<StoredClass> &classes,
                                   const std::vector<uint16_t> &firstRow = {0, 0}) {
        // The first row decides the width, so the default {0, 0} makes a 2 x 2 grid of null cells.
        auto ncols = static_cast<uint16_t>(firstRow.size());
        GridHeader *grid = nullptr;
        EXPECT_EQ(ovCreateGrid(&grid, Path(name).c_str(), kCoordSys, 0, ncols - 1.0, 0, 1, ncols, 2,
                               OV_GRID_CLASSIFIED, dataKind, ""),
                  0u);
        if (!grid)
            return {};
        // Row 1 is left unwritten on purpose: its cells stay null, and the histogram test counts
        // on that.
        EXPECT_EQ(ovWriteGRCRow(grid, 0, 0, ncols, firstRow.data()), 0u);
        // The path is copied while the header is still held; the grid pointer is not used again
        // after ovFinishGridCreate.
        std::string path = grid->path;
        // Two rows of ncols values: 4 columns of one byte each give 8, so the dictionary then
        // starts at 1024 + 8 = 1032. The size is read here because it needs the header too.
        size_t cellBytes = size_t{ncols} * 2 * +(grid->bytesPerValue);
        EXPECT_EQ(ovFinishGridCreate(grid), 0u);

        // Keeps the header and the cells and drops the dictionary that finishing wrote, so the
        // reader meets the bytes laid out below and not the library's own output.
        std::string bytes = ReadFile(path).substr(0, 1024 + cellBytes);
        auto put16 = [&](uint16_t v) { bytes.append(reinterpret_cast<const char *>(&v), 2); };
        // The class count comes first as 16 bits, which is why 65535 classes are the most a test
        // can ask for.
        put16(static_cast<uint16_t>(classes.size()));
        for (const StoredClass &c : classes) {
            put16(c.index);
            // The colour goes out lowest byte first between two zero bytes: 0x332211 becomes 11 22
            // 33, that is red, green, blue.
            bytes += {'\0', static_cast<char>(c.colour), static_cast<char>(c.colour >> 8),
                      static_cast<char>(c.colour >> 16), '\0'};
            // The kind bit, not the content of the record, picks the layout: eight raw bytes of a
            // double, or a label with its length in front.
            if (dataKind & OV_KIND_VALUE_DICT) {
                bytes.append(reinterpret_cast<const char *>(&c.value), 8);
            } else {
                // The length counts the characters alone; no terminating zero is stored, so a
                // reader has to add its own.
                put16(static_cast<uint16_t>(c.label.size()));
                bytes += c.label;
            }
        }
        bytes.append(4, '\0');
        WriteFile(path, bytes);
        return path;
    }

    // ovOpenGrid answers in two ways: without a raster handle the result is the header's address,
    // with one it is a small id that must be looked up. Both end as a header pointer here.
    static GridHeader *Open(const std::string &path, void *rasterHandle = nullptr) {
        intptr_t result = ovOpenGrid(path.c_str(), rasterHandle);
        return rasterHandle ? ovGetGridHeaderFromID(static_cast<int32_t>(result))
                            : reinterpret_cast<GridHeader *>(result);
    }
    // Takes the header's address even for a grid that was opened with a raster handle and so has
    // an id; ovCloseGrid accepts either form.
    static void Close(GridHeader *grid) {
        EXPECT_EQ(ovCloseGrid(reinterpret_cast<intptr_t>(grid)), 0u);
    }

    // Kind 0 makes a dictionary of labels. The dictionary starts empty, so the first class added
    // gets index 1.
    GridHeader *CreateClassified(const std::string &name, uint8_t dataKind = 0) {
        GridHeader *grid = nullptr;
        EXPECT_EQ(ovCreateGrid(&grid, Path(name).c_str(), kCoordSys, 0, 1, 0, 1, 2, 2,
                               OV_GRID_CLASSIFIED, dataKind, ""),
                  0u);
        return grid;
    }
};

// Index 0 stands for null cells and is not given out, so numbering starts at 1. Without gaps the
// lowest free index and the one above the highest are the same; the second half of the test tells
// them apart.
TEST_F(DictionaryTest, ClassesTakeTheLowestFreeIndexThenOneAboveTheHighest) {
    GridHeader *grid = CreateClassified("new.tab");
    ASSERT_NE(grid, nullptr);
    uint16_t index = 0;
    for (uint16_t expected = 1; expected <= 3; ++expected) {
        ASSERT_EQ(ovAddGRCDictItem(grid, &index, "c", 0, 0x00FF8000), 0u);
        EXPECT_EQ(index, expected);
    }
    const ClassDictionary &dict = *grid->classDictionary;
    // The unary plus hands the macro a copy instead of the field itself, because the macro takes
    // its arguments by reference. It also widens a byte to int, so a failure prints a number and
    // not a character.
    EXPECT_EQ(+dict.classCount, 3);
    EXPECT_EQ(+dict.highestIndex, 3);
    // 0x00FF8000 read from the low byte up is red 00, green 80, blue FF. Entries are found by
    // class index, so entries[2] is class 2 and not the third class.
    EXPECT_EQ(+(dict.entries[2]->red), 0x00);
    EXPECT_EQ(+(dict.entries[2]->green), 0x80);
    EXPECT_EQ(+(dict.entries[2]->blue), 0xFF);
    // Adding a class does not mark the grid as changed; a caller that wants an opened grid saved
    // has to set dirty itself, as the next test does.
    EXPECT_EQ(+(grid->dirty), 0);
    ASSERT_EQ(ovCancelGridCreate(grid), 0u);

    // Read from a file whose dictionary holds 1, 2 and 5: the gaps fill first.
    std::string path = MakeClassifiedFile(
        "gaps.tab", 0,
        {{1, 0x0000FF, "one", 0}, {2, 0x00FF00, "two", 0}, {5, 0xFF0000, "five", 0}});
    grid = Open(path);
    ASSERT_NE(grid, nullptr);
    // Classes 1, 2 and 5 are taken: the first add fills 3, the second fills 4, and the third finds
    // no gap and goes to 5 + 1 = 6. The count rises from 3 to 6 on the way.
    for (auto [expected, count] : {std::pair{3, 4}, {4, 5}, {6, 6}}) {
        ASSERT_EQ(ovAddGRCDictItem(grid, &index, "added", 0, 0), 0u);
        EXPECT_EQ(index, expected);
        EXPECT_EQ(+(grid->classDictionary->classCount), count);
    }
    EXPECT_EQ(+(grid->classDictionary->highestIndex), 6);
    // Filling the gaps below class 5 and growing past it must leave its entry where it was.
    EXPECT_STREQ(+(grid->classDictionary->entries[5]->label), "five");
    Close(grid);
}

TEST_F(DictionaryTest, ValueDictionaryKeepsItsValuesThroughAnAddCloseAndReopen) {
    std::string path = MakeClassifiedFile(
        "values.tab", OV_KIND_VALUE_DICT,
        {{1, 0x0000FF, "", 1.5}, {2, 0x00FF00, "", -2.25}, {5, 0xFF0000, "", 1e10}});
    // Opened without a display handle, so the whole round trip runs on the file alone.
    GridHeader *grid = Open(path);
    ASSERT_NE(grid, nullptr);
    EXPECT_NE(+(grid->classDictionary->valueFlag), 0);
    uint16_t index = 0;
    // A value class needs no label.
    ASSERT_EQ(ovAddGRCDictItem(grid, &index, nullptr, 42.125, 0x010203), 0u);
    EXPECT_EQ(index, 3);
    // The add did not set this mark, and the close below is what has to write the new class to the
    // file.
    grid->dirty = 1; // as the dictionary editor marks a changed grid
    Close(grid);

    grid = Open(path);
    ASSERT_NE(grid, nullptr);
    const ClassDictionary &dict = *grid->classDictionary;
    // Stops the test here on a wrong dictionary, since entries[5] is read below and would
    // otherwise lie outside it.
    ASSERT_EQ(+dict.highestIndex, 5);
    EXPECT_EQ(+dict.classCount, 4);
    EXPECT_DOUBLE_EQ(+(dict.entries[1]->value), 1.5);
    EXPECT_DOUBLE_EQ(+(dict.entries[2]->value), -2.25);
    EXPECT_DOUBLE_EQ(+(dict.entries[3]->value), 42.125);
    // The colour 0x010203 has blue in its highest byte, so blue is 0x01.
    EXPECT_EQ(+(dict.entries[3]->blue), 0x01);
    EXPECT_EQ(+(dict.entries[3]->label), nullptr);
    EXPECT_DOUBLE_EQ(+(dict.entries[5]->value), 1e10);
    Close(grid);

    // A value grid being created stores its values too.
    grid = CreateClassified("created.tab", OV_KIND_VALUE_DICT | OV_KIND_BYTE_INDEX);
    ASSERT_NE(grid, nullptr);
    // The test sets no dirty mark this time: finishing a created grid stores its dictionary
    // without one.
    ASSERT_EQ(ovAddGRCDictItem(grid, &index, nullptr, 7.5, 0), 0u);
    path = grid->path;
    ASSERT_EQ(ovFinishGridCreate(grid), 0u);
    grid = Open(path);
    ASSERT_NE(grid, nullptr);
    EXPECT_DOUBLE_EQ(+(grid->classDictionary->entries[1]->value), 7.5);
    Close(grid);
}

TEST_F(DictionaryTest, RefusedAddsChangeNothing) {
    GridHeader *numeric = CreateNumeric("numeric.tab", 2, 2, 0, 1);
    ASSERT_NE(numeric, nullptr);
    // 99 is a marker that no successful add here would give, so a refused add that still wrote its
    // output would show.
    uint16_t index = 99;
    // A marker again: this refusal returns its number without touching the last error, unlike
    // ovGetGRCDictItem, which sets it for a missing class.
    win::SetLastError(0x1234);
    EXPECT_EQ(ovAddGRCDictItem(numeric, &index, "x", 0, 0), 0x10Bu);
    EXPECT_EQ(win::GetLastError(), 0x1234u);
    EXPECT_EQ(index, 99);
    EXPECT_EQ(ovAddGRCDictItem(nullptr, &index, "x", 0, 0), 0x2000016Eu);
    ASSERT_EQ(ovCancelGridCreate(numeric), 0u);

    GridHeader *text = CreateClassified("text.tab");
    ASSERT_NE(text, nullptr);
    // A label dictionary needs a label. The value 1.0 does not make up for the null pointer, and
    // the class count stays 0.
    EXPECT_EQ(ovAddGRCDictItem(text, &index, nullptr, 1.0, 0), 0x10Bu);
    EXPECT_EQ(+(text->classDictionary->classCount), 0);
    ASSERT_EQ(ovCancelGridCreate(text), 0u);

    // Every index up to 65535 taken: no wrap to 0 or 1.
    std::vector<StoredClass> all;
    // The counter is 32 bits wide because a uint16_t could not pass 65535 and the loop would not
    // end.
    for (uint32_t i = 1; i <= 65535; ++i)
        all.push_back({static_cast<uint16_t>(i), 0, "", static_cast<double>(i)});
    GridHeader *full = Open(MakeClassifiedFile("full.tab", OV_KIND_VALUE_DICT, all));
    ASSERT_NE(full, nullptr);
    ASSERT_EQ(+(full->classDictionary->highestIndex), 65535);
    // One above the highest index would be 65536, which is 0 in 16 bits. The add must be refused
    // instead of taking index 0 or searching on into class 1.
    EXPECT_EQ(ovAddGRCDictItem(full, &index, nullptr, 0.5, 0), 0x10Bu);
    EXPECT_EQ(+(full->classDictionary->classCount), 65535);
    EXPECT_DOUBLE_EQ(+(full->classDictionary->entries[1]->value), 1.0);
    // One index freed is found again.
    std::free(full->classDictionary->entries[70]);
    // Emptying a slot by hand takes three steps: free the entry, null the pointer and lower the
    // count. A value class has no label, so nothing else needs freeing. highestIndex stays 65535,
    // because class 65535 is still there.
    full->classDictionary->entries[70] = nullptr;
    full->classDictionary->classCount = 65534;
    // With the highest index at its limit, only the search for a gap can succeed, and it must find
    // 70.
    ASSERT_EQ(ovAddGRCDictItem(full, &index, nullptr, 0.5, 0), 0u);
    EXPECT_EQ(index, 70);
    Close(full);
}

TEST_F(DictionaryTest, CopyReplacesTheDestinationsDictionary) {
    GridHeader *source = Open(MakeClassifiedFile(
        "source.tab", 0, {{1, 0x0000FF, "water", 0}, {3, 0x00FF00, "forest", 0}}));
    ASSERT_NE(source, nullptr);
    GridHeader *numeric = CreateNumeric("numeric.tab", 2, 2, 0, 1);
    ASSERT_NE(numeric, nullptr);
    // Copying replaces the destination's dictionary, so a grid cannot be its own source. The
    // refusals differ: 0x2000016E for the same grid or a null one, 0x20000174 for a grid without
    // classes.
    EXPECT_EQ(ovCopyGRCDict(source, source), 0x2000016Eu);
    EXPECT_EQ(ovCopyGRCDict(source, numeric), 0x20000174u);
    EXPECT_EQ(ovCopyGRCDict(nullptr, source), 0x2000016Eu);
    ASSERT_EQ(ovCancelGridCreate(numeric), 0u);

    GridHeader *copy = CreateClassified("copy.tab");
    ASSERT_NE(copy, nullptr);
    uint16_t index;
    // Takes index 1, which the source uses as well. If the copy merged instead of replacing, this
    // label could survive.
    ASSERT_EQ(ovAddGRCDictItem(copy, &index, "replaced", 0, 0), 0u);
    ASSERT_EQ(ovCopyGRCDict(source, copy), 0u);
    EXPECT_EQ(+(copy->dirty), 0);
    EXPECT_EQ(+(copy->classDictionary->classCount), 2);
    EXPECT_EQ(+(copy->classDictionary->highestIndex), 3);
    // Indices are kept and not closed up: the source has classes 1 and 3, so slot 2 stays empty
    // and the cells of class 3 keep their meaning.
    EXPECT_EQ(+(copy->classDictionary->entries[2]), nullptr);
    // The copy owns its labels.
    EXPECT_NE(+(copy->classDictionary->entries[3]->label),
              +(source->classDictionary->entries[3]->label));
    std::string path = copy->path;
    ASSERT_EQ(ovFinishGridCreate(copy), 0u);
    // The source stays open until the copy has been finished, and the labels are then checked from
    // the copy's own file.
    Close(source);

    copy = Open(path);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(+(copy->classDictionary->highestIndex), 3);
    EXPECT_STREQ(+(copy->classDictionary->entries[1]->label), "water");
    EXPECT_STREQ(+(copy->classDictionary->entries[3]->label), "forest");
    EXPECT_EQ(+(copy->classDictionary->entries[3]->green), 0xFF);
    Close(copy);
}

TEST_F(DictionaryTest, ReadersGiveLabelledClassesOnly) {
    GridHeader *grid = Open(
        MakeClassifiedFile("read.tab", 0, {{1, 0x332211, "water", 0}, {3, 0x00FF00, "forest", 0}}));
    ASSERT_NE(grid, nullptr);
    // The caller supplies the buffer and the item carries its address; the reader copies the text
    // into it, so it must be large enough for the label.
    char label[64] = "unchanged";
    ClassDictItem item{-1, -1, -1, label};
    ASSERT_EQ(ovGetGRCDictItem(grid, 1, &item), 0u);
    EXPECT_STREQ(label, "water");
    EXPECT_EQ(item.red, 0x11);
    EXPECT_EQ(item.green, 0x22);
    EXPECT_EQ(item.blue, 0x33);
    // Four ways to miss: the null index, the gap between 1 and 3, one above the highest, and a
    // negative number, which the signed parameter lets through.
    for (int32_t missing : {0, 2, 4, -1}) {
        EXPECT_EQ(ovGetGRCDictItem(grid, missing, &item), 0x20000176u) << missing;
        EXPECT_EQ(win::GetLastError(), 0x20000176u);
    }

    // The whole dictionary is read without gaps: classes 1 and 3 land in items 0 and 1. The third
    // item shows that nothing is written past the two classes.
    char labels[3][64] = {"", "", "untouched"};
    ClassDictItem items[3] = {{0, 0, 0, labels[0]}, {0, 0, 0, labels[1]}, {7, 7, 7, labels[2]}};
    ASSERT_EQ(MBGetGRCDict(grid, items), 0u);
    EXPECT_STREQ(labels[0], "water");
    EXPECT_STREQ(labels[1], "forest");
    EXPECT_EQ(items[1].green, 0xFF);
    EXPECT_STREQ(labels[2], "untouched");
    EXPECT_EQ(items[2].red, 7);
    Close(grid);

    GridHeader *values =
        Open(MakeClassifiedFile("values.tab", OV_KIND_VALUE_DICT, {{1, 0, "", 2.0}}));
    ASSERT_NE(values, nullptr);
    // Class 1 exists here but has a value and no label, so it is reported like a missing class.
    EXPECT_EQ(ovGetGRCDictItem(values, 1, &item), 0x20000176u);
    // Null is accepted because there is no labelled class to write. A caller sees success both
    // here and for a numeric grid.
    EXPECT_EQ(MBGetGRCDict(values, nullptr), 0u);
    Close(values);
    GridHeader *numeric = CreateNumeric("numeric.tab", 2, 2, 0, 1);
    EXPECT_EQ(MBGetGRCDict(numeric, nullptr), 0u);
    ASSERT_EQ(ovCancelGridCreate(numeric), 0u);
}

TEST_F(DictionaryTest, ChangedLabelsAndColoursReachTheDisplayAndTheFile) {
    std::string path = MakeClassifiedFile("change.tab", 0,
                                          {{1, 0x0000FF, "water", 0}, {3, 0x00FF00, "forest", 0}});
    ModuleDouble raster("ovraster.rhl");
    // An invented handle: the double only records it, so it need not point at anything.
    void *display = reinterpret_cast<void *>(0x5150);
    GridHeader *grid = Open(path, display);
    ASSERT_NE(grid, nullptr);

    ASSERT_EQ(ovUpdateClassString(grid, 3, "woodland"), 0u);
    EXPECT_EQ(+(grid->dirty), 1);
    ASSERT_EQ(ovUpdateClassColor(grid, 1, 0x12, 0x34, 0x56), 0u);
    auto calls = raster.Calls("rhSetClassColour");
    // One call after two updates: changing a label is not reported to the raster module, changing
    // a colour is.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args,
              (std::vector<intptr_t>{reinterpret_cast<intptr_t>(display), 1, 0x563412}));
    // A host colour 16711680 is pure red.
    ASSERT_EQ(MBUpdateClassColor(grid, 3, 16711680), 0u);
    // 16711680 is 0xFF0000. Host colours have red in the high byte, the reverse of the 0x00BBGGRR
    // that the raster module gets.
    EXPECT_EQ(+(grid->classDictionary->entries[3]->red), 255);
    EXPECT_EQ(+(grid->classDictionary->entries[3]->green), 0);
    EXPECT_EQ(+(grid->classDictionary->entries[3]->blue), 0);
    EXPECT_EQ(raster.Count("rhSetClassColour"), 2);

    for (uint16_t missing : {0, 2, 4}) {
        EXPECT_EQ(ovUpdateClassString(grid, missing, "x"), 0x2000016Eu);
        EXPECT_EQ(ovUpdateClassColor(grid, missing, 1, 2, 3), 0x2000016Eu);
    }
    // The refused updates above must not reach the display, so the count stays at the two
    // successful ones.
    EXPECT_EQ(raster.Count("rhSetClassColour"), 2);
    Close(grid);

    grid = Open(path);
    ASSERT_NE(grid, nullptr);
    EXPECT_STREQ(+(grid->classDictionary->entries[3]->label), "woodland");
    EXPECT_EQ(+(grid->classDictionary->entries[1]->green), 0x34);
    EXPECT_EQ(+(grid->classDictionary->entries[3]->red), 255);
    // Without a display handle nothing is told.
    ASSERT_EQ(ovUpdateClassColor(grid, 1, 0, 0, 0), 0u);
    EXPECT_EQ(raster.Count("rhSetClassColour"), 2);
    Close(grid);

    GridHeader *values =
        Open(MakeClassifiedFile("values.tab", OV_KIND_VALUE_DICT, {{1, 0, "", 2.0}}));
    ASSERT_NE(values, nullptr);
    // A value dictionary has no labels to change. The refusal leaves dirty at 0, so closing has
    // nothing to save.
    EXPECT_EQ(ovUpdateClassString(values, 1, "label"), 0x20000174u);
    EXPECT_EQ(+(values->dirty), 0);
    Close(values);
}

TEST_F(DictionaryTest, HistogramAddsTheCellsOfEachClass) {
    // Row 0: 2, 2, 0, 9 (no class 9: read as 0); row 1 is all null.
    std::string path = MakeClassifiedFile("histogram.tab", OV_KIND_BYTE_INDEX,
                                          {{1, 0, "a", 0}, {2, 0, "b", 0}}, {2, 2, 0, 9});
    GridHeader *grid = Open(path);
    ASSERT_NE(grid, nullptr);
    // One counter for each index from 0 to the highest, here 0 to 2. They start above zero because
    // the call adds to what is there; the caller clears them if it wants plain counts.
    uint32_t counts[3] = {10, 20, 30};
    ASSERT_EQ(ovGetGRCHistogram(grid, counts), 0u);
    // Six null cells: the 0 and the unknown 9 of row 0, and the four cells of row 1.
    EXPECT_EQ(counts[0], 10u + 6u);
    EXPECT_EQ(counts[1], 20u);
    EXPECT_EQ(counts[2], 30u + 2u);
    EXPECT_EQ(+(grid->fileHandle), 0); // the call's own handle is gone again

    // A file cut short fails with the reader's number and leaves the counts alone.
    std::filesystem::resize_file(path, 1024 + 5);
    // With one byte a cell, 5 of the 8 cells remain, so row 0 can still be read and row 1 cannot.
    // The counts may change only after the last row has been read, or the two cells of class 2
    // would be added a second time.
    EXPECT_EQ(ovGetGRCHistogram(grid, counts), 0x20000103u);
    EXPECT_EQ(counts[2], 32u);
    Close(grid);

    GridHeader *numeric = CreateNumeric("numeric.tab", 2, 2, 0, 1);
    EXPECT_EQ(ovGetGRCHistogram(numeric, counts), 0x20000174u);
    ASSERT_EQ(ovCancelGridCreate(numeric), 0u);
}

} // namespace
} // namespace cells_test
