// Coincident-point merging through ovSimpleAggregation, to a PointFile and to a host table.
#include "facet_test_support.h"

#include "bvtables32.h"
#include "ovwin/last_error.h"

#include <algorithm>

namespace facet_test {
namespace {

// Each test writes a small point file, lets ovSimpleAggregation merge the points that lie close
// together, and compares what is read back with values worked out by hand. Aggregate does the
// round trip for the point-file cases and leaves the header it read in header_, so a test looks at
// header_ after that call. Tests that care about the name buffer, a bad input file, cancelling or
// the host table call the library themselves. Merged points are expected in the order of each
// group's first member.
class SimpleAggregationTest : public FacetTest {
protected:
    // Aggregates into a new PointFile; the survivors, or empty on failure (code in *code).
    std::vector<Pt> Aggregate(const std::vector<Pt> &in, double distance, int16_t statistic,
                              ApiErrorCode *code = nullptr, ProgressCallback progress = nullptr) {
        WritePointFile(Path("in.pts"), in);
        std::string out = Path("out.pts");
        std::vector<char> name(out.begin(), out.end());
        // The library writes into this buffer when the name is empty, so it gets a writable copy
        // of 260 bytes; the padding zeros also terminate the string.
        name.resize(260, '\0');
        const ApiErrorCode rc = ovSimpleAggregation(Path("in.pts").c_str(), name.data(), distance,
                                                    statistic, 1, progress);
        if (code)
            *code = rc;
        else
            EXPECT_EQ(rc, 0u);
        // A failed call leaves header_ as it was. Without a code pointer the failure is recorded
        // above, and the empty result then trips the caller's size assertion.
        return rc ? std::vector<Pt>{} : ReadPointFile(out, &header_);
    }
    PointFileHeader header_{};
};

TEST_F(SimpleAggregationTest, AveragingFourCloseReadingsGivesOneMeanPoint) {
    // All four lie within 1.0 of the first, so one point is left: x is 0.6 / 4 = 0.15 and the
    // value 10 / 4 = 2.5.
    const std::vector<Pt> in = {{0, 0, 1}, {0.1, 0, 2}, {0.2, 0, 3}, {0.3, 0, 4}};
    const std::vector<Pt> out = Aggregate(in, 1.0, kCoincidentAverage);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_NEAR(out[0].x, 0.15, 1e-9);
    EXPECT_NEAR(out[0].y, 0.0, 1e-9);
    EXPECT_NEAR(out[0].z, 2.5f, 1e-5);
    // The new header describes the merged points and keeps the source's texts.
    EXPECT_EQ(std::memcmp(header_.magic, "DOZE.", 5), 0);
    EXPECT_EQ(static_cast<int32_t>(header_.count), 1);
    EXPECT_NEAR(header_.xmin, 0.15, 1e-9);
    EXPECT_NEAR(header_.xmax, 0.15, 1e-9);
    EXPECT_STREQ(header_.zColumn, "Height");
    EXPECT_STREQ(header_.coordSys, kPlaneCoordSys);
    EXPECT_EQ(header_.zUnitCode, 7);
    const std::string bytes = ReadFile(Path("out.pts"));
    // A file with one point is the 698-byte header, a 20-byte record and an 8-byte double. The
    // double starts at 698 + 20 = 718 and holds the value again.
    ASSERT_EQ(bytes.size(), 698u + 20u + 8u);
    EXPECT_NEAR(At<double>(bytes, 718), 2.5, 1e-5);
}

struct StatisticCase {
    const char *name;
    int16_t statistic;
    std::vector<float> z; // of points at x = 0, 1, 2, ... (all within the window)
    double x, z_;         // the survivor
};

class StatisticTest : public SimpleAggregationTest,
                      public ::testing::WithParamInterface<StatisticCase> {};

// The points stand at x = 0, 1, 2 and so on with y = 10, so a distance of 10 puts them all in the
// first one's window. The point at 500, 500 stays alone and follows as the second result.
TEST_P(StatisticTest, SurvivorAndValue) {
    const StatisticCase &c = GetParam();
    std::vector<Pt> in;
    for (size_t i = 0; i < c.z.size(); ++i)
        in.push_back({static_cast<double>(i), 10.0, c.z[i]});
    // Points far away stay as they are and keep the extents wide.
    in.push_back({500, 500, 99});
    const std::vector<Pt> out = Aggregate(in, 10.0, c.statistic);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_NEAR(out[0].x, c.x, 1e-6);
    EXPECT_NEAR(out[0].y, 10.0, 1e-6);
    EXPECT_NEAR(out[0].z, c.z_, 1e-4);
    EXPECT_NEAR(out[1].x, 500.0, 1e-6);
    EXPECT_FLOAT_EQ(out[1].z, 99.0f);
}

// Minimum, maximum and the odd median keep an actual point: for {5, 2, 2, 7} the first of the two
// equal minima survives, at x = 1. The other cases give x = 1.5, the mean place of 0 to 3, with a
// computed value: the even median is (2 + 3) / 2 = 2.5, the min-max mean (1 + 9) / 2 = 5.
// Statistic 7 behaves as the average, 12 / 4 = 3.
INSTANTIATE_TEST_SUITE_P(Statistics, StatisticTest,
                         ::testing::Values(StatisticCase{"Minimum", 0, {5, 2, 2, 7}, 1, 2},
                                           StatisticCase{"Average", 1, {1, 2, 3, 6}, 1.5, 3},
                                           StatisticCase{"Maximum", 2, {5, 7, 2, 7}, 1, 7},
                                           StatisticCase{"MedianOdd", 3, {3, 1, 2}, 2, 2},
                                           StatisticCase{"MedianEven", 3, {1, 2, 3, 4}, 1.5, 2.5},
                                           StatisticCase{"MinMaxMean", 4, {5, 1, 9, 3}, 1.5, 5},
                                           StatisticCase{"Sum", 5, {1, 2, 3, 4}, 1.5, 10},
                                           StatisticCase{
                                               "UnknownIsAverage", 7, {1, 2, 3, 6}, 1.5, 3}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(SimpleAggregationTest, OnlyTheFirstMembersWindowCounts) {
    // 1 and 2 are each within 0's window but 1.8 apart from each other: still one group.
    const std::vector<Pt> in = {{0, 0, 1}, {0.5, 0.9, 2}, {0.5, -0.9, 3}, {100, 100, 4}};
    // If members had to be close to one another too, the group would split and three points would
    // come back. The sum 1 + 2 + 3 = 6 shows that each member counts once.
    const std::vector<Pt> out = Aggregate(in, 1.0, kCoincidentSum);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_NEAR(out[0].z, 6.0f, 1e-4);
    // A single point is never moved, also by Sum.
    EXPECT_DOUBLE_EQ(out[1].x, 100.0);
    EXPECT_NEAR(out[1].z, 4.0f, 1e-4);
}

TEST_F(SimpleAggregationTest, WindowIsSquareAndStrict) {
    // (0.99, 0.99) is about 1.4 from the origin, so a round window would keep all five points. A
    // test that let a difference of exactly 1 pass would leave three.
    const std::vector<Pt> in = {{0, 0, 1}, {0.99, 0.99, 3}, {50, 0, 5}, {51, 0, 7}, {99, 99, 1}};
    const std::vector<Pt> out = Aggregate(in, 1.0, kCoincidentAverage);
    // (0,0)-(0.99,0.99) merge (corner of the square), (50,0)-(51,0) lie exactly 1 apart: not.
    ASSERT_EQ(out.size(), 4u);
    EXPECT_NEAR(out[0].x, 0.495, 1e-6);
    EXPECT_NEAR(out[1].x, 50.0, 1e-6);
    EXPECT_NEAR(out[2].x, 51.0, 1e-6);
}

TEST_F(SimpleAggregationTest, GroupsAcrossNeighbouringColumns) {
    // Extents 0..2045 make the columns one unit wide; each pair straddles a column border.
    std::vector<Pt> in = {{0, 100, 0}, {2045, 100, 0}};
    // Pair i lies at 10i + 4.999 and 10i + 5.001, 0.002 apart on both axes and so inside the 0.005
    // window. The 200 pairs become 200 points behind the two that set the extents, 202 in all;
    // output k belongs to pair k - 2, whose larger value is k - 1.
    for (int i = 0; i < 200; ++i) {
        in.push_back({i * 10.0 + 5 - 0.001, 0, static_cast<float>(i)});
        in.push_back({i * 10.0 + 5 + 0.001, 0.002, static_cast<float>(i + 1)});
    }
    const std::vector<Pt> out = Aggregate(in, 0.005, kCoincidentMaximum);
    ASSERT_EQ(out.size(), 202u);
    // The survivors are the right-hand partners with the larger value, at their own place.
    for (size_t k = 2; k < out.size(); ++k) {
        EXPECT_NEAR(out[k].x, (k - 2) * 10.0 + 5.001, 1e-6);
        EXPECT_NEAR(out[k].y, 0.002, 1e-6);
        EXPECT_FLOAT_EQ(out[k].z, static_cast<float>(k - 1));
    }
}

TEST_F(SimpleAggregationTest, ALonePairAmongManyScatteredPointsIsFound) {
    // A jittered lattice with no two points within the window, and one partner a little
    // above and beside one of its points: placed in turn across the borders of the quick look
    // for close pairs, which must not let the merge be skipped.
    std::mt19937 random(7);
    // With a spacing of 11 and shifts of up to 2, neighbours stay at least 7 apart on one axis, so
    // only the added partner can merge.
    std::uniform_real_distribution<double> jitter(-2, 2);
    std::vector<Pt> lattice;
    for (int i = 0; i < 30; ++i)
        for (int j = 0; j < 30; ++j)
            lattice.push_back({i * 11.0 + jitter(random), j * 11.0 + jitter(random), 1});
    // The step of 71 gives 13 values of k, from 37 to 889, with each remainder modulo 13 once. So
    // dy takes 13 different heights from 0.5 to about 0.94, all below the window of 1.
    for (size_t k = 37; k < lattice.size(); k += 71) {
        std::vector<Pt> in = lattice;
        const double dy = 0.5 + 0.48 * static_cast<double>(k % 13) / 13.0;
        in.push_back({lattice[k].x + 0.5, lattice[k].y + dy, 2});
        const std::vector<Pt> out = Aggregate(in, 1.0, kCoincidentMaximum);
        ASSERT_EQ(out.size(), lattice.size()) << "partner of point " << k << ", dy " << dy;
        // The maximum is the partner's 2, so finding it once, with no extra point, proves the
        // merge.
        EXPECT_EQ(std::count_if(out.begin(), out.end(), [](const Pt &p) { return p.z == 2; }), 1);
    }
}

TEST_F(SimpleAggregationTest, CoincidentPointsWithoutDistanceAreAnError) {
    const std::vector<Pt> in = {{0, 0, 1}, {5, 5, 2}, {10, 0, 3}, {5, 5, 4}};
    ApiErrorCode code = 0;
    // With distance 0 the second and fourth points, both at (5, 5), are refused and not merged.
    // The code carries the point number from bit 12 upwards: 2 << 12 is 0x2000, so 0x2800211C is
    // expected.
    Aggregate(in, 0.0, kCoincidentAverage, &code);
    // The group is found from its first member, point 2 (1-based).
    EXPECT_EQ(code, 0x2800011Cu | (2u << 12));
    EXPECT_EQ(win::GetLastError(), code);
    EXPECT_FALSE(fs::exists(Path("out.pts")));
}

TEST_F(SimpleAggregationTest, EmptyNameGetsATemporaryFile) {
    WritePointFile(Path("in.pts"), {{0, 0, 1}, {1, 1, 2}, {2, 0, 3}});
    char name[260] = "";
    // Distance 0 is accepted here because no two points share a place. The chosen path comes back
    // in the buffer.
    ASSERT_EQ(ovSimpleAggregation(Path("in.pts").c_str(), name, 0.0, 1, 1, nullptr), 0u);
    EXPECT_EQ(fs::path(name).parent_path(), temp_);
    EXPECT_EQ(fs::path(name).filename().string().rfind("~ov", 0), 0u);
    EXPECT_EQ(ReadPointFile(name).size(), 3u);
}

TEST_F(SimpleAggregationTest, InputFailures) {
    // Five bytes hold the magic but not the 698-byte header; this gives the same code as points
    // cut short.
    WriteFile(Path("short.pts"), "DOZE.");
    std::string wrong(698, '\0');
    std::memcpy(wrong.data(), "DOZE3", 5);
    WriteFile(Path("wrong.pts"), wrong);
    WritePointFile(Path("cut.pts"), {{0, 0, 1}, {1, 1, 2}, {2, 0, 3}});
    std::string cut = ReadFile(Path("cut.pts"));
    // Three points need 3 * 28 = 84 bytes after the header; 30 bytes end inside the second record.
    cut.resize(698 + 30);
    WriteFile(Path("cut.pts"), cut);
    struct Case {
        const char *file;
        ApiErrorCode code;
    } cases[] = {{"missing.pts", 0x20000102},
                 {"short.pts", 0x20000103},
                 {"wrong.pts", 0x20000104},
                 {"cut.pts", 0x20000103}};
    for (const Case &c : cases) {
        char name[260] = "";
        std::strcpy(name, Path("out.pts").c_str());
        EXPECT_EQ(ovSimpleAggregation(Path(c.file).c_str(), name, 1.0, 1, 1, nullptr), c.code)
            << c.file;
        EXPECT_FALSE(fs::exists(Path("out.pts")));
    }
    char name[260] = "";
    std::strcpy(name, Path("out.pts").c_str());
    // A header that counts no points has a code of its own, apart from the damaged files.
    WritePointFile(Path("none.pts"), {});
    EXPECT_EQ(ovSimpleAggregation(Path("none.pts").c_str(), name, 1.0, 1, 1, nullptr), 0x2000011Bu);
    EXPECT_FALSE(fs::exists(Path("out.pts")));
}

// The callback receives only the progress value, so the count lives out here and the test resets
// it before the call.
int32_t calls = 0;
int32_t CancelAtFirst(int32_t) {
    ++calls;
    return 0;
}

TEST_F(SimpleAggregationTest, CancelLeavesNothing) {
    WritePointFile(Path("in.pts"), RandomPoints(50, 100, 3));
    char name[260] = "";
    calls = 0;
    EXPECT_EQ(ovSimpleAggregation(Path("in.pts").c_str(), name, 1.0, 1, 1, CancelAtFirst),
              0x28000100u);
    // Returning 0 asks the library to stop, and it must not ask again after that.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(TempFileCount(), 0u);
}

TEST_F(SimpleAggregationTest, HostTableHoldsTheMergedPoints) {
    // The first two points merge to x = 0.25 with value (1 + 3) / 2 = 2, leaving three rows. The
    // 2.5e6 checks that a large value survives the trip through the row's text.
    WritePointFile(Path("in.pts"), {{0, 0, 1}, {0.5, 0, 3}, {10, 10, 2.5e6f}, {20, 0, 4}},
                   kEarthCoordSys);
    char name[260] = "";
    std::strcpy(name, Path("merged.tab").c_str());
    // The 0 before the callback asks for a host table, where the other tests pass 1 for a point
    // file.
    ASSERT_EQ(
        ovSimpleAggregation(Path("in.pts").c_str(), name, 1.0, kCoincidentAverage, 0, nullptr), 0u);
    const TableHandle table = TableOpen(name, kTableModeRead);
    ASSERT_NE(table, 0);
    int32_t rows = 0, columns = 0;
    TableRowCount(table, &rows);
    TableColumnCount(table, &columns);
    ASSERT_EQ(rows, 3);
    ASSERT_EQ(columns, 1);
    ColumnDescriptor column{};
    TableColumnInfo(table, &column);
    EXPECT_STREQ(column.name, "Aggregated");
    EXPECT_EQ(column.type, kColumnFloat);
    char attributes[kMIAttrStrSize];
    TableObject object{};
    // Rows count from 1, and the attributes arrive as text, hence atof.
    ASSERT_NE(TableReadRow(table, 1, attributes, &object), 0);
    EXPECT_EQ(object.kind, kObjectPoint);
    EXPECT_NEAR(object.point.x, 0.25, 1e-6);
    EXPECT_NEAR(std::atof(attributes), 2.0, 1e-6);
    EXPECT_EQ(object.point.shape, 34);
    EXPECT_EQ(object.point.colour, 0xFF50FFu);
    EXPECT_EQ(object.point.size, 5);
    ASSERT_NE(TableReadRow(table, 2, attributes, &object), 0);
    EXPECT_NEAR(std::atof(attributes), 2.5e6, 1.0);
    TableClose(table);
}

} // namespace
} // namespace facet_test
