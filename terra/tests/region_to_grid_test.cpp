/*
 * Converts tables of regions to grids with ovRegionToGridVarA and its sibling entries, then opens
 * the result and checks nodes, header, metadata and error codes. A test writes the table with
 * Make, converts it with Run and reads the output back through OpenedGrid. The callback records
 * each percentage and acts on globals that a test sets before the run: one percentage at which to
 * cancel, and one at which writes to a named file begin to fail. SetUp puts both back to -1, which
 * matches no reported percentage.
 */
#include "region_test_support.h"

#include "ovwin/last_error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using terratest::Column;
using terratest::kPlane;
using terratest::OpenedGrid;
using terratest::Shapes;
using terratest::Square;
constexpr float kNull = terratest::kNullRead;

std::vector<int> progressSeen;
int cancelAt = -1;
// At this percentage the writes into the file at spoilPath start to fail.
int spoilAt = -1;
std::string spoilPath;
int32_t Progress(int32_t percent) {
    progressSeen.push_back(percent);
    if (percent == spoilAt) {
        // The swap is made from inside the run because it needs the descriptor that the library
        // holds open on the file at that moment.
        EXPECT_TRUE(terratest::SpoilWritesTo(spoilPath));
    }
    return percent == cancelAt ? 0 : 1;
}

class RegionToGrid : public ::testing::Test {
protected:
    void SetUp() override {
        progressSeen.clear();
        cancelAt = -1;
        spoilAt = -1;
        // The run writes USERNAME into the Created By pair of the .tab, so it is fixed here to a
        // known text.
        setenv("USERNAME", "tester", 1);
    }
    terratest::TempDir temp_;
    std::string table_ = temp_.File("regions.tab");
    std::string output_ = temp_.File("out.tab");

    // Column 1 is the text and column 2 the number; a run given column 0 numbers the rows instead.
    // A row's text holds both values with a tab between them.
    bool Make(const std::vector<terratest::Row> &rows) {
        return terratest::MakeTable(table_,
                                    {Column("Name", kColumnChar, 20), Column("Value", kColumnFloat)},
                                    kPlane, rows);
    }
    // Kind 1 makes a grid of numbers and kind 2 a grid of classes. 65 and "widgets" are the unit
    // code and text that the numeric header should show.
    ApiErrorCode Run(int32_t column, int32_t kind, double cellSize = 1.0) {
        return ovRegionToGridVarA(table_.c_str(), column, output_.c_str(), cellSize, "regions",
                                  kind, 65, "widgets", Progress);
    }

    // Owns the coordinates that the table objects point at, so it has to live until Make has
    // written the rows.
    Shapes shapes_;
};

TEST_F(RegionToGrid, NumericGridCoversNodesInsideWithMarginsAndMetadata) {
    // A square whose sides lie on node lines: the left column and the top row are outside,
    // the right column and the bottom row inside.
    ASSERT_TRUE(Make({{"\"a\"\t5", shapes_.Region({Square(2, 2, 6, 6)})}}));
    ASSERT_EQ(Run(2, 1), 0u);

    OpenedGrid grid(output_);
    ASSERT_TRUE(grid);
    // The unary plus hands the macro a value instead of a reference to the header's field, and
    // widens small integers to int so that they print as numbers. The expected extent is the
    // square 2..6 with two cells added on each side.
    EXPECT_DOUBLE_EQ(+grid->xmin, 0);
    EXPECT_DOUBLE_EQ(+grid->xmax, 8);
    EXPECT_DOUBLE_EQ(+grid->ymin, 0);
    EXPECT_DOUBLE_EQ(+grid->ymax, 8);
    EXPECT_EQ(+grid->ncols, 9);
    EXPECT_EQ(+grid->nrows, 9);
    EXPECT_EQ(+grid->numericInfo->zUnitsCode, 65);
    EXPECT_STREQ(grid->numericInfo->zUnitsText, "widgets");
    EXPECT_STREQ(grid->description, "regions");
    for (int r = 0; r < 9; ++r) {
        std::vector<float> row = grid.Row(r);
        double y = 8 - r;
        for (int c = 0; c < 9; ++c) {
            // Row 0 is the top row at y = 8. Column 2 and the row y = 6 lie on the square's sides
            // and stay empty, while column 6 and the row y = 2 are filled, which leaves 4 by 4
            // nodes.
            bool inside = c >= 3 && c <= 6 && y >= 2 && y <= 5;
            EXPECT_EQ(row[static_cast<size_t>(c)], inside ? 5.0f : kNull) << r << "," << c;
        }
    }
    std::string tab = terratest::ReadFile(output_);
    EXPECT_NE(tab.find("\"\\Ov\\Creation Method\" = \"Region To Grid (2.1)\""), std::string::npos);
    EXPECT_NE(tab.find("\"\\Ov\\Source File\" = \"" + table_ + "\""), std::string::npos);
    EXPECT_NE(tab.find("\"\\Ov\\Attritute Column\" = \"Value\""), std::string::npos);
    EXPECT_NE(tab.find("\"\\Ov\\Created By\" = \"tester\""), std::string::npos);
    EXPECT_NE(tab.find("\"\\Ov\\Date\" = \""), std::string::npos);

    // Two passes of 50 each, every value reported once and rising.
    ASSERT_FALSE(progressSeen.empty());
    EXPECT_EQ(progressSeen.front(), 50);
    EXPECT_EQ(progressSeen.back(), 100);
    for (size_t i = 1; i < progressSeen.size(); ++i)
        EXPECT_GT(progressSeen[i], progressSeen[i - 1]);
}

