#include "census_test_support.h"
#include "ovcensus/ovcensus.h"

#include "ovwin/last_error.h"

#include <map>

namespace {

using censustest::Field;
using censustest::Grid;
using censustest::ReadRow;
namespace fs = std::filesystem;

int cancelAt = -1;
int32_t Progress(int32_t percent) {
    return percent == cancelAt ? 0 : 1;
}

class Demographic : public censustest::CensusTest {
protected:
    void SetUp() override {
        CensusTest::SetUp();
        cancelAt = -1;
        values_ = File("values.tab");
        classes_ = File("classes.tab");
        result_ = File("result.tab");
    }
    // Runs the export on the two grids made by the test.
    ApiErrorCode Run(int32_t regions, int32_t densities) {
        Grid numeric(values_), classes(classes_);
        EXPECT_TRUE(numeric);
        EXPECT_TRUE(classes);
        return ovDemographicAnalysis(numeric.get(), classes.get(), result_.c_str(), regions,
                                     densities, Progress);
    }
    // A class grid from rows of digits, the first string the northernmost row, and a numeric
    // grid of the same lattice holding value(column, row).
    template <typename Value>
    void MakeGrids(const std::vector<std::string> &northFirst, Value value, double cell = 10,
                   const std::vector<std::string> &labels = {"1", "2", "3"}) {
        const int rows = static_cast<int>(northFirst.size());
        const int cols = static_cast<int>(northFirst[0].size());
        ASSERT_TRUE(censustest::MakeClassGrid(
            classes_, 5, 5, cell, cols, rows,
            [&](int c, int r) {
                return northFirst[static_cast<size_t>(rows - 1 - r)][static_cast<size_t>(c)] - '0';
            },
            labels));
        ASSERT_TRUE(censustest::MakeNumericGrid(values_, 5, 5, cell, cols, rows, value));
    }
    // The value column of a result row.
    static double Value(const ReadRow &row) { return std::stod(Field(row.values, 2)); }
    static std::string Label(const ReadRow &row) { return Field(row.values, 1); }

