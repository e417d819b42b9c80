// The reclassification exports on grid files written byte for byte and read back through the
// grid library.
#include "isoline_test_support.h"

#include "bvcells/bvcells.h"

namespace isoline_test {
namespace {

class ReclassTest : public ContourTest {
protected:
    // The grids opened by a test are closed before the base fixture's own teardown runs.
    void TearDown() override {
        for (intptr_t id : opened_)
            ovCloseGrid(id);
        ContourTest::TearDown();
    }

    // The id returned by the library is the address of the grid's header. ASSERT macros need a
    // void function, so a failed open is only recorded here and null is returned; callers check
    // for it before they use the pointer.
    GridHeader *Open(const std::string &path) {
        intptr_t grid = ovOpenGrid(path.c_str(), nullptr);
        EXPECT_NE(grid, 0) << path;
        if (grid)
            opened_.push_back(grid);
        return reinterpret_cast<GridHeader *>(grid);
    }

    // Two rows of 0, 10, 15, 30, null, 25, 5, 21, with codes that decode to those values exactly.
    GridHeader *Source() {
        GridSpec g;
        g.ncols = 8;
        g.nrows = 2;
        g.zmin = 0;
        g.zmax = 31.998046875f; // 65534 / 2048: every multiple of 1/2048 decodes exactly
        g.z = [](int, int c) {
            const double v[8] = {0, 10, 15, 30, NAN, 25, 5, 21};
            return v[c];
        };
        WriteGrid(Path("src.grd"), g);
        return Open(Path("src.grd"));
    }

    // A classified grid of two rows of the given indices of the given indices, with classes 1 "a"
    // and 2 "b".
    GridHeader *Classes(std::vector<uint16_t> cells) {
        // Both rows are the same, as they are in Source, which is why the helpers below need to
        // read only row 0.
        std::vector<uint16_t> rows = cells;
        rows.insert(rows.end(), cells.begin(), cells.end());
        WriteTwoClassGrid(Path("classes.grc"), uint16_t(cells.size()), 2, rows);
        return Open(Path("classes.grc"));
    }

    std::vector<uint16_t> ClassRow(GridHeader *grid) {
        std::vector<uint16_t> row(grid->ncols);
        EXPECT_EQ(ovReadGRCRow(grid, 0, 0, grid->ncols, row.data()), 0u);
        return row;
    }
    // Nulls come back as huge negative numbers and are turned into -1 to make whole rows
    // comparable. A cell that really holds -1 looks the same afterwards.
    std::vector<float> ValueRow(GridHeader *grid) {
        std::vector<float> row(grid->ncols);
        EXPECT_EQ(ovReadGRDRow(grid, 0, 0, grid->ncols, row.data()), 0u);
        for (float &v : row)
            if (v <= -1e37f)
                v = -1;
        return row;
    }

