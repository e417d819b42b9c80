// Resizing and the lattice grid writer behind it: the new lattice, the codes it keeps, the
// output names, the .tab, the trailer and what a cancel leaves.
#include "grid_fixtures.h"

#include "ovwin/last_error.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using terratest::MetadataValue;
using terratest::OpenedGrid;
using terratest::ReadFile;

// The progress callback is a plain function without a context argument, so its settings and its
// count live in these globals. A negative limit means the run is not cancelled.
int rowsBeforeCancel = -1;
int progressCalls = 0;
// Returns 1 to go on and 0 to cancel. With a limit of N the first N calls go on and call N + 1
// cancels, so a limit of 0 stops at the very first call.
int32_t Progress(int32_t) {
    ++progressCalls;
    return rowsBeforeCancel < 0 || progressCalls <= rowsBeforeCancel ? 1 : 0;
}

class GridResize : public terratest::GridFixture {
protected:
    // The globals outlive a single test, so a limit or count left by one test would leak into the
    // next without this reset.
    void SetUp() override {
        GridFixture::SetUp();
        rowsBeforeCancel = -1;
        progressCalls = 0;
    }
    // Reads one row of stored codes, not scaled values, so rows can be compared exactly; the tests
    // below take code 0 as null. A failed read is reported but does not stop the caller, which
    // then gets the zeros the vector started with.
    static std::vector<uint16_t> RawRow(GridHeader *grid, int row) {
        std::vector<uint16_t> codes(grid->ncols);
        EXPECT_EQ(ovGetRawNodeRows16(grid, static_cast<uint16_t>(row), 1, codes.data()), 0u);
        return codes;
    }
};

// Row 0 is the northern row, so values rise by 2 per column eastwards and fall by 3 per row
// southwards: row 2, column 4 holds 100 + 8 - 6 = 102. On a plane, linear interpolation between
// nodes gives an exact expected value.
std::vector<std::vector<float>> Plane(int ncols, int nrows) {
    std::vector<std::vector<float>> rows(nrows, std::vector<float>(ncols));
    for (int r = 0; r < nrows; ++r)
        for (int c = 0; c < ncols; ++c)
            rows[r][c] = static_cast<float>(100 + 2 * c - 3 * r);
    return rows;
}

TEST_F(GridResize, TwiceTheCellSizeKeepsTheCodesOfTheNodesItMeetsAndLeavesTheEdgesNull) {
    GridHeader *grid = Numeric("source", 0, 100, 10, Plane(11, 11));
    ASSERT_NE(grid, nullptr);
    // The source stays open throughout, so the later checks compare with this count and not with
    // zero.
    const int open = ovGetNumGridsOpen();
    const std::string out = dir_.File("resized.tab");
    ASSERT_EQ(ovResizeGrid(grid, 20, out.c_str(), Progress), 0u);
    // One call for each of the seven output rows.
    EXPECT_EQ(progressCalls, 7);
    // The second opening of the source has been closed again.
    EXPECT_EQ(ovGetNumGridsOpen(), open);
    // The callback is optional: a null pointer must work and leave the open count unchanged too.
    ASSERT_EQ(ovResizeGrid(grid, 20, dir_.File("again.tab").c_str(), nullptr), 0u);
    EXPECT_EQ(ovGetNumGridsOpen(), open);
    OpenedGrid result(dir_.File("resized.grd"));
    ASSERT_TRUE(result);
    ASSERT_EQ(result->ncols, 7);
    ASSERT_EQ(result->nrows, 7);
    EXPECT_DOUBLE_EQ(result->xmin, 0);
    // The source ends at 100, but the new lattice runs one 20 m step past it, which makes seven
    // nodes from 0 to 120.
    EXPECT_DOUBLE_EQ(result->xmax, 120);
    EXPECT_DOUBLE_EQ(result->ymin, 0);
    EXPECT_DOUBLE_EQ(result->ymax, 120);
    // Codes are scaled over the z range, so the code comparison below holds only while both grids
    // share the same range.
    EXPECT_DOUBLE_EQ(result->numericInfo->zMin, grid->numericInfo->zMin);
    EXPECT_DOUBLE_EQ(result->numericInfo->zMax, grid->numericInfo->zMax);
    int valued = 0;
    for (int r = 0; r < 7; ++r) {
        const std::vector<uint16_t> row = RawRow(result.Get(), r);
        const double y = 120 - 20 * r;
        for (int c = 0; c < 7; ++c) {
            const double x = 20 * c;
            // Nodes at 120 lie outside the source. Those at 0 and 100 lie on its border and are
            // expected null as well, which leaves 20, 40, 60 and 80 on each axis: 4 x 4 = 16
            // valued nodes.
            const bool edge = x == 0 || x == 100 || x == 120 || y == 0 || y == 100 || y == 120;
            if (edge) {
                EXPECT_EQ(row[c], 0) << x << "," << y;
                continue;
            }
            ++valued;
            // Source rows count down from y = 100 in steps of 10, so the node (40, 60) is row 4,
            // column 4.
            const int sourceRow = static_cast<int>((100 - y) / 10), sourceColumn = int(x / 10);
            EXPECT_EQ(row[c], RawRow(grid, sourceRow)[sourceColumn]) << x << "," << y;
        }
    }
    EXPECT_EQ(valued, 16);
}