TEST_F(RegionToGrid, SidesOnNodeLinesHoldForFractionalCellSizes) {
    // Node lines that the normalised frame cannot hit exactly still split as for whole cells.
    for (double c : {0.1, 0.3, 2.5}) {
        Shapes shapes;
        ASSERT_TRUE(Make({{"\"a\"\t5", shapes.Region({Square(3 * c, 3 * c, 7 * c, 7 * c)})}}));
        ASSERT_EQ(Run(2, 1, c), 0u);
        OpenedGrid grid(output_);
        ASSERT_TRUE(grid);
        int inside = 0;
        for (int r = 0; r < grid->nrows; ++r)
            for (float v : grid.Row(r))
                inside += v == 5.0f;
        // Counted in cells, the nodes inside are x 4..7 and y 3..6, so 4 by 4. The three points
        // checked next are the bottom right corner, which is inside, and the bottom left and top
        // right corners, which are outside.
        EXPECT_EQ(inside, 16) << c;
        EXPECT_EQ(grid.At(7 * c, 3 * c), 5.0f) << c;
        EXPECT_EQ(grid.At(3 * c, 3 * c), kNull) << c;
        EXPECT_EQ(grid.At(7 * c, 7 * c), kNull) << c;
    }
}

TEST_F(RegionToGrid, VertexJustAboveANodeRowLeavesTheNodeBelowItOutside) {
    // A flat V whose lowest vertex lies 6e-10 above the node (5, 2): nearer the row line than
    // the nudge distance, but outside, so the node stays empty. The same V with its vertex on
    // the line (and 6e-10 below it) holds the node, and the rows above are the same in all.
    struct Case {
        double offset;
        bool nodeInside;
    } cases[] = {{6e-10, false}, {0.0, true}, {-6e-10, true}};
    for (const Case &c : cases) {
        Shapes shapes;
        ASSERT_TRUE(Make({{"\"v\"\t5", shapes.Region({{0.5, 4, 9.5, 4, 5, 2 + c.offset}})}}));
        ASSERT_EQ(Run(2, 1), 0u) << c.offset;
        OpenedGrid grid(output_);
        ASSERT_TRUE(grid);
        EXPECT_EQ(grid.At(5, 2), c.nodeInside ? 5.0f : kNull) << c.offset;
        EXPECT_EQ(grid.At(4, 2), kNull) << c.offset;
        EXPECT_EQ(grid.At(6, 2), kNull) << c.offset;
        // At y = 3 the V is about half as wide as its top of 9 units: 2.75..7.25, which holds the
        // nodes 3 to 7. The row index counts down from ymax.
        std::vector<float> sideRow = grid.Row(static_cast<int>(std::lround(grid->ymax - 3)));
        EXPECT_EQ(std::count(sideRow.begin(), sideRow.end(), 5.0f), 5) << c.offset; // x 3..7
    }
}

