// Whole natural-neighbour runs through the export, from a PointFile aggregated by the engine
// to the numeric grid: the nearest-value surface of method 0, a flat data set, and a plane
// that the linear method must give back inside the data.
#include "natural_neighbour_support.h"

#include "natural_neighbour_export.h"
#include "node_interpolation.h"

#include "bvcells/bvcells.h"
#include "bvterra/bvterra.h"

namespace blend_test {
namespace {

// Aggregates generated points with the engine, grids them and compares the nodes read back with
// values worked out independently: the nearest point, a constant, a plane, or a region's inside
// and outside. Seeded makes the points repeatable, and the fixture's Interpolate is the common
// path from points to grid. The thread test makes the two engine calls itself, because it compares
// result codes, progress values and file contents between runs. Tolerances are built on the grid's
// Step, and counts of valued nodes keep an empty grid from passing.
class Seeded {
public:
    explicit Seeded(uint64_t seed) : state_(seed) {}
    double Uniform() { // [0, 1)
        // A linear congruential step in which unsigned overflow supplies the modulus 2^64. Being
        // plain integer arithmetic, it gives the same points wherever the tests run, which the
        // standard library's distributions do not promise.
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        // The shift keeps the upper 53 bits, as many as a double holds exactly. The largest result
        // is (2^53 - 1) / 2^53, so 1 is never reached.
        return double(state_ >> 11) / double(1ull << 53);
    }

private:
    uint64_t state_;
};

// Nodes without a value hold a very large negative number; a threshold is used so that the exact
// bits need not match.
bool IsNull(float v) {
    return v <= -1e37f;
}

using Ring = std::vector<std::pair<double, double>>;

// A host table in the points' system with one row: a region of the given rings.
bool WriteRegionTable(const std::string &path, const std::vector<Ring> &rings) {
    ColumnDescriptor name;
    std::memset(&name, 0, sizeof name);
    std::strcpy(name.name, "Name");
    name.type = kColumnChar;
    name.width = 16;
    CoordStruct cs;
    ovCoordString2CoordStruct(kPlaneCoordSys, &cs);
    const TableHandle table = TableCreate(path.c_str(), &name, 1, &cs, kTableCreateOption);
    if (!table)
        return false;
    // The table object points to the parts and the parts point into these arrays, so both vectors
    // must stay alive and unchanged until the row has been appended.
    std::vector<std::vector<double>> xy;
    for (const Ring &r : rings) {
        xy.emplace_back();
        for (const auto &[x, y] : r)
            xy.back().insert(xy.back().end(), {x, y});
    }
    std::vector<TablePart> parts;
    for (auto &v : xy)
        parts.push_back({static_cast<int32_t>(v.size() / 2), 0, v.data()});
    TableObject o;
    std::memset(&o, 0, sizeof o);
    o.region.kind = kObjectRegion;
    o.region.ringCount = static_cast<int16_t>(parts.size());
    o.region.pen = {1, 0, 2, 0, 0};
    o.region.brush = {2, 0xFF8020, 0xFFFFFF};
    o.region.rings = parts.data();
    int32_t row = 0;
    const bool appended = TableAppendRow(table, "\"lake\"", &o, &row) != 0;
    // The close stands first in the condition, so the table is closed even when the append has
    // failed.
    return TableClose(table) && appended;
}

// The distance from (x, y) to the nearest edge of the closed rings.
double DistanceToRings(const std::vector<Ring> &rings, double x, double y) {
    double best = 1e300;
    for (const Ring &r : rings)
        for (size_t k = 0; k < r.size(); ++k) {
            const auto [ax, ay] = r[k];
            // The index wraps round, so the last vertex is joined to the first and the rings need
            // not repeat it.
            const auto [bx, by] = r[(k + 1) % r.size()];
            const double dx = bx - ax, dy = by - ay;
            // Projects the point on the edge and clamps to its ends. For the edge (0, 0) to (0,
            // 100) and the point (5, 50), t is 0.5 and the distance 5. Neighbouring vertices must
            // differ, or the division is by zero.
            const double t =
                std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
            best = std::min(best, std::hypot(ax + t * dx - x, ay + t * dy - y));
        }
    return best;
}

class NaturalNeighbourGrid : public BlendTest {
protected:
    void SetUp() override {
        BlendTest::SetUp();
        ASSERT_NE(gate_.Handle(), nullptr);
        bag_ = Path("pts.BAG");
        tab_ = Path("nn.tab");
        args_.aggregationFile = bag_.c_str();
        args_.outputGrid = tab_.c_str();
        args_.hullMargin = 5;
        args_.cornerIncrement = 10;
        args_.regionTable = "";
        args_.cellSize = 10;
        args_.solutionMethod = 1;
        args_.skewness = 1;
        args_.slopeWeight = 2;
        args_.slopeExponent = 2;
    }

