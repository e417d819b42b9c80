// ovGRCContour on classified grids made through the grid library (and one written byte for
// byte), the tables read back.
#include "isoline_test_support.h"

#include "class_regions.h"
#include "grc_contour.h"

#include "bvcells/bvcells.h"

#include <map>
#include <random>
#include <set>

namespace isoline_test {
namespace {

// 0x00BBGGRR of class i in the grids below, and its host form.
uint32_t Colour(int i) { return static_cast<uint32_t>(0x10 * i) | 0x2000u | 0x300000u; }
// The host form has red in the high byte: class 1 is 0x302010 in the grid and 0x102030 here.
int32_t HostColour(int i) { return 0x10 * i * 65536 + 0x20 * 256 + 0x30; }

class GrcContour : public ContourTest {
protected:
    // The grids are closed before the base class restores the scratch folder that holds their
    // files.
    void TearDown() override {
        for (intptr_t g : opened_)
            ovCloseGrid(g);
        ContourTest::TearDown();
    }

    // cells[r][c], row 0 the northern row; classes 1 .. labels.size().
    GridHeader *Classified(const std::string &name, const std::vector<std::vector<uint16_t>> &cells,
                           const std::vector<std::string> &labels, uint8_t dataKind = 2) {
        // The column count is that of the first row, so cells must not be empty and its rows must
        // have equal lengths.
        const int rows = static_cast<int>(cells.size()), cols = static_cast<int>(cells[0].size());
        GridHeader *out = nullptr;
        const std::string tab = Path(name + ".tab");
        // The bounds are those of the cell centres, 10 units apart: three columns give x from 0 to
        // 20. The regions reach half a cell further on each side.
        EXPECT_EQ(ovCreateGrid(&out, tab.c_str(), kPlaneClause, 0, (cols - 1) * 10.0, 0,
                               (rows - 1) * 10.0, static_cast<uint16_t>(cols),
                               static_cast<uint16_t>(rows), OV_GRID_CLASSIFIED, dataKind, "classes"),
                  0u);
        for (size_t i = 0; i < labels.size(); ++i) {
            uint16_t index = 0;
            EXPECT_EQ(ovAddGRCDictItem(out, &index, labels[i].c_str(), 0, Colour(int(i) + 1)), 0u);
        }
        for (int r = 0; r < rows; ++r)
            EXPECT_EQ(ovWriteGRCRow(out, uint16_t(r), 0, uint16_t(cols), cells[r].data()), 0u);
        // The grid is finished only after its dictionary and all rows are written. The tests then
        // work on the file opened anew, not on the handle that created it.
        EXPECT_EQ(ovFinishGridCreate(out), 0u);
        return Open(Path(name + ".grc"));
    }
    // Each grid that opens is remembered and closed in TearDown, so a test must not close it
    // itself. The handle is the address of the header, and a failed open gives a null pointer.
    GridHeader *Open(const std::string &path) {
        const intptr_t g = ovOpenGrid(path.c_str(), nullptr);
        EXPECT_NE(g, 0) << path;
        if (g)
            opened_.push_back(g);
        return reinterpret_cast<GridHeader *>(g);
    }
    Table Contour(GridHeader *grid, const std::string &name = "regions.tab") {
        EXPECT_EQ(ovGRCContour(grid, Path(name).c_str(), RecordProgress), 0u);
        return ReadTable(Path(name));
    }

private:
    std::vector<intptr_t> opened_;
};

std::vector<std::vector<uint16_t>> Fill(int cols, int rows, uint16_t v) {
    return std::vector<std::vector<uint16_t>>(size_t(rows), std::vector<uint16_t>(size_t(cols), v));
}

TEST_F(GrcContour, OneClassIsOneRegionOfFourVertices) {
    const Table t = Contour(Classified("one", Fill(3, 2, 1), {"alpha"}));
    ASSERT_TRUE(t.opened);
    ASSERT_EQ(t.columns.size(), 1u);
    EXPECT_STREQ(t.columns[0].name, "Class");
    EXPECT_EQ(t.columns[0].type, kColumnChar);
    // The column is as wide as the label, five characters for "alpha".
    EXPECT_EQ(t.columns[0].width, 5);
    ASSERT_EQ(t.rows.size(), 1u);
    const Row &row = t.rows[0];
    EXPECT_EQ(row.attributes, "\"alpha\"");
    EXPECT_EQ(row.kind, kObjectRegion);
    EXPECT_EQ(row.pen.width, 1);
    EXPECT_EQ(row.pen.pattern, 2);
    EXPECT_EQ(row.pen.colour, 0);
    EXPECT_EQ(row.brush.pattern, 2);
    EXPECT_EQ(row.brush.foreColour, HostColour(1));
    EXPECT_EQ(row.brush.backColour, 0xFFFFFF);
    ASSERT_EQ(row.parts.size(), 1u);
    // The centres span 0 to 20 by 0 to 10, and half a cell of 5 is added all round. The ring
    // starts at the upper left corner and runs clockwise, without repeating its first point.
    const std::vector<Pt> expected = {{-5, 15}, {25, 15}, {25, -5}, {-5, -5}};
    ASSERT_EQ(row.parts[0].size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_DOUBLE_EQ(row.parts[0][i].x, expected[i].x) << i;
        EXPECT_DOUBLE_EQ(row.parts[0][i].y, expected[i].y) << i;
    }
}

// A character value as the table reads it back, without its double quotes.
std::string Unquoted(const std::string &text) {
    return text.size() >= 2 && text.front() == '"' && text.back() == '"'
               ? text.substr(1, text.size() - 2)
               : text;
}

// The rows as (label, ring count) in table order.
std::vector<std::pair<std::string, size_t>> Shape(const Table &t) {
    std::vector<std::pair<std::string, size_t>> shape;
    for (const Row &row : t.rows)
        shape.push_back({Unquoted(row.attributes), row.parts.size()});
    return shape;
}
using Shapes = std::vector<std::pair<std::string, size_t>>;

TEST_F(GrcContour, EnclosedClassesAreHolesAndObjectsOfTheirOwn) {
    // One cell of B in the middle of A gives A an outline and a hole, two rings, and B a ring of
    // its own.
    auto centre = Fill(3, 3, 1);
    centre[1][1] = 2;
    EXPECT_EQ(Shape(Contour(Classified("centre", centre, {"A", "B"}), "c.tab")),
              (Shapes{{"A", 2}, {"B", 1}}));

    // An island of A inside a hole of B inside A: a third object, not a ring of the outer A.
    auto island = Fill(5, 5, 1);
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 3; ++c)
            island[size_t(r)][size_t(c)] = 2;
    // The middle cell belongs to A again. The outer A is written before the island because its
    // first cell comes earlier in the grid, and B follows with the island as its hole.
    island[2][2] = 1;
    EXPECT_EQ(Shape(Contour(Classified("island", island, {"A", "B"}), "i.tab")),
              (Shapes{{"A", 2}, {"A", 1}, {"B", 2}}));