TEST_F(RegionToGrid, LaterRowsWinOverlapsAndHolesStayEmpty) {
    ASSERT_TRUE(Make({
        {"\"outer\"\t1", shapes_.Region({Square(0, 0, 20, 20), Square(5, 5, 15, 15),
                                          Square(8, 8, 12, 12)})},
        {"\"over\"\t3", shapes_.Region({Square(15.5, 15.5, 25.5, 25.5)})},
        {"\"none\"\t9", terratest::NoObject()},
    }));
    ASSERT_EQ(Run(2, 1), 0u);
    OpenedGrid grid(output_);
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid.At(2, 2), 1.0f);    // the outer ring
    EXPECT_EQ(grid.At(6, 6), kNull);   // the hole
    EXPECT_EQ(grid.At(10, 10), 1.0f);  // the island inside the hole
    EXPECT_EQ(grid.At(18, 18), 3.0f);  // the overlap takes the later row
    EXPECT_EQ(grid.At(24, 24), 3.0f);
    EXPECT_EQ(grid.At(24, 2), kNull);
    EXPECT_FLOAT_EQ(static_cast<float>(grid->numericInfo->zMin), 1.0f);
    // The row without an object carries 9, so a maximum of 3 shows that such rows stay out of the
    // value range.
    EXPECT_FLOAT_EQ(static_cast<float>(grid->numericInfo->zMax), 3.0f);
}

TEST_F(RegionToGrid, OneValueOnlyWidensTheRange) {
    // A lone value is widened by this fraction of itself, so that minimum and maximum differ; for
    // -4 the larger magnitude is the lower end. Zero has no size to take a fraction of and gets
    // 1e-5 on either side.
    const double e = 1.525925496537921e-6;
    struct Case {
        const char *value;
        double low, high;
    } cases[] = {{"4", 4 * (1 - e), 4 * (1 + e)},
                 {"-4", -4 * (1 + e), -4 * (1 - e)},
                 {"0", -1e-5, 1e-5}};
    for (const Case &c : cases) {
        std::string text = std::string("\"x\"\t") + c.value;
        Shapes shapes;
        ASSERT_TRUE(Make({{text, shapes.Region({Square(0, 0, 3, 3)})},
                          {text, shapes.Region({Square(5, 5, 7, 7)})}}));
        ASSERT_EQ(Run(2, 1), 0u) << c.value;
        OpenedGrid grid(output_);
        ASSERT_TRUE(grid);
        // The bounds are expected to have passed through float, so the expected doubles are
        // rounded the same way before the exact comparison.
        EXPECT_EQ(+grid->numericInfo->zMin, static_cast<double>(static_cast<float>(c.low)));
        EXPECT_EQ(+grid->numericInfo->zMax, static_cast<double>(static_cast<float>(c.high)));
    }
}

TEST_F(RegionToGrid, ClassesByExactTextWithBrushColours) {
    ASSERT_TRUE(Make({
        {"\"Oak\"\t0", shapes_.Region({Square(0, 0, 4, 4)}, 0x112233)},
        {"\"Pine\"\t0", shapes_.Region({Square(10, 0, 14, 4)}, 0x445566)},
        {"\"Oak\"\t0", shapes_.Region({Square(20, 0, 24, 4)}, 0x778899)},
        {"\"oak\"\t0", shapes_.Region({Square(30, 0, 34, 4)}, 0x0000ff)},
    }));
    ASSERT_EQ(Run(1, 2), 0u);
    OpenedGrid grid(output_);
    ASSERT_TRUE(grid);
    EXPECT_EQ(+grid->gridType, OV_GRID_CLASSIFIED);
    EXPECT_EQ(+grid->bytesPerValue, 1);
    // Four regions give three classes: the two Oak rows share one, while oak differs in case and
    // gets its own. Numbers follow the order of first appearance, and 0 marks a node in no region.
    ASSERT_EQ(+grid->classDictionary->classCount, 3);
    EXPECT_EQ(grid.ClassAt(2, 2), 1);
    EXPECT_EQ(grid.ClassAt(12, 2), 2);
    EXPECT_EQ(grid.ClassAt(22, 2), 1);
    EXPECT_EQ(grid.ClassAt(32, 2), 3);
    EXPECT_EQ(grid.ClassAt(7, 2), 0);
    struct Expected {
        const char *label;
        // The brush colour splits into red, green and blue from the high byte down, 0x112233
        // giving 0x11, 0x22, 0x33. Oak keeps the colour of its first region; the later 0x778899 is
        // not used.
        int red, green, blue;
    } expected[] = {{"Oak", 0x11, 0x22, 0x33}, {"Pine", 0x44, 0x55, 0x66}, {"oak", 0, 0, 0xff}};
    for (int i = 0; i < 3; ++i) {
        char label[64] = "";
        // The item carries a pointer to this buffer, and the label text arrives in it.
        ClassDictItem item{0, 0, 0, label};
        ASSERT_EQ(ovGetGRCDictItem(grid.operator->(), i + 1, &item), 0u);
        EXPECT_STREQ(label, expected[i].label);
        EXPECT_EQ(item.red, expected[i].red);
        EXPECT_EQ(item.green, expected[i].green);
        EXPECT_EQ(item.blue, expected[i].blue);
    }
}