TEST_F(GridResize, AnAlignedGridKeepsItsCodesAndAnotherIsInterpolatedOntoTheLattice) {
    GridHeader *aligned = Numeric("aligned", 30, 90, 10, Plane(5, 4));
    GridHeader *shifted = Numeric("shifted", 5, 35, 10, Plane(4, 4));
    ASSERT_NE(aligned, nullptr);
    ASSERT_NE(shifted, nullptr);
    ASSERT_EQ(ovResizeGrid(aligned, 10, dir_.File("same.tab").c_str(), nullptr), 0u);
    OpenedGrid same(dir_.File("same.grd"));
    ASSERT_TRUE(same);
    EXPECT_EQ(same->ncols, 5);
    EXPECT_EQ(same->nrows, 4);
    EXPECT_DOUBLE_EQ(same->xmin, 30);
    EXPECT_DOUBLE_EQ(same->ymax, 90);
    EXPECT_DOUBLE_EQ(same->numericInfo->zMin, aligned->numericInfo->zMin);
    EXPECT_DOUBLE_EQ(same->numericInfo->zMax, aligned->numericInfo->zMax);
    // With the cell size unchanged and the nodes aligned, the border rows and columns keep their
    // codes too, unlike in the doubled grid above.
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(RawRow(same.Get(), r), RawRow(aligned, r)) << r;

    // xmin 5, ymin 5: the lattice nodes 0, 10, 20 ... with the plane's values between nodes.
    ASSERT_EQ(ovResizeGrid(shifted, 10, dir_.File("moved.tab").c_str(), nullptr), 0u);
    OpenedGrid moved(dir_.File("moved.grd"));
    ASSERT_TRUE(moved);
    // The source spans 5 to 35 on both axes; the box widens outwards to multiples of 10, 0 to 40,
    // hence five nodes a side.
    EXPECT_DOUBLE_EQ(moved->xmin, 0);
    EXPECT_DOUBLE_EQ(moved->ymin, 0);
    EXPECT_EQ(moved->ncols, 5);
    EXPECT_EQ(moved->nrows, 5);
    // The node (20, 20) lies between source nodes x 15, 25 and y 15, 25: the plane's value
    // there, 100 + 2 * 1.5 - 3 * 1.5.
    const std::vector<float> row = moved.Row(2);
    // The expected value is 98.5; the tolerance allows for the rounding of values to whole codes.
    EXPECT_NEAR(row[2], 100 + 3 - 4.5, moved.Tolerance() + 1e-3);
    // This node has x = 0, west of the first source column at 5, so there is nothing to
    // interpolate from.
    EXPECT_EQ(row[0], terratest::kNullRead);
}

TEST_F(GridResize, OutputNamesFollowTheLetterCaseOfTheName) {
    GridHeader *grid = Numeric("names", 0, 10, 10, Plane(3, 2));
    ASSERT_NE(grid, nullptr);
    // A mixed-case name gets lower-case extensions and an all-capitals name gets capitals. A name
    // without letters, such as 2001, counts as capitals.
    struct Case {
        const char *given;
        const char *grid, *table;
    } cases[] = {
        {"Merged.tab", "Merged.grd", "Merged.tab"},
        {"MERGED.TAB", "MERGED.GRD", "MERGED.TAB"},
        {"2001", "2001.GRD", "2001.TAB"},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(ovResizeGrid(grid, 10, dir_.File(c.given).c_str(), nullptr), 0u) << c.given;
        EXPECT_TRUE(Exists(c.grid)) << c.given;
        EXPECT_TRUE(Exists(c.table)) << c.given;
        // The metadata holds the bare grid file name with its extension, without the folder.
        EXPECT_EQ(MetadataValue(ReadFile(dir_.File(c.table)), "\\Ov\\GridName"), c.grid);
    }
}

