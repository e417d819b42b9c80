/*
 * Runs ovPolygonOverlay, which shares the values of data regions among the regions of an update
 * table by way of grid cells. A data value is spread evenly over the cells of its region, and an
 * update region receives the sum of the cells it covers. The fixture writes both tables, Run makes
 * the call, and Received reads the result from the update table, which is changed in place.
 * Refused and cancelled calls are expected to leave no temporary files behind.
 */
#include "census_test_support.h"
#include "ovcensus/ovcensus.h"
#include "polygon_overlay.h"

#include "ovwin/last_error.h"

namespace {

using censustest::Box;
using censustest::Field;
using censustest::Row;
namespace fs = std::filesystem;

// The percentage at which Progress cancels; -1 matches no percentage from 0 to 100. It is a global
// because the callback receives nothing but the percentage.
int cancelAt = -1;
int32_t Progress(int32_t percent) {
    return percent == cancelAt ? 0 : 1;
}

class PolygonOverlay : public censustest::CensusTest {
protected:
    void SetUp() override {
        CensusTest::SetUp();
        // The global outlives the fixture, so a cancel set by one test has to be cleared before
        // the next.
        cancelAt = -1;
        update_ = File("update.tab");
        data_ = File("data.tab");
    }
    void MakeUpdate(const std::vector<Row> &rows, const char *clause = censustest::kPlane) {
        ASSERT_TRUE(censustest::MakeTable(update_, censustest::NameValueColumns(), rows, clause));
    }
    // ASSERT_TRUE returns from this helper only, not from the test that called it.
    void MakeData(const std::vector<Row> &rows, const char *clause = censustest::kPlane) {
        ASSERT_TRUE(censustest::MakeTable(data_, censustest::NameValueColumns(), rows, clause));
    }
    // The two 2s are the receiving column of the update table and the value column of the data
    // table, in that order.
    ApiErrorCode Run(double xmin, double ymin, double xmax, double ymax, double cell = 10) {
        return ovPolygonOverlay(update_.c_str(), data_.c_str(), 2, 2, xmin, ymin, xmax, ymax, cell,
                                Progress);
    }
    // The receiving column of every update row.
    std::vector<double> Received() {
        std::vector<double> values;
        for (const censustest::ReadRow &row : censustest::ReadTable(update_))
            values.push_back(std::stod(Field(row.values, 2)));
        return values;
    }
    std::string update_, data_;
};

TEST_F(PolygonOverlay, TheCoveredRegionReceivesTheDataAndTheOtherZero) {
    MakeUpdate({{"\"U1\"\t-1\t\"a\"", {Box(0, 0, 100, 100)}},
                {"\"U2\"\t-1\t\"b\"", {Box(200, 0, 300, 100)}},
                {"\"none\"\t7\t\"c\"", {}}});
    // The box is 40 by 40, or 16 cells carrying 100 each, and lies wholly in U1, which therefore
    // gets the full 1600.
    MakeData({{"\"D\"\t1600\t\"\"", {Box(20, 20, 60, 60)}}});
    ASSERT_EQ(Run(0, 0, 300, 100), 0u);
    const std::vector<double> got = Received();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_NEAR(got[0], 1600, 1e-3);
    EXPECT_EQ(got[1], 0);
    // A row without a region has no class and keeps its value.
    EXPECT_EQ(got[2], 7);
    // The other columns are as they were.
    const std::vector<censustest::ReadRow> rows = censustest::ReadTable(update_);
    EXPECT_EQ(Field(rows[1].values, 1), "\"U2\"");
    EXPECT_EQ(Field(rows[1].values, 3), "\"b\"");
    EXPECT_EQ(rows[1].rings.size(), 1u);
    EXPECT_TRUE(TemporaryFiles().empty());
}

TEST_F(PolygonOverlay, ADataRegionAcrossTwoUpdateRegionsIsSharedBetweenThem) {
    MakeUpdate(
        {{"\"U1\"\t0\t\"\"", {Box(0, 0, 100, 100)}}, {"\"U2\"\t0\t\"\"", {Box(100, 0, 200, 100)}}});
    // The box has 10 by 6 cells, and the border at x = 100 leaves 5 columns on either side, so
    // 2000 splits into 1000 and 1000.
    MakeData({{"\"D\"\t2000\t\"\"", {Box(50, 20, 150, 80)}}});
    ASSERT_EQ(Run(0, 0, 200, 100), 0u);
    const std::vector<double> got = Received();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_NEAR(got[0], 1000, 1e-2);
    EXPECT_NEAR(got[1], 1000, 1e-2);
}

TEST_F(PolygonOverlay, OnlyTheShareInsideTheWorkingExtentIsApportioned) {
    MakeUpdate({{"\"U1\"\t0\t\"\"", {Box(0, 0, 100, 100)}}});
    // 60 cells of 10; the extent keeps the 6 columns whose centres lie at or left of 57.
    MakeData({{"\"D\"\t600\t\"\"", {Box(2, 22, 102, 82)}}});
    ASSERT_EQ(Run(0, 0, 57, 100), 0u);
    EXPECT_NEAR(Received()[0], 360, 1e-2);
}

TEST_F(PolygonOverlay, RefusalsBeforeAnyFileIsMade) {
    // Tables in latitude and longitude are refused even though both use the same system.
    MakeUpdate({{"\"U1\"\t0\t\"\"", {Box(0, 0, 1, 1)}}}, censustest::kLatLong);
    MakeData({{"\"D\"\t1\t\"\"", {Box(0, 0, 1, 1)}}}, censustest::kLatLong);
    EXPECT_EQ(Run(0, 0, 1, 1, 0.1), 0x20000188u);
    EXPECT_EQ(win::GetLastError(), 0x20000188u);
    EXPECT_TRUE(TemporaryFiles().empty());

    // Both tables are plane from here on, but in different systems, which has a code of its own.
    MakeUpdate({{"\"U1\"\t0\t\"\"", {Box(0, 0, 100, 100)}}});
    MakeData({{"\"D\"\t1\t\"\"", {Box(0, 0, 100, 100)}}}, censustest::kOtherPlane);
    EXPECT_EQ(Run(0, 0, 100, 100), 0x20000189u);
    EXPECT_TRUE(TemporaryFiles().empty());

    // The data table goes back to the common system, so that the column check is what refuses the
    // call. The tables have three columns: 0 and 4 lie just outside them for the data table, and 5
    // is too high for the update table.
    MakeData({{"\"D\"\t1\t\"\"", {Box(0, 0, 100, 100)}}});
    for (int32_t column : {0, 4})
        EXPECT_EQ(ovPolygonOverlay(update_.c_str(), data_.c_str(), 2, column, 0, 0, 100, 100, 10,
                                   nullptr),
                  0x2000016Eu)
            << column;
    EXPECT_EQ(ovPolygonOverlay(update_.c_str(), data_.c_str(), 5, 2, 0, 0, 100, 100, 10, nullptr),
              0x2000016Eu);
    EXPECT_TRUE(TemporaryFiles().empty());

    EXPECT_EQ(
        ovPolygonOverlay(File("missing.tab").c_str(), data_.c_str(), 2, 2, 0, 0, 1, 1, 1, nullptr),
        0x20000191u | (kTableNotFound << 12));
}

TEST_F(PolygonOverlay, ACancelLeavesTheUpdateTableAndNoTemporaries) {
    MakeUpdate(
        {{"\"U1\"\t5\t\"\"", {Box(0, 0, 100, 100)}}, {"\"U2\"\t6\t\"\"", {Box(200, 0, 300, 100)}}});
    MakeData({{"\"D\"\t1600\t\"\"", {Box(20, 20, 60, 60)}}});
    // Progress compares for equality, so the cancel happens only if the call reports exactly 50.
    cancelAt = 50;
    EXPECT_EQ(Run(0, 0, 300, 100), 0x20000100u);
    // A finished run would have written 1600 and 0 here.
    EXPECT_EQ(Received(), (std::vector<double>{5, 6}));
    EXPECT_TRUE(TemporaryFiles().empty());
}

TEST_F(PolygonOverlay, NoDataRegionInTheExtentIsReported) {
    MakeUpdate({{"\"U1\"\t5\t\"\"", {Box(0, 0, 100, 100)}}});
    // The data region lies wholly outside the extent of 0 to 100, which is an error and not a
    // result of zero, so the update row keeps its 5.
    MakeData({{"\"D\"\t1600\t\"\"", {Box(500, 500, 600, 600)}}});
    EXPECT_EQ(Run(0, 0, 100, 100), 0x2000015Fu);
    EXPECT_EQ(Received(), (std::vector<double>{5}));
}

TEST(LeadingInteger, DigitsAfterBlanksUpToTheFirstOtherCharacter) {
    EXPECT_EQ(census::LeadingInteger("  12 "), 12);
    EXPECT_EQ(census::LeadingInteger("7abc"), 7);
    EXPECT_EQ(census::LeadingInteger("x7"), 0);
    EXPECT_EQ(census::LeadingInteger(""), 0);
    // The number is too large for 32 bits and gives 0, not a wrapped or clamped value.
    EXPECT_EQ(census::LeadingInteger("99999999999"), 0);
}

} // namespace