TEST_F(RegionToGrid, ColumnZeroMakesOneClassPerRowAndManyClassesWidenTheCells) {
    // 255 classes and the 0 of an empty node fill one byte exactly; one more class needs two.
    for (int count : {255, 256}) {
        // The rows all hold the same text, so only their numbers can tell the classes apart.
        std::vector<terratest::Row> rows;
        Shapes shapes;
        for (int i = 0; i < count; ++i)
            rows.push_back({"\"same\"\t1", shapes.Region({Square(i * 2, 0, i * 2 + 1.5, 1.5)})});
        ASSERT_TRUE(Make(rows));
        ASSERT_EQ(Run(0, 2, 0.5), 0u);
        OpenedGrid grid(output_);
        ASSERT_TRUE(grid);
        EXPECT_EQ(+grid->classDictionary->classCount, count);
        EXPECT_EQ(+grid->bytesPerValue, count <= 255 ? 1 : 2);
        char label[16] = "";
        ClassDictItem item{0, 0, 0, label};
        ASSERT_EQ(ovGetGRCDictItem(grid.operator->(), count, &item), 0u);
        EXPECT_EQ(std::string(label), std::to_string(count));
        // For 255 rows the last square spans 508..509.5 in x, so the node (509, 1) lies inside it.
        EXPECT_EQ(grid.ClassAt((count - 1) * 2 + 1, 1), count);
    }
    EXPECT_NE(terratest::ReadFile(output_).find("\"\\Ov\\Attritute Column\" = \"RowID\""),
              std::string::npos);
}

TEST_F(RegionToGrid, FailuresLeaveNoGridAndSetTheLastError) {
    // No table.
    win::SetLastError(0);
    // The code of the table error sits in the bits from 12 up, over the fixed part of the code.
    ApiErrorCode missing = (static_cast<uint32_t>(kTableNotFound) << 12) | 0x20000191u;
    EXPECT_EQ(Run(2, 1), missing);
    EXPECT_EQ(win::GetLastError(), missing);

    // No region among the rows.
    ASSERT_TRUE(Make({{"\"p\"\t1", terratest::Point(1, 1)}}));
    EXPECT_EQ(Run(2, 1), 0x2800015au);
    EXPECT_EQ(win::GetLastError(), 0x2800015au);

    // Arguments the run cannot work with.
    ASSERT_TRUE(Make({{"\"a\"\t5", shapes_.Region({Square(0, 0, 4, 4)})}}));
    EXPECT_EQ(Run(2, 3), 0x2000016Eu);
    EXPECT_EQ(Run(2, 1, 0.0), 0x2000016Eu);
    EXPECT_EQ(Run(2, 1, 1e-5), 0x2000016Eu); // more than 65535 columns

    // Cancelled in either pass.
    for (int at : {50, 100}) {
        // 100 is the last value reported, so even a cancel at the very end has to throw the grid
        // away.
        cancelAt = at;
        EXPECT_EQ(Run(2, 1), 0x28000100u);
        EXPECT_EQ(win::GetLastError(), 0x28000100u);
    }
    for (const std::string &name : temp_.Names())
        EXPECT_EQ(name.rfind("out.", 0), std::string::npos) << name;
}