    // Null cells inside a region are holes, never objects; at the border they give nothing.
    auto nulls = Fill(4, 3, 1);
    // The null at (1, 1) is enclosed and becomes a hole. The null column 3 lies on the border and
    // only narrows the region to 3 x 3 cells, so the total is two rings.
    nulls[1][1] = 0;
    nulls[0][3] = nulls[1][3] = nulls[2][3] = 0;
    EXPECT_EQ(Shape(Contour(Classified("nulls", nulls, {"A"}), "n.tab")), (Shapes{{"A", 2}}));
}

TEST_F(GrcContour, CellsTouchingAtACornerAreSeparateRegionsInClassOrder) {
    // A holds (0, 1) and (1, 0), which share only a corner, and B the other diagonal. Were
    // diagonal cells joined, there would be two rows instead of four.
    const std::vector<std::vector<uint16_t>> board = {{2, 1}, {1, 2}};
    const Table t = Contour(Classified("board", board, {"A", "B"}));
    EXPECT_EQ(Shape(t), (Shapes{{"A", 1}, {"A", 1}, {"B", 1}, {"B", 1}}));
    // A's regions in the order of their first cells: (0, 1) before (1, 0).
    ASSERT_EQ(t.rows.size(), 4u);
    // Cell (0, 1) has its centre at (10, 10), so its upper left corner is (5, 15). Cell (1, 0) is
    // centred on (0, 0) and starts at (-5, 5).
    EXPECT_DOUBLE_EQ(t.rows[0].parts[0][0].x, 5);
    EXPECT_DOUBLE_EQ(t.rows[0].parts[0][0].y, 15);
    EXPECT_DOUBLE_EQ(t.rows[1].parts[0][0].x, -5);
    EXPECT_DOUBLE_EQ(t.rows[1].parts[0][0].y, 5);
}

TEST_F(GrcContour, RecordsItCannotContourAreRefused) {
    GridHeader numeric = Grid("cone.grd");
    WriteGrid(Path("cone.grd"), Cone());
    GridHeader *cone = Open(Path("cone.grd"));
    ASSERT_NE(cone, nullptr);
    EXPECT_EQ(ovGRCContour(cone, Path("x.tab").c_str(), nullptr), 0x20000174u);

    GridHeader *grid = Classified("kinds", Fill(2, 2, 1), {"A"});
    // The fields are changed in a copy of the header, so the opened grid stays intact for TearDown
    // to close.
    GridHeader copy = *grid;
    copy.dataKind = 1;
    EXPECT_EQ(ovGRCContour(&copy, Path("x.tab").c_str(), nullptr), 0x20A8D175u);

    copy = *grid;
    std::string missing = Path("gone.grc");
    // The path points into the local string, which has to outlive the call. With the file handle
    // at 0 as well, the cells can be reached only through that path, and no such file exists.
    copy.path = missing.data();
    copy.fileHandle = 0;
    EXPECT_EQ(ovGRCContour(&copy, Path("x.tab").c_str(), nullptr), 0x20000102u);

    // A label of 256 characters is refused, and the code is also left as the last error.
    GridHeader *wide = Classified("wide", Fill(2, 2, 1), {std::string(256, 'w')});
    EXPECT_EQ(ovGRCContour(wide, Path("x.tab").c_str(), nullptr), 0x20A8E176u);
    EXPECT_EQ(win::GetLastError(), 0x20A8E176u);
    // All the refusals above were given the same output name, so this one check covers each of
    // them.
    EXPECT_FALSE(fs::exists(Path("x.tab")));
    (void)numeric;
}

TEST_F(GrcContour, ACancelEndsTheRunAndLeavesNoChainFile) {
    auto cells = Fill(6, 6, 1);
    // The cell of B and the null cell further down give the run several outlines to trace, not
    // just one.
    cells[2][2] = 2;
    cells[4][4] = 0;
    GridHeader *grid = Classified("cancel", cells, {"A", "B"});
    // The cancel comes at the first, second and fourth progress call.
    for (int at : {0, 1, 3}) {
        SCOPED_TRACE(at);
        Progress() = ProgressLog{};
        Progress().cancelAt = at;
        EXPECT_EQ(ovGRCContour(grid, Path("cancel.tab").c_str(), RecordProgress), 0x28000100u);
        EXPECT_TRUE(TempFiles().empty());
    }
    // The fresh log also sets cancelAt back to -1, which no call number equals, so this run goes
    // through to the end.
    Progress() = ProgressLog{};
    Contour(grid);
    EXPECT_TRUE(TempFiles().empty());
    // Tracing reports 1 to 50, writing 50 to 100, each value higher than the last.
    const std::vector<int32_t> &v = Progress().values;
    ASSERT_FALSE(v.empty());
    // Sorted order alone would let a value repeat; the search for equal neighbours on the next
    // line rules that out, so the values strictly rise.
    EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
    EXPECT_EQ(std::adjacent_find(v.begin(), v.end()), v.end());
    EXPECT_EQ(v.back(), 100);
}

TEST_F(GrcContour, ClassIndicesAboveSignedSixteenBitsKeepTheirRegions) {
    // A 2-byte grid written byte for byte, with a dictionary of indices 1 and 40000.
    std::string bytes(1024, '\0');
    // The tag is at 0, the version at 5, the column and row counts at 9 and 11, and the upper
    // bounds at 21 and 37; the rest of the header stays zero.
    std::memcpy(bytes.data(), "DOZE8", 5);
    Put(&bytes, 5, 2.0f);
    Put(&bytes, 9, uint16_t{3});
    Put(&bytes, 11, uint16_t{2});
    Put(&bytes, 21, 2.0);
    Put(&bytes, 37, 1.0);
    for (int row = 0; row < 2; ++row)
        for (uint16_t v : {uint16_t{1}, uint16_t{40000}, uint16_t{40000}})
            Append(&bytes, v);
    // The dictionary begins here with its count of two classes, and each entry has an index, five
    // colour bytes, a label length of 4 and the label.
    Append(&bytes, uint16_t{2});
    for (uint16_t index : {uint16_t{1}, uint16_t{40000}}) {
        Append(&bytes, index);
        bytes.append(5, '\0');
        Append(&bytes, uint16_t{4});
        bytes += index == 1 ? "low_" : "high";
    }
    Append(&bytes, uint32_t{0});
    WriteBytes(Path("high.grc"), bytes);
    GridHeader *grid = Open(Path("high.grc"));
    ASSERT_NE(grid, nullptr);
    // Read as a signed 16-bit number 40000 would be -25536, so the test first makes sure that the
    // index came through the load unchanged.
    ASSERT_EQ(int{grid->classDictionary->highestIndex}, 40000);
    // Column 0 is one region and the two columns of 40000 are joined into another.
    EXPECT_EQ(Shape(Contour(grid)), (Shapes{{"low_", 1}, {"high", 1}}));
}

// The 4-connected components of the classes 1 and above, with their cell counts.
std::vector<std::pair<uint16_t, int>> Components(const std::vector<std::vector<uint16_t>> &g) {
    const int rows = int(g.size()), cols = int(g[0].size());
    // The result is built by flood fill, apart from the tracing under test, so that the two can be
    // checked against each other.
    std::vector<std::vector<int>> seen(size_t(rows), std::vector<int>(size_t(cols), 0));
    std::vector<std::pair<uint16_t, int>> found;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            if (seen[r][c] || g[r][c] == 0)
                continue;
            int count = 0;
            std::vector<std::pair<int, int>> stack = {{r, c}};
            // A cell is marked when it is pushed, not when it is popped; otherwise two neighbours
            // could both push it and it would be counted twice.
            seen[r][c] = 1;
            while (!stack.empty()) {
                auto [y, x] = stack.back();
                stack.pop_back();
                ++count;
                // Only the four side neighbours are visited, in keeping with the rule that cells
                // touching at a corner are separate regions.
                const int dy[4] = {0, 1, 0, -1}, dx[4] = {1, 0, -1, 0};
                for (int k = 0; k < 4; ++k) {
                    const int ny = y + dy[k], nx = x + dx[k];
                    if (ny >= 0 && nx >= 0 && ny < rows && nx < cols && !seen[ny][nx] &&
                        g[ny][nx] == g[r][c]) {
                        seen[ny][nx] = 1;
                        stack.push_back({ny, nx});
                    }
                }
            }
            found.push_back({g[r][c], count});
        }
    return found;
}

