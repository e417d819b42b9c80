// The GSC text and MONA readers through the library's reader list: identification records,
// refusals, the grids they write and the progress they report.
#include "ingest_module.h"
#include "grid_cells.h"
#include "recorded_callback.h"

#include "bvcells/bvcells.h"

#include <cstring>
#include <string>
#include <vector>

namespace ingest_test {
namespace {

// Generates small GSC and MONA files, runs them through two readers taken from the library's
// table, and checks the record, the return word, the callbacks and the written grids. Gsc and Mona
// build the text; Identify and Import write it to the scratch directory and call the chosen reader
// with 1 or 2. Import passes a Recorded, which collects messages and progress and can ask for a
// cancel. Rows decodes a grid with its north row first, whatever order the input text used.
class TextReaders : public ScratchTest {
protected:
    ImportReader Reader(int index) const {
        const ImportReader *table = nullptr;
        Ingest::Get().getImpFns(&table);
        return table[index];
    }
    uint32_t Identify(int reader, const std::string &name, const std::string &text,
                      IMPORTINFO *info) {
        WriteFile(P(name), text);
        // The filler exposes a field that the reader forgets to set.
        std::memset(info, 0xAB, sizeof *info);
        return static_cast<uint32_t>(Reader(reader)(1, info, P(name).c_str(), "", nullptr,
                                                    nullptr));
    }
    uint32_t Import(int reader, const std::string &name, const std::string &text,
                    Recorded *recorded) {
        WriteFile(P(name), text);
        // The null record means that an import here rests on the file alone, not on an earlier
        // identification.
        return static_cast<uint32_t>(Reader(reader)(2, nullptr, P(name).c_str(),
                                                    P("out/").c_str(), Record, recorded));
    }
    std::vector<float> Rows(const std::string &grd, int cols, int rows) {
        return GridCells(P(grd), cols, rows);
    }
};

// These are positions in the reader table, not type ids: position 5 reports type id 6, while
// position 7 happens to report 7.
constexpr int kGsc = 5, kMona = 7;

// A GSC file: title, then the 25 header tokens, then the values column by column.
std::string Gsc(const char *projection, double meridian, int format, int i0, int i1, int j0,
                int j1, int nrows, int ncols, const std::string &values, double cell = 25) {
    // Six tokens come before the 13 filler ones and six after, which makes 25. The title ends in
    // blanks so that the tests can see them trimmed from the description. Rows come before columns
    // in both the text and the parameters.
    return std::string("Test survey   \n") + std::to_string(meridian) + " 0 0 " + projection +
           " " + std::to_string(cell) + " " + std::to_string(format) +
           " 0 0 word 0 0 0 0 0 0 0 0 0 0 " + std::to_string(i0) + " " + std::to_string(i1) +
           " " + std::to_string(j0) + " " + std::to_string(j1) + " " + std::to_string(nrows) +
           " " + std::to_string(ncols) + "\n" + values;
}

TEST_F(TextReaders, GscIdentifiesItsHeaderAndRefusesOtherLayouts) {
    IMPORTINFO info;
    ASSERT_EQ(Identify(kGsc, "g.txt", Gsc("UTM", -75, 4, 100, 199, 50, 149, 2, 2, "1 2 3 4"), &info),
              IMPORT_OK);
    EXPECT_EQ(+info.typeId, 6u);
    EXPECT_EQ(+info.kind, 1u);
    EXPECT_EQ(+info.supplyMask, 0u);
    EXPECT_EQ(+info.givenMask, 0xFE00000Fu);
    // The bounds are the index ranges times the cell: 100 * 25 = 2500 and 199 * 25 = 4975. The
    // counts of 2 by 2 do not enter into them.
    EXPECT_EQ(+info.xmin, 2500);
    EXPECT_EQ(+info.xmax, 4975);
    EXPECT_EQ(+info.ymin, 1250);
    EXPECT_EQ(+info.ymax, 3725);
    EXPECT_EQ(+info.cellSize, 25);
    EXPECT_STREQ(info.description, "Test survey");
    // The first header token, the meridian -75, goes into the clause. The projection word picks
    // the datum number: 66 for UTM here, 74 for UTM_NAD83 below.
    EXPECT_STREQ(info.coordSys, "CoordSys Earth Projection 8, 66, \"m\", -75, 0, 0.9996, 500000, 0");
    EXPECT_EQ(+info.unitsCode, 65u);
    EXPECT_EQ(+info.nullValue, -9999);

    ASSERT_EQ(Identify(kGsc, "g.txt", Gsc("UTM_NAD83", -123, 4, 0, 1, 0, 1, 2, 2, ""), &info),
              IMPORT_OK);
    EXPECT_STREQ(info.coordSys,
                 "CoordSys Earth Projection 8, 74, \"m\", -123, 0, 0.9996, 500000, 0");

    const struct {
        std::string text;
        uint32_t word;
    } refusals[] = {
        {Gsc("LAMBERT", 0, 4, 0, 1, 0, 1, 2, 2, ""), 0x14000200u},
        {Gsc("UTM", 0, 3, 0, 1, 0, 1, 2, 2, ""), IMPORT_NOT_MINE},
        {Gsc("UTM", 0, 4, 1, 1, 0, 1, 2, 2, ""), IMPORT_NOT_MINE},
        {Gsc("UTM", 0, 4, 0, 1, 0, 1, 70000, 2, ""), IMPORT_NOT_MINE},
        {Gsc("UTM", 0, 4, 0, 1, 0, 1, 2, 2, "", 0), IMPORT_NOT_MINE},
        {"title only\n1 2 3\n", IMPORT_NOT_MINE},
    };
    // An unknown projection has its own word. The other rows change the format number, make the
    // column range empty, ask for too many rows, set the cell to 0 or end the header early, and
    // the reader disowns each file.
    for (const auto &r : refusals)
        EXPECT_EQ(Identify(kGsc, "g.txt", r.text, &info), r.word) << r.text;
    // A missing file is answered as not this reader's, unlike the MONA reader, which says it
    // cannot open it.
    EXPECT_EQ(Reader(kGsc)(1, &info, P("missing.txt").c_str(), "", nullptr, nullptr),
              IMPORT_NOT_MINE);
}

TEST_F(TextReaders, GscWritesColumnsSouthToNorthAndNullsMissingValues) {
    Recorded recorded;
    // Columns west to east, each south to north: 1 2 | 3 4 | -9999 6 (the last value missing
    // in the second file).
    ASSERT_EQ(Import(kGsc, "g.txt",
                     Gsc("UTM", 3, 4, 0, 2, 0, 1, 2, 3, "1 2 3 4 -9999 6", 100), &recorded),
              IMPORT_OK);
    EXPECT_EQ(recorded.messages,
              (std::vector<std::string>{"Reading GSC File g.txt...", "Writing g.grd..."}));
    // Three columns are read, and two thirds is cut to 66 instead of rounded; two rows are then
    // written.
    EXPECT_EQ(recorded.progress, (std::vector<int>{0, 33, 66, 100, 0, 50, 100}));
    const std::vector<float> cells = Rows("out/g.grd", 3, 2);
    ASSERT_EQ(cells.size(), 6u);
    // The valid values run from 1 to 6, so one code step is 5 / 65534.
    const float step = 5.0f / 65534;
    EXPECT_NEAR(cells[0], 2, step); // north row
    EXPECT_NEAR(cells[1], 4, step);
    EXPECT_NEAR(cells[2], 6, step);
    EXPECT_NEAR(cells[3], 1, step); // south row
    EXPECT_NEAR(cells[4], 3, step);
    // The file's -9999 sits at the south end of the third column, which is the last cell of the
    // grid.
    EXPECT_EQ(cells[5], OV_NULL_READ);
    auto *grid = reinterpret_cast<GridHeader *>(ovOpenGrid(P("out/g.grd").c_str(), nullptr));
    ASSERT_NE(grid, nullptr);
    // The range leaves out the null value; with -9999 in it, zMin would be wrong and the code
    // steps far coarser.
    EXPECT_FLOAT_EQ(grid->numericInfo->zMin, 1);
    EXPECT_FLOAT_EQ(grid->numericInfo->zMax, 6);
    ovCloseGrid(reinterpret_cast<intptr_t>(grid));
    EXPECT_NE(ReadFile(dir_ / "out/g.tab").find("\"\\Ov\\Creation Method\" = \"OV2.1 GridImport GSC Format\""),
              std::string::npos);

    Recorded short_;
    // With values 1 2 3 the second column lacks its north cell and the third has none. The import
    // still succeeds, and cells 1 and 2 of the north row are null.
    ASSERT_EQ(Import(kGsc, "s.txt", Gsc("UTM", 3, 4, 0, 2, 0, 1, 2, 3, "1 2 3", 100), &short_),
              IMPORT_OK);
    const std::vector<float> partial = Rows("out/s.grd", 3, 2);
    ASSERT_EQ(partial.size(), 6u);
    EXPECT_EQ(partial[1], OV_NULL_READ);
    EXPECT_EQ(partial[2], OV_NULL_READ);

    Recorded cancel;
    cancel.cancelAt = 50;
    EXPECT_EQ(Import(kGsc, "c.txt", Gsc("UTM", 3, 4, 0, 2, 0, 1, 2, 3, "1 2 3 4 5 6", 100),
                     &cancel),
              IMPORT_CANCELLED);
    EXPECT_FALSE(fs::exists(dir_ / "out/c.grd"));
}

// A MONA lattice: rows from north, x from west, z = value(row, column).
std::string Mona(int cols, int rows, double dx, double dy, float (*value)(int, int)) {
    std::string text;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            char line[96];
            // Points run west to east and then southward: with spacings of 10 the second row
            // starts at "100,190". Tests search for such text, so this format must keep whole
            // numbers free of decimals.
            std::snprintf(line, sizeof line, "%g,%g,%g\n", 100 + c * dx, 200 - r * dy,
                          double(value(r, c)));
            text += line;
        }
    return text;
}

float Ramp(int r, int c) {
    // A 3 by 3 lattice holds 1 to 9 with 0 in place of the 5 at its centre, which tests the null
    // value at cell 4.
    return r == 1 && c == 1 ? 0.0f : float(1 + r * 3 + c);
}

TEST_F(TextReaders, MonaIdentifiesTheLatticeAndRefusesUnevenFiles) {
    IMPORTINFO info;
    ASSERT_EQ(Identify(kMona, "m.txt", Mona(3, 3, 10, 10, Ramp), &info), IMPORT_OK);
    EXPECT_EQ(+info.typeId, 7u);
    EXPECT_EQ(+info.supplyMask, 0x6u);
    EXPECT_EQ(+info.ncols, 3u);
    EXPECT_EQ(+info.nrows, 3u);
    EXPECT_EQ(+info.cellSize, 10);
    // Three points at spacing 10 span 20, so x runs from 100 to 120 and y from 180 to 200.
    EXPECT_EQ(+info.xmax, 120);
    EXPECT_EQ(+info.ymin, 180);
    EXPECT_EQ(+info.ymax, 200);
    EXPECT_STREQ(info.description, "Converted from m.txt");
    EXPECT_STREQ(info.unitsName, "metres");
    EXPECT_EQ(+info.unitsCode, 7u);
    EXPECT_EQ(+info.nullValue, 0);

    const struct {
        std::string text;
        uint32_t word;
    } cases[] = {
        {Mona(3, 3, 10, 20, Ramp), 0x08000201u},
        {"100,200,5.5 m\n110,200,1\n100,190,1\n110,190,1\n", IMPORT_NOT_MINE},
        {"100,200,5.5\n110,200,1\n120,200,1\n", IMPORT_NOT_MINE}, // one row: no dy
        {"100,200,5.5\n110,200,1\n125,200,1\n100,190,1\n", IMPORT_NOT_MINE},
        {"100,200,5.5\n110,200,1\n100,190,1\n110,190,1\n", IMPORT_OK},
    };
    // Unequal spacings of 10 and 20 get a word of their own. Text after a number, a single row, or
    // a step of 15 after one of 10 makes the file not this reader's; two by two points are enough.
    for (const auto &c : cases)
        EXPECT_EQ(Identify(kMona, "m.txt", c.text, &info), c.word) << c.text;
    EXPECT_EQ(Reader(kMona)(1, &info, P("missing.txt").c_str(), "", nullptr, nullptr),
              IMPORT_CANNOT_OPEN);
}

TEST_F(TextReaders, MonaImportsRowsFromTheNorthWithZeroAsNull) {
    Recorded recorded;
    std::string text = Mona(3, 3, 10, 10, Ramp);
    // The centre becomes a small value that is not zero, to show that nulls are found by comparing
    // with exactly 0.
    text.replace(text.find("110,190,0"), 9, "110,190,0.001");
    ASSERT_EQ(Import(kMona, "m.txt", text, &recorded), IMPORT_OK);
    EXPECT_EQ(recorded.messages,
              (std::vector<std::string>{"Reading m.txt...", "Writing m.grd..."}));
    // Here two thirds is rounded to 67, where the GSC reader reports 66.
    EXPECT_EQ(recorded.progress, (std::vector<int>{0, 33, 67, 100, 0, 33, 67, 100}));
    const std::vector<float> cells = Rows("out/m.grd", 3, 3);
    ASSERT_EQ(cells.size(), 9u);
    const float step = 9.0f / 65534;
    EXPECT_NEAR(cells[0], 1, step);
    // One step is about 0.00014, so 0.001 can be told from 0 after coding.
    EXPECT_NEAR(cells[4], 0.001f, step);
    EXPECT_NEAR(cells[8], 9, step);

    std::string nulled = Mona(3, 3, 10, 10, Ramp);
    ASSERT_EQ(Import(kMona, "n.txt", nulled, &recorded), IMPORT_OK);
    EXPECT_EQ(Rows("out/n.grd", 3, 3)[4], OV_NULL_READ);

    // A point missing in the middle: identified, but the import fails and leaves nothing.
    std::string gap = Mona(3, 3, 10, 10, Ramp);
    // The count runs through the newline, so the whole line goes and no blank line is left in its
    // place.
    gap.erase(gap.find("110,190"), gap.find('\n', gap.find("110,190")) - gap.find("110,190") + 1);
    IMPORTINFO info;
    EXPECT_EQ(Identify(kMona, "gap.txt", gap, &info), IMPORT_OK);
    EXPECT_EQ(Import(kMona, "gap.txt", gap, &recorded), IMPORT_FAILED);
    EXPECT_FALSE(fs::exists(dir_ / "out/gap.grd"));
    EXPECT_FALSE(fs::exists(dir_ / "out/gap.tab"));
}

} // namespace
} // namespace ingest_test