TEST_F(RegionToGrid, EntryWithoutProgressAndTheTwinsAgree) {
    ASSERT_TRUE(Make({{"\"a\"\t5", shapes_.Region({Square(0, 0, 4, 4)})}}));
    EXPECT_EQ(ovRegionToGrid(table_.c_str(), 2, output_.c_str(), 1.0, "d", 1, 7, ""), 0u);
    EXPECT_EQ(OpenedGrid(output_).At(2, 2), 5.0f);
    EXPECT_EQ(ovRegionToGridStdCall(table_.c_str(), 2, output_.c_str(), 1.0, "d", 2, 7, ""), 0u);
    EXPECT_EQ(OpenedGrid(output_).ClassAt(2, 2), 1);
    EXPECT_EQ(ovRegionToGridVarAStdCall(table_.c_str(), 2, output_.c_str(), 2.0, "d", 1, 7, "",
                                        nullptr),
              0u);
    EXPECT_EQ(+OpenedGrid(output_)->cellSize, 2.0);
}

TEST_F(RegionToGrid, RegionNarrowerThanACellWritesNoNodeInItsRows) {
    // 3.2..3.6 lies between the node columns 3 and 4 on the rows y = 2..8.
    ASSERT_TRUE(Make({{"\"thin\"\t5", shapes_.Region({Square(3.2, 2, 3.6, 8)})},
                      {"\"wide\"\t7", shapes_.Region({Square(10, 2, 14, 8)})}}));
    ASSERT_EQ(Run(2, 1), 0u);
    OpenedGrid grid(output_);
    ASSERT_TRUE(grid);
    int thin = 0, wide = 0;
    for (int r = 0; r < grid->nrows; ++r) {
        for (float v : grid.Row(r)) {
            thin += v == 5.0f;
            wide += v == 7.0f;
        }
    }
    // On each row both sides cross between the same two node columns, so the span holds no node:
    // the first column right of 3.2 is 4, already past the right side at 3.6. The wide region
    // shows that the same rows are still filled elsewhere.
    EXPECT_EQ(thin, 0);
    EXPECT_EQ(wide, 4 * 6); // x 11..14, y 2..7
}

TEST_F(RegionToGrid, RefusedWritesFinishOrMetadataEndTheRunAndLeaveNoGrid) {
    ASSERT_TRUE(Make({{"\"a\"\t5", shapes_.Region({Square(0, 0, 4, 4)})},
                      {"\"b\"\t6", shapes_.Region({Square(6, 0, 9, 4)})}}));
    const std::string grd = temp_.File("out.grd");

    // A row write refused in the second pass (at 75 %, before the first region is written).
    spoilAt = 75;
    spoilPath = grd;
    win::SetLastError(0);
    EXPECT_EQ(Run(2, 1), 0x20000106u);
    EXPECT_EQ(win::GetLastError(), 0x20000106u);
    EXPECT_TRUE(terratest::NamesStartingWith(temp_, "out.").empty());
    spoilAt = -1;

    // A metadata pair refused after the grid was finished takes the grid and its .tab away.
    setenv("USERNAME", "a \"quoted\" name", 1);
    // The quotes reach the Created By pair, which is refused with the same code as a bad argument.
    EXPECT_EQ(Run(2, 1), 0x2000016Eu);
    EXPECT_EQ(win::GetLastError(), 0x2000016Eu);
    EXPECT_TRUE(terratest::NamesStartingWith(temp_, "out.").empty());
    setenv("USERNAME", "tester", 1);

    // A finish refused: the .tab cannot be written where a folder stands.
    ASSERT_TRUE(std::filesystem::create_directory(output_));
    EXPECT_EQ(Run(2, 1), 0x20000102u);
    EXPECT_EQ(win::GetLastError(), 0x20000102u);
    // Only the folder made above remains: the run takes away its own files and not what it found
    // there.
    EXPECT_EQ(terratest::NamesStartingWith(temp_, "out."), std::vector<std::string>{"out.tab"});
    std::filesystem::remove(output_);

    EXPECT_EQ(Run(2, 1), 0u);
    EXPECT_EQ(OpenedGrid(output_).At(2, 2), 5.0f);
}