    std::string values_, classes_, result_;
};

TEST_F(Demographic, SumsPerClassWithTheirLabelsInATableOfTwoColumns) {
    MakeGrids({"1122", "1022", "3322"}, [](int c, int r) { return 1 + c + 10 * r; }, 10,
              {"one", "second", "x"});
    ASSERT_EQ(Run(0, 0), 0u);
    const std::vector<ColumnDescriptor> columns = censustest::ReadColumns(result_);
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_STREQ(columns[0].name, "Class");
    EXPECT_EQ(+columns[0].type, kColumnChar);
    EXPECT_EQ(+columns[0].width, 6);
    EXPECT_STREQ(columns[1].name, "Population");
    EXPECT_EQ(+columns[1].type, kColumnFloat);
    const std::vector<ReadRow> rows = censustest::ReadTable(result_);
    ASSERT_EQ(rows.size(), 3u);
    // Row 0 is the south row: "3322"; row 2 the north: "1122".
    EXPECT_EQ(Label(rows[0]), "\"one \"");
    EXPECT_NEAR(Value(rows[0]), 21 + 22 + 11, 1e-3);
    EXPECT_NEAR(Value(rows[1]), 23 + 24 + 13 + 14 + 3 + 4, 1e-3);
    EXPECT_NEAR(Value(rows[2]), 1 + 2, 1e-3);
    EXPECT_EQ(rows[0].kind, kObjectNone);
}

TEST_F(Demographic, DensitiesDivideByTheAreaOfTheCellsAndAClassWithoutCellsGetsZero) {
    MakeGrids(
        {"11", "11"}, [](int c, int) { return c ? 30000 : 10000; }, 100);
    ASSERT_EQ(Run(0, 1), 0u);
    const std::vector<ReadRow> rows = censustest::ReadTable(result_);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_NEAR(Value(rows[0]), 80000.0 / (100 * 100 * 4), 1e-6);
    EXPECT_EQ(Value(rows[1]), 0);
    EXPECT_EQ(Value(rows[2]), 0);
}

TEST_F(Demographic, OnlyTheCellsWhereBothGridsMeetAndHoldAValueAreSummed) {
    ASSERT_TRUE(
        censustest::MakeClassGrid(classes_, 5, 5, 10, 3, 3, [](int, int) { return 1; }, {"1"}));
    // Two columns beyond the class grid, and a null cell.
    ASSERT_TRUE(censustest::MakeNumericGrid(
        values_, 15, 5, 10, 4, 3, [](int c, int r) { return c == 0 && r == 1 ? NAN : 1.0 + c; }));
    ASSERT_EQ(Run(0, 0), 0u);
    const std::vector<ReadRow> rows = censustest::ReadTable(result_);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NEAR(Value(rows[0]), 2 * 1 + 3 * 2, 1e-4);
}

TEST_F(Demographic, TheLastNumericCellsReachTheClassCellsThatHoldTheirCentres) {
    ASSERT_TRUE(
        censustest::MakeClassGrid(classes_, 5, 5, 10, 5, 2, [](int, int) { return 1; }, {"1"}));
    // Centres 3 ... 33 and 5, 15: the cell at 33 lies in the class cell of 35, beyond the
    // last class centre (25) that the numeric grid's last centre passes.
    ASSERT_TRUE(censustest::MakeNumericGrid(values_, 3, 5, 10, 4, 2, [](int, int) { return 1; }));
    ASSERT_EQ(Run(0, 0), 0u);
    const std::vector<ReadRow> rows = censustest::ReadTable(result_);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NEAR(Value(rows[0]), 8, 1e-4);
}

TEST_F(Demographic, FailuresToOpenAGridOrToMakeTheTableAreReported) {
    MakeGrids({"11", "11"}, [](int, int) { return 1; });
    Grid numeric(values_), classes(classes_);
    ASSERT_TRUE(numeric);
    const std::string missing = File("no/such/folder/result.tab");
    EXPECT_EQ(ovDemographicAnalysis(numeric.get(), classes.get(), missing.c_str(), 0, 0, nullptr) &
                  0xFFF,
              0x191u);
    EXPECT_EQ(win::GetLastError() & 0xFFF, 0x191u);
    // The numeric grid's file gone: it is opened again by path.
    fs::remove(File("values.grd"));
    EXPECT_EQ(ovDemographicAnalysis(numeric.get(), classes.get(), result_.c_str(), 0, 0, nullptr),
              0x20000102u);
    EXPECT_EQ(ovDemographicAnalysis(classes.get(), classes.get(), result_.c_str(), 0, 0, nullptr),
              0x20000102u);
}

// The ring's vertices as cell corners: (x - 0, y - 0) / 10 on the test lattice, whose first
// cell's lower-left corner is (0, 0).
std::vector<std::pair<int, int>> Corners(const censustest::RingPoints &ring) {
    std::vector<std::pair<int, int>> corners;
    for (size_t i = 0; i + 1 < ring.size(); i += 2)
        corners.push_back({static_cast<int>(ring[i] / 10), static_cast<int>(ring[i + 1] / 10)});
    return corners;
}

TEST_F(Demographic, ASingleCellIsOneRowWithTheFourCornersOfItsCell) {
    MakeGrids({"000", "030", "000"}, [](int c, int r) { return c == 1 && r == 1 ? 42 : 1; });
    ASSERT_EQ(Run(1, 0), 0u);
    const std::vector<ReadRow> rows = censustest::ReadTable(result_);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(Label(rows[0]), "\"3\""); // the column is one wide
    EXPECT_NEAR(Value(rows[0]), 42, 1e-4);
    ASSERT_EQ(rows[0].kind, kObjectRegion);
    ASSERT_EQ(rows[0].rings.size(), 1u);
    EXPECT_EQ(Corners(rows[0].rings[0]),
              (std::vector<std::pair<int, int>>{{1, 1}, {2, 1}, {2, 2}, {1, 2}}));
    EXPECT_DOUBLE_EQ(rows[0].labelX, 15);
    EXPECT_DOUBLE_EQ(rows[0].labelY, 15);
    EXPECT_EQ(rows[0].pen.width, 1);
    EXPECT_EQ(rows[0].pen.pattern, 2);
    EXPECT_EQ(rows[0].brush.pattern, 1);
}

TEST_F(Demographic, AnLShapeIsOneRingOfEightVerticesAndCornerNeighboursAreTwoAreas) {
    MakeGrids({"000", "100", "110"}, [](int, int) { return 1; });
    ASSERT_EQ(Run(1, 0), 0u);
    std::vector<ReadRow> rows = censustest::ReadTable(result_);
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].rings.size(), 1u);
    EXPECT_EQ(rows[0].rings[0].size(), 16u);
    EXPECT_NEAR(Value(rows[0]), 3, 1e-4);

    MakeGrids({"0000", "0010", "0100", "0000"}, [](int c, int) { return c; });
    ASSERT_EQ(Run(1, 0), 0u);
    rows = censustest::ReadTable(result_);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NEAR(Value(rows[0]), 1, 1e-4);
    EXPECT_NEAR(Value(rows[1]), 2, 1e-4);
    EXPECT_EQ(rows[0].rings[0].size(), 8u);
    EXPECT_EQ(rows[1].rings[0].size(), 8u);
}

TEST_F(Demographic, NestedAreasComeFirstAndAreHolesOfTheAreaAroundThem) {
    MakeGrids({"11111", "12221", "12121", "12221", "11111"},
              [](int c, int r) { return c == 2 && r == 2 ? 100 : 1; });
    ASSERT_EQ(Run(1, 0), 0u);
    const std::vector<ReadRow> rows = censustest::ReadTable(result_);
    ASSERT_EQ(rows.size(), 3u);
    // The core of class 1, then the ring of class 2 with the core as its hole, then the
    // outer ring of class 1 with the ring of class 2 as its hole.
    EXPECT_EQ(Label(rows[0]), "\"1\""); // the column is one wide
    EXPECT_NEAR(Value(rows[0]), 100, 1e-3);
    EXPECT_EQ(rows[0].rings.size(), 1u);
    EXPECT_EQ(Label(rows[1]), "\"2\""); // the column is one wide
    EXPECT_NEAR(Value(rows[1]), 8, 1e-3);
    EXPECT_EQ(rows[1].rings.size(), 2u);
    EXPECT_EQ(Label(rows[2]), "\"1\""); // the column is one wide
    EXPECT_NEAR(Value(rows[2]), 16, 1e-3);
    ASSERT_EQ(rows[2].rings.size(), 2u);
    EXPECT_EQ(rows[2].rings[1], rows[1].rings[0]);
}