TEST_F(GrcContour, RandomGridsGiveEveryComponentOnceWithItsAreaWhateverTheBand) {
    // The seed is fixed, so the same forty grids come up in every run and a failing trial number
    // can be repeated.
    std::mt19937 random(20261218);
    for (int trial = 0; trial < 40; ++trial) {
        SCOPED_TRACE(trial);
        // This gives 3 to 16 columns, 3 to 13 rows and one to three classes. The cells are drawn
        // from 0 to the class count, so nulls are mixed in.
        const int cols = 3 + int(random() % 14), rows = 3 + int(random() % 11);
        const int classes = 1 + int(random() % 3);
        auto cells = Fill(cols, rows, 0);
        for (auto &row : cells)
            for (uint16_t &v : row)
                v = uint16_t(random() % (classes + 1));
        const std::string name = "random" + std::to_string(trial);
        GridHeader *grid = Classified(name, cells, {"A", "B", "C"});
        ASSERT_NE(grid, nullptr);
        const Table whole = Contour(grid, name + ".tab");
        // Areas in cells: the outline less its holes.
        std::multiset<std::pair<std::string, long>> got;
        for (const Row &row : whole.rows) {
            // The area is positive for a clockwise ring. The holes are subtracted with the same
            // sign, so they must be stored clockwise as well.
            double area = DoubledArea(row.parts[0]);
            EXPECT_GT(area, 0);
            for (size_t k = 1; k < row.parts.size(); ++k)
                area -= DoubledArea(row.parts[k]);
            // A cell is 10 x 10, so its doubled area is 200. A 3 x 3 outline with a hole of one
            // cell gives (1800 - 200) / 200 = 8 cells.
            got.insert({Unquoted(row.attributes), std::lround(area / 200.0)});
        }
        std::multiset<std::pair<std::string, long>> expected;
        // The list is indexed by class; the empty entry for 0 is not used, because Components
        // skips null cells.
        const char *labels[] = {"", "A", "B", "C"};
        for (auto [v, count] : Components(cells))
            expected.insert({labels[v], count});
        // Multisets are compared because Components finds its regions in scan order and the table
        // lists them by class, while equal pairs must still occur equally often.
        EXPECT_EQ(got, expected);
        // The rows come by class.
        EXPECT_TRUE(std::is_sorted(whole.rows.begin(), whole.rows.end(),
                                   [](const Row &a, const Row &b) { return a.attributes < b.attributes; }));
        // A band of two rows moves and reloads through the grid: the same table.
        const std::string small = Path(name + "_band.tab");
        // The last argument is a number of cells, here two rows of them.
        ASSERT_EQ(isoline::GRCContour(grid, small.c_str(), nullptr, size_t(cols) * 2), 0u);
        const Table banded = ReadTable(small);
        // The counts are asserted, not just expected, because the loop below indexes both tables
        // with the same numbers.
        ASSERT_EQ(banded.rows.size(), whole.rows.size());
        for (size_t i = 0; i < whole.rows.size(); ++i) {
            EXPECT_EQ(banded.rows[i].attributes, whole.rows[i].attributes);
            ASSERT_EQ(banded.rows[i].parts.size(), whole.rows[i].parts.size());
            // The rings are compared by their number of vertices, not by coordinates.
            for (size_t k = 0; k < whole.rows[i].parts.size(); ++k)
                ASSERT_EQ(banded.rows[i].parts[k].size(), whole.rows[i].parts[k].size());
        }
    }
}

