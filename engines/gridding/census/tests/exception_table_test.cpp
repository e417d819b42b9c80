/*
 * Runs ovPolygonsException on small region tables written to disk and reads back the table of
 * problem polygons it makes. Each polygon of a region, together with its holes, is judged by
 * itself. It is small when its area is below the square of the cell size, and a sliver when its
 * circularity, 4 * pi * area / perimeter squared, is below the tolerance. A polygon with neither
 * mark gets no row. Further tests cover where the name comes from, read-only input, failures and a
 * cancel.
 */
#include "census_test_support.h"
#include "ovcensus/ovcensus.h"

#include "ovwin/last_error.h"
#include "ovwin/message_box.h"

#include <sys/stat.h>

#include <map>

namespace {

using censustest::Box;
using censustest::Field;
using censustest::ReadRow;
using censustest::Row;
namespace fs = std::filesystem;

class PolygonsException : public censustest::CensusTest {
protected:
    void SetUp() override {
        CensusTest::SetUp();
        regions_ = File("regions.tab");
        problems_ = File("regions_problems.tab");
    }
    // Writes the rows as the region table, runs the check with a tolerance of 0.0001 and returns
    // the rows of the exception table. The checks here are EXPECT because the fatal ASSERT macros
    // work only in functions that return void.
    std::vector<ReadRow> Run(const std::vector<Row> &rows, double cell, int32_t nameColumn = 2) {
        EXPECT_TRUE(censustest::MakeTable(regions_, censustest::NameValueColumns(), rows));
        EXPECT_EQ(ovPolygonsException(regions_.c_str(), problems_.c_str(), censustest::kPlane, 2,
                                      nameColumn, cell, 0.0001, nullptr),
                  0u);
        return censustest::ReadTable(problems_);
    }
    std::string regions_, problems_;
};

TEST_F(PolygonsException, TheFourColumns) {
    Run({{"\"a\"\t1\t\"\"", {Box(0, 0, 5, 10)}}}, 10);
    const std::vector<ColumnDescriptor> columns = censustest::ReadColumns(problems_);
    ASSERT_EQ(columns.size(), 4u);
    const struct {
        const char *name;
        int type, width;
    } expected[] = {{"ID", kColumnChar, 32},
                    {"Area", kColumnFloat, 0},
                    {"Sliver", kColumnChar, 1},
                    {"Small", kColumnChar, 1}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_STREQ(columns[i].name, expected[i].name);
        // The comparison macros bind their arguments by reference; the unary plus hands them a
        // promoted copy instead of the member itself.
        EXPECT_EQ(+columns[i].type, expected[i].type);
        EXPECT_EQ(+columns[i].width, expected[i].width);
    }
}

TEST_F(PolygonsException, MarksBySizeAndShape) {
    // The two long boxes use a cell of 1, so their areas of 1000 and 100000 stay above the cell
    // area and only the shape counts. Of their circularities, 0.0031 is above the tolerance of
    // 0.0001 and gives no row, while 0.000031 is below it.
    const struct {
        censustest::RingPoints ring;
        double cell;
        bool row;
        const char *sliver, *small;
    } cases[] = {
        {Box(0, 0, 5, 10), 10, true, "\"\"", "\"1\""},    // area 50 below 100
        {Box(0, 0, 1000, 1), 1, false, "", ""},           // circularity 0.0031
        {Box(0, 0, 100000, 1), 1, true, "\"1\"", "\"\""}, // circularity 0.000031
    };
    for (const auto &c : cases) {
        const std::vector<ReadRow> rows = Run({{"\"part\"\t1\t\"\"", {c.ring}}}, c.cell);
        ASSERT_EQ(rows.size(), c.row ? 1u : 0u) << c.ring[2];
        if (!c.row)
            continue;
        EXPECT_EQ(Field(rows[0].values, 1), "\"part\"");
        EXPECT_EQ(Field(rows[0].values, 3), c.sliver);
        EXPECT_EQ(Field(rows[0].values, 4), c.small);
        ASSERT_EQ(rows[0].rings.size(), 1u);
        EXPECT_EQ(rows[0].rings[0], c.ring);
        EXPECT_EQ(rows[0].pen.width, 1);
        EXPECT_EQ(rows[0].pen.pattern, 2);
        EXPECT_EQ(rows[0].brush.pattern, 1);
        // The ring is a flat list of x, y pairs, so index 2 is the x of the second vertex.
        EXPECT_DOUBLE_EQ(rows[0].labelX, c.ring[2] / 2);
    }
    const std::vector<ReadRow> rows = Run({{"\"part\"\t1\t\"\"", {Box(0, 0, 5, 10)}}}, 10);
    EXPECT_EQ(std::stod(Field(rows[0].values, 2)), 50);
}

TEST_F(PolygonsException, OnlyTheTinyIslandOfARegionIsListedWithItsHoles) {
    // With a cell of 10 the limit is an area of 100. The first island of 10000 passes and the
    // second, 2 * 3 = 6, is listed alone. The holed square counts 25 - 1 = 24 and keeps both
    // rings. The row without a region adds nothing.
    const std::vector<ReadRow> rows =
        Run({{"\"isles\"\t1\t\"\"", {Box(0, 0, 100, 100), Box(200, 200, 202, 203)}},
             {"\"holed\"\t1\t\"\"", {Box(300, 0, 305, 5), Box(301, 1, 302, 2)}},
             {"\"none\"\t1\t\"\"", {}}},
            10);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(std::stod(Field(rows[0].values, 2)), 6);
    EXPECT_EQ(rows[0].rings.size(), 1u);
    EXPECT_EQ(std::stod(Field(rows[1].values, 2)), 24);
    EXPECT_EQ(rows[1].rings.size(), 2u);
}

TEST_F(PolygonsException, TheNameComesFromTheFieldBeforeANameColumnOfThreeOrMore) {
    const std::vector<Row> table = {{"\"first one\"\t1\t\"third word\"", {Box(0, 0, 1, 1)}}};
    // Columns 1 and 2 both lead to field 1, column 3 to field 2 and column 4 to field 3. Only the
    // first word is kept, and the number 1 comes back quoted because ID is a character column.
    const std::map<int32_t, std::string> cases = {
        {1, "\"first\""}, {2, "\"first\""}, {3, "\"1\""}, {4, "\"third\""}};
    for (const auto &[column, id] : cases) {
        const std::vector<ReadRow> rows = Run(table, 10, column);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(Field(rows[0].values, 1), id) << column;
    }
}

TEST_F(PolygonsException, AReadOnlyTableWorksAndKeepsItsPermissions) {
    ASSERT_TRUE(censustest::MakeTable(regions_, censustest::NameValueColumns(),
                                      {{"\"a\"\t1\t\"\"", {Box(0, 0, 5, 10)}}}));
    std::map<std::string, fs::perms> before;
    // All three files lose their write permission before the call. Their modes are compared
    // afterwards, so a call that made them writable and left them so would fail here.
    for (const char *ext : {".tab", ".dat", ".map"}) {
        const std::string path = File(std::string("regions") + ext);
        ASSERT_TRUE(fs::exists(path));
        fs::permissions(path, fs::perms::owner_read | fs::perms::group_read);
        before[path] = fs::status(path).permissions();
    }
    EXPECT_EQ(ovPolygonsException(regions_.c_str(), problems_.c_str(), censustest::kPlane, 2, 2, 10,
                                  0.0001, nullptr),
              0u);
    EXPECT_EQ(censustest::ReadTable(problems_).size(), 1u);
    for (const auto &[path, perms] : before)
        EXPECT_EQ(fs::status(path).permissions(), perms) << path;
}

TEST_F(PolygonsException, TablesThatCannotBeOpenedOrMadeGiveOneResult) {
    // Counts message boxes: a failure has to reach the caller through the result and the last
    // error, without a dialog.
    int boxes = 0;
    win::MessageBoxHook old = win::SetMessageBoxHook(
        [&boxes](void *, const std::string &, const std::string &, unsigned) {
            ++boxes;
            return win::IDOK;
        });
    // The low 12 bits say that a table could not be opened or made, and the table library's own
    // error sits in the bits from 12 up.
    EXPECT_EQ(ovPolygonsException(File("missing.tab").c_str(), problems_.c_str(),
                                  censustest::kPlane, 2, 2, 10, 0.0001, nullptr),
              0x20000191u | (kTableNotFound << 12));
    ASSERT_TRUE(censustest::MakeTable(regions_, censustest::NameValueColumns(),
                                      {{"\"a\"\t1\t\"\"", {Box(0, 0, 5, 10)}}}));
    // The mask drops the table error and the mark, so only the kind of failure is compared for an
    // output folder that does not exist.
    EXPECT_EQ(ovPolygonsException(regions_.c_str(), File("no/folder/x.tab").c_str(),
                                  censustest::kPlane, 2, 2, 10, 0.0001, nullptr) &
                  0xFFF,
              0x191u);
    EXPECT_EQ(win::GetLastError() & 0xFFF, 0x191u);
    EXPECT_EQ(boxes, 0);
    // The hook holds a reference to the local counter, so it must not stay installed after the
    // test returns.
    win::SetMessageBoxHook(old);
}

TEST_F(PolygonsException, ACancelDropsTheExceptionTable) {
    ASSERT_TRUE(censustest::MakeTable(regions_, censustest::NameValueColumns(),
                                      {{"\"a\"\t1\t\"\"", {Box(0, 0, 5, 10)}}}));
    // The callback returns 0 at its first report, which cancels the call.
    EXPECT_EQ(ovPolygonsException(regions_.c_str(), problems_.c_str(), censustest::kPlane, 2, 2, 10,
                                  0.0001, [](int32_t) { return 0; }),
              0x20000100u);
    EXPECT_FALSE(fs::exists(problems_));
}

} // namespace