// The regions are rasterised on several threads: the grid, its .tab (apart from the date),
// the code and every progress value are those of one thread, for overlapping regions with
// holes among other rows, both kinds of output, a cancel and a refused write.
TEST_F(RegionToGrid, AnyNumberOfThreadsGivesTheOneThreadGridCodeAndProgress) {
    std::vector<terratest::Row> rows;
    for (int i = 0; i < 300; ++i) {
        // The multipliers scatter the centres over about 90 by 70 units, with radii from 2 to 10,
        // so that many regions overlap.
        const double cx = 5 + (i * 37) % 90, cy = 5 + (i * 53) % 70, r = 2 + i % 9;
        std::vector<double> ring;
        for (int k = 0; k < 24; ++k) {
            const double a = k * 3.14159265358979 / 12, radius = r * (k % 2 ? 0.6 : 1.0);
            ring.push_back(cx + radius * std::cos(a));
            ring.push_back(cy + radius * std::sin(a));
        }
        // The name takes 17 different texts for the run with classes by text, while the value
        // differs in each row, so an overlap written in the wrong order shows up in the numeric
        // grid.
        const std::string values = "\"n" + std::to_string(i % 17) + "\"\t" + std::to_string(i);
        if (i % 29 == 5)
            rows.push_back({values, terratest::Point(cx, cy)});
        else if (i % 11 == 3)
            rows.push_back({values, shapes_.Region({ring, Square(cx - 1, cy - 1, cx + 1, cy + 1)})});
        else
            rows.push_back({values, shapes_.Region({ring}, 0x10203 * (i % 7))});
    }
    ASSERT_TRUE(Make(rows));
    struct Case {
        const char *what;
        int32_t column, kind;
        int cancel, spoil;
    };
    const Case cases[] = {
        {"values", 2, 1, -1, -1},
        {"classes by text", 1, 2, -1, -1},
        {"a class per row", 0, 2, -1, -1},
        {"cancelled in the second pass", 2, 1, 80, -1},
        {"a write refused in the second pass", 2, 1, -1, 77},
    };
    struct Outcome {
        ApiErrorCode code;
        std::vector<int> progress;
        std::string files;
        bool operator==(const Outcome &) const = default;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto run = [&](const char *threads) {
            // Cleared so that a failed run cannot be credited with the files of the run before it.
            for (const char *name : {"out.tab", "out.grd", "out.grc"})
                std::filesystem::remove(temp_.File(name));
            if (threads)
                setenv("OVRELLE_THREADS", threads, 1);
            else
                unsetenv("OVRELLE_THREADS");
            progressSeen.clear();
            cancelAt = c.cancel;
            spoilAt = c.spoil;
            spoilPath = temp_.File("out.grd");
            Outcome o;
            o.code = ovRegionToGridVarA(table_.c_str(), c.column, output_.c_str(), 0.5, "regions",
                                        c.kind, 65, "widgets", Progress);
            unsetenv("OVRELLE_THREADS");
            o.progress = progressSeen;
            std::string tab = ovtest::ReadFile(temp_.File("out.tab")), kept, line;
            std::istringstream in(tab);
            while (std::getline(in, line))
                if (line.find("\\Ov\\Date") == std::string::npos)
                    kept += line + "\n";
            o.files = kept + "|" + ovtest::ReadFile(temp_.File("out.grd")) + "|" +
                      ovtest::ReadFile(temp_.File("out.grc"));
            return o;
        };
        const Outcome one = run("1");
        // Checks the one-thread outcome itself; without this, runs that all failed alike would
        // compare equal and pass.
        EXPECT_EQ(one.code == 0, c.cancel < 0 && c.spoil < 0) << std::hex << one.code;
        if (one.code == 0) {
            EXPECT_GT(one.files.size(), 190u * 150u);
        }
        // The cast gives the list a single element type. Null leaves the variable unset, so the
        // library's own default applies.
        for (const char *threads : {"2", "3", static_cast<const char *>(nullptr)}) {
            SCOPED_TRACE(threads ? threads : "unset");
            EXPECT_TRUE(run(threads) == one);
        }
    }
    cancelAt = spoilAt = -1;
}

} // namespace