    // The points aggregated without groups, then gridded; the grid read back.
    Grid Interpolate(const std::vector<Pt> &points) {
        WritePointFile(Path("points.pts"), points);
        ComplexAggregationParams p = Params(0.001);
        p.outputPath = bag_.c_str();
        // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
        // function that returns a grid.
        EXPECT_EQ(ovComplexAggregation(p), 0u);
        const uint32_t result = blend::nn::NaturalNeighbourExport(args_);
        // 256: written, but without ovdesk's catalogue to label it.
        EXPECT_TRUE(result == 0 || result == 256) << std::hex << result;
        EXPECT_EQ(TempFileCount(), 0u);
        return ReadGrid(tab_);
    }

    LoadedGate gate_;
    std::string bag_, tab_;
    // The braces value-initialise the options that SetUp does not name, such as progress and
    // useRegion.
    blend::nn::NaturalNeighbourArgs args_{};
};

TEST_F(NaturalNeighbourGrid, MethodZeroGivesTheNearestPointsValue) {
    Seeded seed(2026);
    std::vector<Pt> points;
    for (int i = 0; i < 200; ++i)
        points.push_back(
            {1000 * seed.Uniform(), 1000 * seed.Uniform(), float(100 * seed.Uniform())});
    args_.solutionMethod = 0;
    const Grid g = Interpolate(points);
    // A square of 1000 at cell size 10 should give about 100 columns.
    ASSERT_GT(g.columns, 90);
    int valued = 0;
    for (int r = 0; r < g.rows; ++r)
        for (int c = 0; c < g.columns; ++c) {
            const float v = g.At(r, c);
            if (IsNull(v))
                continue;
            ++valued;
            const double x = g.X(c), y = g.Y(r);
            double best = 1e300;
            for (const Pt &q : points)
                best = std::min(best, std::hypot(q.x - x, q.y - y));
            // A node may lie equally far from two points, so any point within 1e-6 of the smallest
            // distance may supply the value. This needs a second pass, as the smallest distance
            // must be known first.
            bool matches = false;
            for (const Pt &q : points)
                if (std::hypot(q.x - x, q.y - y) <= best + 1e-9 * 1000)
                    matches = matches || std::fabs(v - q.z) <= g.Step() + 1e-6;
            ASSERT_TRUE(matches) << r << " " << c << ": " << v;
        }
    // The data's hull holds most of the square.
    EXPECT_GT(valued, 8000);
}

TEST_F(NaturalNeighbourGrid, FlatValuesGiveTheValueEverywhere) {
    Seeded seed(7);
    std::vector<Pt> points;
    for (int i = 0; i < 60; ++i)
        points.push_back({500 * seed.Uniform(), 300 * seed.Uniform(), 5});
    const Grid g = Interpolate(points);
    int valued = 0;
    for (float v : g.cells)
        if (!IsNull(v)) {
            // The count makes sure that the check was really applied; a grid of nulls alone would
            // otherwise pass.
            ++valued;
            ASSERT_NEAR(v, 5, g.Step() + 1e-6);
        }
    EXPECT_GT(valued, 500);
}

TEST_F(NaturalNeighbourGrid, MethodOneGivesAPlaneBackInsideTheData) {
    Seeded seed(11);
    std::vector<Pt> points;
    const auto plane = [](double x, double y) { return 0.3 * x + 0.7 * y + 5; };
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j) {
            // Every seventh point stays on its lattice place, which is a grid node.
            const bool exact = (i * 20 + j) % 7 == 0;
            // The other points are shifted by up to 1 on each axis, which avoids a regular lattice
            // with its many equal distances. Of the 400 indices, 58 are multiples of 7.
            const double x = 5.0 * i + (exact ? 0 : 2 * seed.Uniform() - 1);
            const double y = 5.0 * j + (exact ? 0 : 2 * seed.Uniform() - 1);
            points.push_back({x, y, float(plane(x, y))});
        }
    args_.solutionMethod = 1;
    args_.skewness = 1;
    args_.hermitianSmoothing = 0;
    args_.cellSize = 1;
    const Grid g = Interpolate(points);
    ASSERT_GT(g.columns, 95);
    float zmin = 1e30f, zmax = -1e30f;
    for (const Pt &q : points) {
        zmin = std::min(zmin, q.z);
        zmax = std::max(zmax, q.z);
    }
    int inside = 0, onPoints = 0;
    for (int r = 0; r < g.rows; ++r)
        for (int c = 0; c < g.columns; ++c) {
            const double x = g.X(c), y = g.Y(r);
            // Two spacings inside the hull, which holds 1..94 on both axes.
            if (x >= 11 && x <= 84 && y >= 11 && y <= 84) {
                // Whole coordinates from 11 to 84 make 74 nodes on each axis, hence the exact
                // count of 74 * 74 at the end. A null here is a failure, not a node to skip.
                ++inside;
                ASSERT_FALSE(IsNull(g.At(r, c))) << r << " " << c;
                ASSERT_NEAR(g.At(r, c), plane(x, y), g.Step() + 1e-6 * (zmax - zmin))
                    << r << " " << c;
            }
            for (const Pt &q : points)
                if (!IsNull(g.At(r, c)) && std::fabs(q.x - x) < 1e-9 && std::fabs(q.y - y) < 1e-9) {
                    // Counts the places where a data point coincides with a node; there the
                    // point's own value must come back. Nodes at the edge of the hull may be null,
                    // so fewer than 58 are required.
                    ++onPoints;
                    EXPECT_NEAR(g.At(r, c), q.z, g.Step()) << r << " " << c;
                }
        }
    EXPECT_EQ(inside, 74 * 74);
    EXPECT_GE(onPoints, 30); // of the 58 on nodes
}

TEST_F(NaturalNeighbourGrid, ABoundingRegionWithALakeAndAnIslandLimitsTheNodes) {
    // Data over -40..140, the square 0..100 two spacings inside, the lake 30..70 in it and the
    // island 42..58 in the lake.
    Seeded seed(5);
    std::vector<Pt> points;
    for (int i = 0; i < 19; ++i)
        for (int j = 0; j < 19; ++j) {
            const double x = -40 + 10.0 * i + 2 * seed.Uniform() - 1;
            const double y = -40 + 10.0 * j + 2 * seed.Uniform() - 1;
            points.push_back({x, y, float(20 + 0.1 * x - 0.05 * y)});
        }
    // All three rings run in the same direction, so direction gives no hint that the second is a
    // hole and the third is land again.
    const std::vector<Ring> rings = {
        {{0, 0}, {0, 100}, {100, 100}, {100, 0}},
        {{30, 30}, {30, 70}, {70, 70}, {70, 30}},
        {{42, 42}, {42, 58}, {58, 58}, {58, 42}},
    };
    const std::string table = Path("lake.tab");
    ASSERT_TRUE(WriteRegionTable(table, rings));
    args_.useRegion = 1;
    args_.regionTable = table.c_str();
    // The table's only row is the first, hence row 1.
    args_.regionRowId = 1;
    args_.cellSize = 2;
    const Grid g = Interpolate(points);
    ASSERT_GT(g.columns, 50);
    const auto within = [](double v, double lo, double hi) { return v > lo && v < hi; };
    int lake = 0, island = 0, land = 0;
    for (int r = 0; r < g.rows; ++r)
        for (int c = 0; c < g.columns; ++c) {
            const double x = g.X(c), y = g.Y(r);
            // Nodes less than two cells, 4 units, from a ring are left out, so the test does not
            // depend on how the edge itself is treated.
            if (DistanceToRings(rings, x, y) < 2 * g.cell)
                continue;
            const bool null = IsNull(g.At(r, c));
            if (!within(x, 0, 100) || !within(y, 0, 100)) {
                EXPECT_TRUE(null) << "outside " << x << " " << y;
            } else if (within(x, 42, 58) && within(y, 42, 58)) {
                // The island must be tested before the lake, because its square also lies within
                // the lake's 30 to 70.
                ++island;
                EXPECT_FALSE(null) << "island " << x << " " << y;
            } else if (within(x, 30, 70) && within(y, 30, 70)) {
                ++lake;
                EXPECT_TRUE(null) << "lake " << x << " " << y;
            } else {
                ++land;
                EXPECT_FALSE(null) << "land " << x << " " << y;
                EXPECT_NEAR(g.At(r, c), 20 + 0.1 * x - 0.05 * y, 1e-3 + g.Step()) << x << " " << y;
            }
        }
    // The band of 4 units leaves only 8 of the island's 16 across, which is why this minimum is so
    // small.
    EXPECT_GT(island, 10);
    EXPECT_GT(lake, 100);
    EXPECT_GT(land, 1000);
}

std::vector<int32_t> gReports;
// Progress values stay below 100, so 1000 never matches and nothing is cancelled.
int32_t gCancelAt = 1000;
int32_t RecordReport(int32_t value) {
    gReports.push_back(value);
    return value != gCancelAt;
}

// The nodes are worked out point by point on several threads: the grid, its .tab without
// its date, the answer and every progress value are those of one thread.
TEST_F(NaturalNeighbourGrid, EveryThreadCountGivesTheSameGridCodeAndProgress) {
    Seeded seed(31);
    std::vector<Pt> points;
    for (int i = 0; i < 700; ++i) {
        const double x = 800 * seed.Uniform(), y = 600 * seed.Uniform();
        points.push_back({x, y, float(50 * std::sin(x / 90) * std::cos(y / 70) + y / 10)});
    }
    WritePointFile(Path("points.pts"), points);
    args_.cellSize = 4;
    args_.progress = RecordReport;
    const struct {
        const char *what;
        int16_t method;
        int32_t cancelAt;
    } cases[] = {{"linear", 1, 1000}, {"slopes", 2, 1000}, {"nearest", 0, 1000},
                 {"cancelled in the nodes", 1, 60}};
    const char *before = getenv("OVRELLE_THREADS");
    // The text is copied because later setenv calls may invalidate the pointer from getenv.
    // Afterwards the pointer only tells whether the variable was set at all.
    const std::string saved = before ? before : "";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        args_.solutionMethod = c.method;
        std::vector<std::vector<std::string>> outcomes;
        // The empty entry stands for an unset variable, which leaves the number of threads to the
        // engine.
        for (const char *threads : {"1", "2", "3", ""}) {
            if (*threads)
                setenv("OVRELLE_THREADS", threads, 1);
            else
                unsetenv("OVRELLE_THREADS");
            // The input is made afresh for each run, since a run may delete it and the loop
            // removes whatever is left.
            ComplexAggregationParams p = Params(0.001);
            p.outputPath = bag_.c_str();
            ASSERT_EQ(ovComplexAggregation(p), 0u);
            gReports.clear();
            gCancelAt = c.cancelAt;
            const uint32_t result = blend::nn::NaturalNeighbourExport(args_);
            std::vector<std::string> outcome{std::to_string(result)};
            for (int32_t r : gReports)
                outcome.push_back(std::to_string(r));
            std::string tab = fs::exists(tab_) ? ReadFile(tab_) : "(none)";
            // The entry is cut up to its line end because the date differs between runs; the rest
            // of the .tab must agree to the byte.
            const size_t date = tab.find("\"\\Ov\\Date\"");
            if (date != std::string::npos)
                tab.erase(date, tab.find('\n', date) - date);
            outcome.push_back(tab);
            outcome.push_back(fs::exists(Path("nn.grd")) ? ReadFile(Path("nn.grd")) : "(none)");
            outcomes.push_back(outcome);
            // Removing the outputs keeps a cancelled run from being compared with files of the run
            // before it.
            fs::remove(tab_);
            fs::remove(Path("nn.grd"));
            fs::remove(bag_);
            EXPECT_EQ(TempFileCount(), 0u);
        }
        // An outcome is the result code, the reports, the .tab and the grid, so more than 100
        // entries means at least 98 progress reports, even in the cancelled case.
        EXPECT_GT(outcomes[0].size(), 100u);
        if (c.cancelAt < 100)
            EXPECT_EQ(outcomes[0][0], std::to_string(0x28000100u));
        else
            EXPECT_GT(outcomes[0].back().size(), 10000u);
        // The run with one thread is the reference for the others. Comparing with == inside
        // EXPECT_TRUE keeps a mismatch from printing whole grids.
        for (size_t i = 1; i < outcomes.size(); ++i)
            EXPECT_TRUE(outcomes[i] == outcomes[0]) << "run " << i;
    }
    // The variable belongs to the process, so later tests must find it as it was, unset included.
    if (before)
        setenv("OVRELLE_THREADS", saved.c_str(), 1);
    else
        unsetenv("OVRELLE_THREADS");
}

} // namespace
} // namespace blend_test