TEST(ChainOutline, AChainMakesTheOutlineOfItsCellsClockwise) {
    // The vector is used for all the calls, so a successful call has to replace the corners of the
    // one before; appending would give eight for the column below.
    std::vector<isoline::CellCorner> corners;
    // One cell.
    ASSERT_TRUE(isoline::ChainOutline({4}, 3, &corners));
    ASSERT_EQ(corners.size(), 4u);
    // A chain holds cell numbers, row * columns + column: with three columns, cell 4 is row 1,
    // column 1. Its outline starts at the upper left corner and goes right first.
    EXPECT_EQ(corners[0].row, 1);
    EXPECT_EQ(corners[0].col, 1);
    EXPECT_EQ(corners[1].col, 2);
    // A column of three cells walked down and back up: four corners.
    ASSERT_TRUE(isoline::ChainOutline({0, 3, 6, 3, 0}, 3, &corners));
    // The chain passes the middle cell on the way down and again on the way up, yet the straight
    // sides add no corners there.
    EXPECT_EQ(corners.size(), 4u);
    // Cells that are no 4-neighbours, or a chain that does not return to its start.
    EXPECT_FALSE(isoline::ChainOutline({0, 4, 0}, 3, &corners));
    // Cells 0 and 1 are neighbours, but the chain ends on 1 without coming back to 0.
    EXPECT_FALSE(isoline::ChainOutline({0, 1}, 3, &corners));
}

} // namespace
} // namespace isoline_test