TEST_F(Demographic, CellsOfNoClassInsideAnAreaAreNeitherSummedNorHoles) {
    MakeGrids({"111", "101", "111"}, [](int, int) { return 2; });
    ASSERT_EQ(Run(1, 1), 0u);
    const std::vector<ReadRow> rows = censustest::ReadTable(result_);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].rings.size(), 1u);
    EXPECT_NEAR(Value(rows[0]), 16.0 / (10 * 10 * 8), 1e-7);
}

TEST_F(Demographic, DeeplyNestedRingsAreTracedWithoutDeepCalls) {
    // Concentric square rings of classes 1 and 2 by turns, 60 levels deep.
    const int n = 120;
    std::vector<std::string> rows(static_cast<size_t>(n), std::string(static_cast<size_t>(n), '1'));
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            const int level = std::min(std::min(r, c), std::min(n - 1 - r, n - 1 - c));
            rows[static_cast<size_t>(r)][static_cast<size_t>(c)] = level % 2 ? '2' : '1';
        }
    MakeGrids(rows, [](int, int) { return 1; });
    ASSERT_EQ(Run(1, 0), 0u);
    const std::vector<ReadRow> read = censustest::ReadTable(result_);
    ASSERT_EQ(read.size(), 60u);
    // The innermost ring (2 x 2 cells) first, the outermost (4 n - 4 cells) last.
    EXPECT_NEAR(Value(read[0]), 4, 1e-3);
    EXPECT_NEAR(Value(read[59]), 4 * n - 4, 1e-3);
    double total = 0;
    for (const ReadRow &row : read)
        total += Value(row);
    EXPECT_NEAR(total, n * n, 1e-2);
}

TEST_F(Demographic, ClassIndexesBeyond32767KeepTheirOwnSums) {
    // One class per cell, 34000 of them; cell (c, r) holds class 1 + c + 200 r and the value
    // of its class index.
    const int cols = 200, rows = 170;
    std::vector<std::string> labels;
    for (int i = 1; i <= cols * rows; ++i)
        labels.push_back(std::to_string(i));
    ASSERT_TRUE(censustest::MakeClassGrid(
        classes_, 5, 5, 10, cols, rows, [](int c, int r) { return 1 + c + 200 * r; }, labels));
    ASSERT_TRUE(censustest::MakeNumericGrid(values_, 5, 5, 10, cols, rows,
                                            [](int c, int r) { return 1 + c + 200 * r; }));
    ASSERT_EQ(Run(0, 0), 0u);
    const std::vector<ReadRow> read = censustest::ReadTable(result_);
    ASSERT_EQ(read.size(), static_cast<size_t>(cols * rows));
    for (int k : {1, 32767, 32768, 33001, 34000}) {
        EXPECT_EQ(std::stoi(Label(read[static_cast<size_t>(k - 1)]).substr(1)), k);
        EXPECT_NEAR(Value(read[static_cast<size_t>(k - 1)]), k, 0.01) << k;
    }
}

TEST_F(Demographic, AnAreaWiderThan32767CellsIsTracedWhole) {
    const int cols = 40000;
    ASSERT_TRUE(censustest::MakeClassGrid(classes_, 5, 5, 10, cols, 2, [](int, int) { return 1; },
                                          {"1"}));
    ASSERT_TRUE(censustest::MakeNumericGrid(values_, 5, 5, 10, cols, 2, [](int, int) { return 1; }));
    ASSERT_EQ(Run(1, 0), 0u);
    const std::vector<ReadRow> rows = censustest::ReadTable(result_);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NEAR(Value(rows[0]), 2.0 * cols, 1e-3);
    ASSERT_EQ(rows[0].rings.size(), 1u);
    // Every lattice vertex of the outline: along the south side east, up, back west.
    const std::vector<std::pair<int, int>> corners = Corners(rows[0].rings[0]);
    ASSERT_EQ(corners.size(), static_cast<size_t>(2 * cols + 4));
    EXPECT_EQ(corners[static_cast<size_t>(cols)], std::make_pair(cols, 0));
    EXPECT_EQ(corners[static_cast<size_t>(cols) + 2], std::make_pair(cols, 2));
    EXPECT_EQ(corners.back(), std::make_pair(0, 1));
}

TEST_F(Demographic, CancelInRegionModeLeavesNoTable) {
    MakeGrids({"12", "21"}, [](int, int) { return 1; });
    cancelAt = 0;
    EXPECT_EQ(Run(1, 0), 0x20000100u);
    EXPECT_FALSE(fs::exists(result_));
}

} // namespace