TEST_F(GridResize, TheTabListsTheControlPointsAndTheTrailerSumsEveryByte) {
    GridHeader *grid = Numeric("small", 0, 10, 10, Plane(3, 2));
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(ovResizeGrid(grid, 10, dir_.File("small_Resized.tab").c_str(), nullptr), 0u);
    const std::string tab = ReadFile(dir_.File("small_Resized.tab"));
    // Control points sit half a cell, here 5, west and north of their nodes: node (0, 10) gives
    // (-5, 15) and the last node (20, 0) gives (15, 5). Only the start of the file is compared, up
    // to the opening of the metadata.
    const std::string expected = std::string("!table\r\n!version 300\r\n!charset ") +
                                 GetCharSetName() +
                                 "\r\nDefinition Table\r\n"
                                 "\tFile \"small_Resized.grd\"\r\n"
                                 "\tType \"RASTER\"\r\n"
                                 "\t( -5.000000, 15.000000 ) ( 0, 0 ) Label \"Pt 1\",\r\n"
                                 "\t( 15.000000, 5.000000 ) ( 2, 1 ) Label \"Pt 2\",\r\n"
                                 "\t( -5.000000, 5.000000 ) ( 0, 1 ) Label \"Pt 3\"\r\n"
                                 "\t" +
                                 terratest::kPlane + "\r\nReadOnly\r\nbegin_metadata\r\n";
    EXPECT_EQ(tab.substr(0, expected.size()), expected);
    EXPECT_EQ(MetadataValue(tab, "\\Ov\\Grid"), "Numeric");
    EXPECT_EQ(MetadataValue(tab, "\\IsReadOnly"), "FALSE");

    const std::string bytes = ReadFile(dir_.File("small_Resized.grd"));
    // A 1024-byte header, 3 x 2 nodes of 2 bytes and a 4-byte trailer: 1040 bytes.
    ASSERT_EQ(bytes.size(), 1024u + 3 * 2 * 2 + 4);
    uint32_t sum = 0;
    // Each byte is added as a signed value, so 0xFF counts as -1, and the sum wraps at 32 bits.
    // The loop stops before the trailer, which is not part of its own sum.
    for (size_t i = 0; i + 4 < bytes.size(); ++i)
        sum += static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(bytes[i])));
    uint32_t trailer;
    std::memcpy(&trailer, bytes.data() + bytes.size() - 4, 4);
    EXPECT_EQ(trailer, sum);
    EXPECT_EQ(std::string(bytes, 0, 5), "DOZE1");
}

TEST_F(GridResize, ACancelOrAFailureLeavesNoFiles) {
    GridHeader *grid = Numeric("cancelled", 0, 50, 10, Plane(6, 6));
    ASSERT_NE(grid, nullptr);
    // The first progress call already cancels.
    rowsBeforeCancel = 0;
    EXPECT_EQ(ovResizeGrid(grid, 10, dir_.File("gone.tab").c_str(), Progress), 0x28000100u);
    EXPECT_EQ(win::GetLastError(), 0x28000100u);
    EXPECT_EQ(progressCalls, 1);
    EXPECT_FALSE(Exists("gone.grd"));
    EXPECT_FALSE(Exists("gone.tab"));

    EXPECT_EQ(ovResizeGrid(grid, 0, dir_.File("zero.tab").c_str(), nullptr), 0x280001DFu);
    // 50 / 1e-4 would need about 500,000 nodes a side; this gets the same error code as a zero
    // cell size.
    EXPECT_EQ(ovResizeGrid(grid, 1e-4, dir_.File("huge.tab").c_str(), nullptr), 0x280001DFu);
    // A missing folder is not created, and the failure has a code of its own.
    EXPECT_EQ(ovResizeGrid(grid, 10, dir_.File("no/such/folder/x.tab").c_str(), nullptr),
              0x28000102u);
    EXPECT_FALSE(Exists("zero.grd"));
    EXPECT_FALSE(Exists("huge.grd"));
}

TEST_F(GridResize, AClassifiedGridTakesTheNearestClassAndKeepsItsDictionary) {
    // Cells hold class numbers counted from 1 in the order of the labels, so 2 is Water. Rows run
    // from y = 30 down to y = 0.
    GridHeader *grid = Classified("land", 0, 30, 10, {"Forest", "Water", "Town"},
                                  {{1, 1, 2, 2}, {1, 3, 3, 2}, {2, 2, 3, 3}, {1, 1, 1, 3}});
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(ovResizeGrid(grid, 20, dir_.File("coarse.tab").c_str(), nullptr), 0u);
    OpenedGrid result(dir_.File("coarse.grc"));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->ncols, 2);
    EXPECT_EQ(result->nrows, 2);
    EXPECT_EQ(result->dataKind, OV_KIND_BYTE_INDEX);
    // y = 20: source row 1; y = 0: row 3. x = 0, 20: columns 0 and 2.
    EXPECT_EQ(result.ClassRow(0), (std::vector<uint16_t>{1, 3}));
    EXPECT_EQ(result.ClassRow(1), (std::vector<uint16_t>{1, 1}));
    ASSERT_EQ(result->classDictionary->classCount, 3);
    char label[64];
    // The caller supplies the label buffer; the call writes the text into it through the item's
    // pointer.
    ClassDictItem item{0, 0, 0, label};
    ASSERT_EQ(ovGetGRCDictItem(result.Get(), 2, &item), 0u);
    EXPECT_STREQ(label, "Water");
    EXPECT_EQ(item.red, 40);
    EXPECT_EQ(MetadataValue(ReadFile(dir_.File("coarse.tab")), "\\Ov\\Grid"), "Character");
}

} // namespace