    std::vector<intptr_t> opened_;
};

// A record holds from its lower bound up to the bound of the next one, so four records make three
// classes and the last only ends the third. The value 10 falls into B and not A, while 30 lies on
// the closing bound and becomes 0, as the null does.
TEST_F(ReclassTest, ClassifiedOutputNamesTheClassesAndNullsWhatNoRangeHolds) {
    GridHeader *source = Source();
    ASSERT_NE(source, nullptr);
    ReclassRange ranges[4] = {{0, 0, "A", 0x0000FF, 0},
                              {10, 0, "B", 0x00FF00, 0},
                              {20, 0, "C", 0xFF0000, 0},
                              {30, -1.0, nullptr, 0, 0}};
    // Kind 2 asks for a classified grid, which goes beside the table as out.grc; kind 1, used
    // further down, gives a numeric .grd.
    ASSERT_EQ(ovReclass(source, Path("out.tab").c_str(), 2, 4, ranges, nullptr), 0u);
    // The call writes the indices into the caller's own records. They start at 1, since 0 marks a
    // null cell.
    EXPECT_EQ(ranges[0].classIndex, 1);
    EXPECT_EQ(ranges[2].classIndex, 3);
    GridHeader *out = Open(Path("out.grc"));
    ASSERT_NE(out, nullptr);
    const ClassDictionary *dictionary = out->classDictionary;
    ASSERT_NE(dictionary, nullptr);
    EXPECT_EQ(int(out->dataKind), 2);
    EXPECT_STREQ(dictionary->entries[1]->label, "A");
    EXPECT_STREQ(dictionary->entries[3]->label, "C");
    EXPECT_EQ(dictionary->entries[2]->green, 255);
    EXPECT_EQ(ClassRow(out), (std::vector<uint16_t>{1, 2, 2, 0, 0, 3, 1, 3}));
}

TEST_F(ReclassTest, NumericOutputTakesItsRangeFromBoundsAndNewValues) {
    GridHeader *source = Source();
    ASSERT_NE(source, nullptr);
    ReclassRange ranges[4] = {{0, 1, nullptr, 0, 0},
                              {10, 2, nullptr, 0, 0},
                              {20, 3, nullptr, 0, 0},
                              {30, -1.0, nullptr, 0, 0}};
    ASSERT_EQ(ovReclass(source, Path("num.tab").c_str(), 1, 4, ranges, nullptr), 0u);
    GridHeader *out = Open(Path("num.grd"));
    ASSERT_NE(out, nullptr);
    const NumericGridInfo *info = out->numericInfo;
    // The -1 comes from the new value of the closing record, so that record counts towards the
    // range although it only ends the one before. The 31 is one above the last bound, 30.
    EXPECT_EQ(info->zMin, -1.0);
    EXPECT_EQ(info->zMax, 31.0);
    std::vector<float> values = ValueRow(out);
    // Cells are stored as codes spread over the range and come back slightly off. Rounding to
    // thousandths allows the exact comparison below.
    for (float &v : values)
        v = std::round(v * 1000) / 1000;
    EXPECT_EQ(values, (std::vector<float>{1, 2, 2, -1, -1, 3, 1, 3}));

    // A new value beyond the bounds widens the range instead of failing the row.
    ReclassRange wide[2] = {{0, 1000, nullptr, 0, 0}, {30, -1.0, nullptr, 0, 0}};
    ASSERT_EQ(ovReclass(source, Path("wide.tab").c_str(), 1, 2, wide, nullptr), 0u);
    GridHeader *w = Open(Path("wide.grd"));
    ASSERT_NE(w, nullptr);
    const NumericGridInfo *wideInfo = w->numericInfo;
    EXPECT_EQ(wideInfo->zMax, 1000.0);
    // The source value 10 lies between 0 and 30 and becomes 1000. Over a range about a thousand
    // wide the codes are coarser, hence the larger tolerance.
    EXPECT_NEAR(ValueRow(w)[1], 1000.0f, 0.05);
}

// A numeric grid takes the table's name with the ending .grd, so a table called x.grd would share
// its file with its own grid. The refusal has to come before anything is written, which the
// unchanged bytes show.
TEST_F(ReclassTest, OutputNamedAsItsOwnGridFileIsRefusedAndAnExistingGridKept) {
    GridHeader *source = Source();
    ASSERT_NE(source, nullptr);
    const std::string existing = ReadBytes(Path("src.grd"));
    WriteBytes(Path("x.grd"), existing);
    ReclassRange ranges[2] = {{0, 1, nullptr, 0, 0}, {30, -1.0, nullptr, 0, 0}};
    EXPECT_EQ(ovReclass(source, Path("x.grd").c_str(), 1, 2, ranges, nullptr), 0x2000016Eu);
    EXPECT_EQ(ReadBytes(Path("x.grd")), existing);
    EXPECT_FALSE(fs::exists(Path("x.tab")));
}

TEST_F(ReclassTest, KindsAndRefusals) {
    GridHeader *source = Source();
    ASSERT_NE(source, nullptr);
    // These two counts lie on either side of a switch: 254 classes still give kind 2, with one
    // byte per cell, and 255 give kind 0.
    for (uint32_t classes : {254u, 255u}) {
        std::vector<ReclassRange> ranges(classes + 1);
        // The records point into these strings, so the vector gets its full size at once and
        // outlives the call; growing it later could move the text.
        std::vector<std::string> names(classes);
        for (uint32_t i = 0; i <= classes; ++i) {
            // The highest bound is 255 * 0.125 = 31.875, still inside the source's range.
            ranges[i].lower = i * 0.125;
            if (i < classes) {
                names[i] = "c" + std::to_string(i);
                ranges[i].className = names[i].c_str();
            }
        }
        std::string name = Path("k" + std::to_string(classes) + ".tab");
        ASSERT_EQ(ovReclass(source, name.c_str(), 2, classes + 1, ranges.data(), nullptr), 0u);
        GridHeader *out = Open(Path("k" + std::to_string(classes) + ".grc"));
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(int(out->dataKind), classes == 254 ? 2 : 0);
    }
    ReclassRange two[2] = {{0, 1, nullptr, 0, 0}, {30, -1.0, nullptr, 0, 0}};
    EXPECT_EQ(ovReclass(source, Path("t.tab").c_str(), 3, 2, two, nullptr), 0x2010B1DFu);
    EXPECT_EQ(ovReclass(Classes({1, 2, 1}), Path("t.tab").c_str(), 1, 2, two, nullptr),
              0x201741DFu);
    EXPECT_FALSE(fs::exists(Path("t.grd")));
    int calls = 0;
    // The callback is a plain function pointer, so its lambda cannot capture the counter and
    // reaches it through this static pointer. Returning 0 cancels, and the count of 1 shows that
    // no further call follows.
    static int *seen;
    seen = &calls;
    EXPECT_EQ(ovReclass(source, Path("c.tab").c_str(), 1, 2, two,
                        [](int32_t) -> int32_t { return ++*seen, 0; }),
              0x28000100u);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(fs::exists(Path("c.grd")));
    // The parallel-array form builds the same records.
    const double lowers[2] = {0, 30}, values[2] = {0, -1};
    // The names arrive as one run of text cut up by these lengths: the first record takes the four
    // letters of "Wood", the closing one takes none.
    const uint16_t lengths[2] = {4, 0}, indices[2] = {0, 0};
    const int32_t colours[2] = {255, 0};
    ASSERT_EQ(VBReclassStdCall(source, Path("vb.tab").c_str(), 2, 2, lowers, values, lengths,
                               "Wood", colours, indices, nullptr),
              0u);
    GridHeader *vb = Open(Path("vb.grc"));
    ASSERT_NE(vb, nullptr);
    const ClassDictionary *dictionary = vb->classDictionary;
    EXPECT_STREQ(dictionary->entries[1]->label, "Wood");
}

// The new values are looked up by class index, so 1 becomes 7 and 2 becomes 9. Index 3 has an
// entry, 11, but the dictionary has no such class, and the cell turns null.
TEST_F(ReclassTest, ClassesToValuesNullTheUnknownAndKeepSixtyFourInflections) {
    GridHeader *classes = Classes({1, 2, 3});
    ASSERT_NE(classes, nullptr);
    const float values[4] = {0, 7, 9, 11};
    std::vector<ColourInflection> ramp(70);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = {float(i), uint8_t(i), 0, 0};
    ASSERT_EQ(ovReclassGRCtoGRD(classes, Path("n.tab").c_str(), values, 70, ramp.data(), nullptr),
              0u);
    GridHeader *out = Open(Path("n.grd"));
    ASSERT_NE(out, nullptr);
    const char *description = out->description;
    EXPECT_STREQ(description, "Reclassed from Classifed");
    const NumericGridInfo *info = out->numericInfo;
    // Of the 70 inflections the first 64 are kept in their order, so the last one kept has red 63.
    EXPECT_EQ(int(info->inflectionCount), 64);
    EXPECT_EQ(int(info->inflections[63].red), 63);
    // Only the values of existing classes count: neither the 0 at index 0 nor the 11 at index 3
    // widens the range.
    EXPECT_EQ(info->zMin, 7.0);
    EXPECT_EQ(info->zMax, 9.0);
    std::vector<float> row = ValueRow(out);
    EXPECT_NEAR(row[0], 7, 1e-3);
    EXPECT_NEAR(row[1], 9, 1e-3);
    EXPECT_EQ(row[2], -1); // index 3 has no class

    // A cancel gives plain 256 here, where ovReclass returns 0x28000100 for the same event.
    EXPECT_EQ(ovReclassGRCtoGRDStdCall(classes, Path("x.tab").c_str(), values, 0, nullptr,
                                       [](int32_t) -> int32_t { return 0; }),
              256u);
    EXPECT_FALSE(fs::exists(Path("x.grd")));
    // This conversion needs a classified source, so a numeric one is refused, the reverse of the
    // refusal in ovReclass.
    EXPECT_EQ(ovReclassGRCtoGRD(Source(), Path("y.tab").c_str(), values, 0, nullptr, nullptr),
              0x20000174u);
}

} // namespace
} // namespace isoline_test
