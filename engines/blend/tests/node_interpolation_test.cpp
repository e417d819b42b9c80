// Stage 9 over network files written from an exact triangulation: the rows of a cell, the
// nearest-neighbour surface of method 0, the linear precision of methods 1 and 2, flat values
// under every weighting, the skewness ray and the progress of the stage.
#include "network_fixture.h"
#include "node_interpolation.h"
#include "node_tests_256.h"
#include "ovwin/cpu_features.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <random>
#include <set>
#include <tuple>
#include <utility>

namespace blend_test {
namespace {

using namespace blend::nn;

// A 20 x 20 lattice of spacing 5 map units jittered by up to 1 (point (10, 10) left on its
// node), normalised about (47.5, 47.5) by 50.
constexpr double kCentre = 47.5, kScale = 50;

Point2 Normalised(double x, double y) {
    return {(x - kCentre) / kScale, (y - kCentre) / kScale};
}

double PlaneValue(Point2 p) {
    const double x = p.x * kScale + kCentre, y = p.y * kScale + kCentre;
    return (0.3 * x + 0.7 * y + 5 - 5) / 100;
}

std::vector<NetworkPoint> JitteredLattice(bool flat) {
    std::vector<NetworkPoint> points = FramePoints();
    std::mt19937 random(5);
    std::uniform_real_distribution<double> jitter(-1, 1);
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j) {
            const bool onNode = i == 10 && j == 10;
            const double x = 5 * i + (onNode ? 0 : jitter(random));
            const double y = 5 * j + (onNode ? 0 : jitter(random));
            const Point2 p = Normalised(x, y);
            points.push_back({p, flat ? 0.5f : static_cast<float>(PlaneValue(p))});
        }
    return points;
}

// The lattice of cell 1 map unit from -3 to 98 on both axes.
void MakeLatticeGrid(NetworkRun &run) {
    const Point2 corner = Normalised(-3, 98);
    run.MakeGrid(corner.x, corner.y, 1 / kScale, 102, 102);
}

Point2 NodeAt(const NaturalNeighbourRun &run, int r, int c) {
    return {run.gridX0 + c * run.cellSize, run.gridY1 - r * run.cellSize};
}

// Nodes at least two spacings inside the lattice's hull.
bool Inside(const NaturalNeighbourRun &run, int32_t r, int32_t c) {
    const Point2 p = NodeAt(run, r, c);
    const double x = p.x * kScale + kCentre, y = p.y * kScale + kCentre;
    return x >= 12 && x <= 83 && y >= 12 && y <= 83;
}

TEST(NodeInterpolation, RowsOfACellAndTheEdgeBuffer) {
    NeighbourhoodSet set;
    set.edgeCapacity = 4;
    set.own = {{1, 1}, {1, 0}, {0, 0}, {0, 0}, {0, 1}, {1, 1}}; // with a repeated corner
    ASSERT_EQ(PrepareRegionEdges(&set), kCellTooLong);
    set.edgeCapacity = 5;
    ASSERT_EQ(PrepareRegionEdges(&set), 0u);
    ASSERT_EQ(set.own.front().x, 0);
    EXPECT_EQ(set.own.front().y, 0);
    EXPECT_EQ(std::memcmp(&set.own.front(), &set.own.back(), sizeof(Point2)), 0);
    EXPECT_EQ(set.ownSlopes[0], 1e20); // the repeated corner
    struct Case {
        double y;
        std::vector<double> x;
    } cases[] = {
        {0.5, {0, 1}},
        {1, {0, 1}}, // the top edge lies on the row: its two ends
        {0, {0, 1}}, // the bottom edge likewise
        {1.5, {}},
    };
    for (const Case &k : cases) {
        RowCrossings(&set, k.y);
        EXPECT_EQ(set.crossings, k.x) << k.y;
    }
    // A crossing found second but lying left of the first moves to the front.
    set.own = {{0, 0}, {1, 2}, {2, -1}, {0, 0}};
    ASSERT_EQ(PrepareRegionEdges(&set), 0u);
    RowCrossings(&set, -0.25);
    ASSERT_EQ(set.crossings.size(), 2u);
    EXPECT_LT(set.crossings[0], set.crossings[1]);
}

TEST(NodeInterpolation, TheSkewnessRayLeavesTheCellThroughItsOwnEdge) {
    // The first edge's line meets the ray beyond the cell, within an edge's length of the
    // edge's first corner: it is no exit, and the vertical edge behind it is.
    const std::vector<Point2> cell = {{1.2, -0.3}, {0.9, -1.2}, {-1, -1},
                                      {-1, 1},     {1.2, 0.3},  {1.2, -0.3}};
    double ratio = 0;
    ASSERT_TRUE(SkewnessRayPosition({0, 0}, {0.5, 0}, cell, &ratio));
    EXPECT_NEAR(ratio, 0.5 / 1.2, 1e-15);
    ASSERT_TRUE(SkewnessRayPosition({0, 0}, {0, 0.5}, cell, &ratio));
    EXPECT_GT(ratio, 0.5);
    EXPECT_FALSE(SkewnessRayPosition({0, 0}, {0.5, 0}, {{1, 1}, {1, 1}}, &ratio));
}

TEST(NodeInterpolation, MethodZeroGivesTheNearestPointsValue) {
    std::vector<NetworkPoint> points = FramePoints();
    std::mt19937 random(200);
    std::uniform_real_distribution<double> at(-0.9, 0.9), value(0, 1);
    for (int i = 0; i < 200; ++i)
        points.push_back({{at(random), at(random)}, static_cast<float>(value(random))});
    NetworkRun run(0);
    WriteNetwork(run.get(), points);
    run.MakeGrid(-1, 1, 0.025, 81, 81);
    ASSERT_EQ(InterpolateRegions(run.get(), [](int32_t, int32_t) { return true; }), 0u);
    const std::vector<float> grid = run.Grid();
    for (int r = 0; r < 81; ++r)
        for (int c = 0; c < 81; ++c) {
            const float v = grid[size_t(r) * 81 + size_t(c)];
            if (r == 0 || c == 0) {
                EXPECT_EQ(v, NullValue()) << r << " " << c;
                continue;
            }
            const Point2 node = NodeAt(*run.get(), r, c);
            double nearest = 1e300;
            for (size_t i = 8; i < points.size(); ++i)
                nearest =
                    std::min(nearest, std::hypot(points[i].p.x - node.x, points[i].p.y - node.y));
            bool found = false;
            for (size_t i = 8; i < points.size() && !found; ++i)
                found = points[i].value == v &&
                        std::hypot(points[i].p.x - node.x, points[i].p.y - node.y) <=
                            nearest + 1e-9 * 1.8;
            EXPECT_TRUE(found) << "node " << r << " " << c << " holds " << v;
        }
    EXPECT_EQ(run->valueMin,
              std::min_element(points.begin() + 8, points.end(), [](auto &a, auto &b) {
                  return a.value < b.value;
              })->value);

    // The own value enters the range once per row of a cell, inside the mask or not.
    NetworkRun masked(0);
    WriteNetwork(masked.get(), points);
    masked.MakeGrid(-1, 1, 0.025, 81, 81);
    ASSERT_EQ(InterpolateRegions(masked.get(), [](int32_t, int32_t) { return false; }), 0u);
    for (float v : masked.Grid())
        ASSERT_EQ(v, NullValue());
    EXPECT_EQ(masked->valueMin, run->valueMin);
    EXPECT_EQ(masked->valueMax, run->valueMax);

    // A grid smaller than the cells at its edges: a cell's row ends at the last column and
    // never runs on into the next row.
    NetworkRun small(0);
    WriteNetwork(small.get(), points);
    small.MakeGrid(-0.5, 0.5, 0.025, 41, 41);
    ASSERT_EQ(InterpolateRegions(small.get(), [](int32_t, int32_t) { return true; }), 0u);
    const std::vector<float> part = small.Grid();
    EXPECT_EQ(win::FileSize(small->tempGrid.name), 41 * 41 * 4);
    for (int r = 1; r < 41; ++r)
        for (int c = 1; c < 41; ++c) {
            const Point2 node = NodeAt(*small.get(), r, c);
            // The lattice of the first grid holds the same node.
            const size_t same = size_t(r + 20) * 81 + size_t(c + 20);
            ASSERT_NEAR(node.x, NodeAt(*run.get(), r + 20, c + 20).x, 1e-12);
            EXPECT_EQ(part[size_t(r) * 41 + size_t(c)], grid[same]) << r << " " << c;
        }
}

TEST(NodeInterpolation, NodesReachTheFileThroughEveryBlockOfALargeGrid) {
    // More blocks of the temporary grid than stage 9 holds at once: blocks leave and come back
    // while the cells are computed, and every node still ends up in its place.
    std::vector<NetworkPoint> points = FramePoints();
    std::mt19937 random(77);
    std::uniform_real_distribution<double> at(-0.9, 0.9), value(0, 1);
    for (int i = 0; i < 12; ++i)
        points.push_back({{at(random), at(random)}, static_cast<float>(value(random))});
    NetworkRun run(0);
    WriteNetwork(run.get(), points);
    constexpr int n = 1300; // 1.69 million nodes, 104 blocks
    run.MakeGrid(-1, 1, 2.0 / (n - 1), n, n);
    ASSERT_EQ(InterpolateRegions(run.get(), [](int32_t, int32_t) { return true; }), 0u);
    const std::vector<float> grid = run.Grid();
    ASSERT_EQ(grid.size(), size_t(n) * n);
    size_t wrong = 0;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            const float v = grid[size_t(r) * n + size_t(c)];
            if (r == 0 || c == 0) {
                wrong += v != NullValue();
                continue;
            }
            const Point2 node = NodeAt(*run.get(), r, c);
            double d[12], nearest = 1e300;
            for (size_t i = 0; i < 12; ++i) {
                d[i] = std::hypot(points[8 + i].p.x - node.x, points[8 + i].p.y - node.y);
                nearest = std::min(nearest, d[i]);
            }
            bool found = false;
            for (size_t i = 0; i < 12 && !found; ++i)
                found = points[8 + i].value == v && d[i] <= nearest + 1e-9 * 1.8;
            wrong += !found;
        }
    EXPECT_EQ(wrong, 0u);
}

TEST(NodeInterpolation, LinearAndSlopeMethodsReproduceAPlane) {
    for (int16_t method : {1, 2}) {
        const std::vector<NetworkPoint> points = JitteredLattice(false);
        NetworkRun run(method);
        run->skewness = 1;
        WriteNetwork(run.get(), points);
        MakeLatticeGrid(run);
        const NaturalNeighbourRun &r = *run.get();
        ASSERT_EQ(InterpolateRegions(run.get(),
                                     [&](int32_t row, int32_t c) { return Inside(r, row, c); }),
                  0u);
        const std::vector<float> grid = run.Grid();
        size_t checked = 0;
        for (int row = 0; row < 102; ++row)
            for (int c = 0; c < 102; ++c) {
                const float v = grid[size_t(row) * 102 + size_t(c)];
                if (!Inside(r, row, c)) {
                    EXPECT_EQ(v, NullValue());
                    continue;
                }
                ++checked;
                EXPECT_NEAR(v, PlaneValue(NodeAt(r, row, c)), 1e-6)
                    << "method " << method << " node " << row << " " << c;
            }
        EXPECT_EQ(checked, 72u * 72u);
        // The node on point (10, 10), map (50, 50), takes its value as it stands.
        EXPECT_EQ(grid[48 * 102 + 53], points[8 + 10 * 20 + 10].value);
    }
}

TEST(NodeInterpolation, FlatValuesStayFlatUnderEveryWeighting) {
    struct Case {
        int16_t method, hermitian;
        double skewness;
    } cases[] = {{1, 1, 1}, {1, 0, 5}, {1, 1, 0.2}, {2, 1, 3}};
    for (const Case &k : cases) {
        const std::vector<NetworkPoint> points = JitteredLattice(true);
        NetworkRun run(k.method);
        run->hermitian = k.hermitian;
        run->skewness = k.skewness;
        WriteNetwork(run.get(), points);
        MakeLatticeGrid(run);
        const NaturalNeighbourRun &r = *run.get();
        ASSERT_EQ(InterpolateRegions(run.get(),
                                     [&](int32_t row, int32_t c) { return Inside(r, row, c); }),
                  0u);
        const std::vector<float> grid = run.Grid();
        for (int row = 0; row < 102; ++row)
            for (int c = 0; c < 102; ++c)
                if (Inside(r, row, c)) {
                    ASSERT_NEAR(grid[size_t(row) * 102 + size_t(c)], 0.5, 1e-6)
                        << k.method << " " << k.hermitian << " " << k.skewness;
                }
        EXPECT_NEAR(run->valueMin, 0.5, 1e-6);
        EXPECT_NEAR(run->valueMax, 0.5, 1e-6);
    }
}

// The eight- and four-edges-at-a-time tests of the node cells give the portable path's values bit
// for bit, also on a lattice whose points lie four on a circle, where the circle tests run at their
// margin. Widths the processor lacks are left out.
TEST(NodeInterpolation, WideVectorsGiveThePortableValues) {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> at(0, 95);
    const auto wave = [](Point2 p) {
        return static_cast<float>(0.5 + 0.3 * std::sin(7 * p.x) * std::cos(5 * p.y) + 0.1 * p.x);
    };
    std::vector<NetworkPoint> scattered = FramePoints(), lattice = FramePoints();
    for (int i = 0; i < 400; ++i) {
        const Point2 p = Normalised(at(random), at(random));
        scattered.push_back({p, wave(p)});
    }
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j) {
            const Point2 p = Normalised(5 * i, 5 * j);
            lattice.push_back({p, wave(p)});
        }
    struct Case {
        int16_t method, hermitian;
        double skewness;
    } cases[] = {{1, 0, 1}, {1, 1, 2}, {2, 1, 0.5}, {2, 0, 1}};
    for (const std::vector<NetworkPoint> *points : {&scattered, &lattice})
        for (const Case &k : cases) {
            constexpr int kWidths[] = {0, 256, 512};
            std::vector<float> grids[3];
            float ranges[3][2];
            for (int wide = 0; wide < 3; ++wide) {
                if (!UseVectorBits(kWidths[wide]))
                    continue;
                NetworkRun run(k.method);
                run->hermitian = k.hermitian;
                run->skewness = k.skewness;
                WriteNetwork(run.get(), *points);
                MakeLatticeGrid(run);
                const NaturalNeighbourRun &r = *run.get();
                ASSERT_EQ(InterpolateRegions(
                              run.get(), [&](int32_t row, int32_t c) { return Inside(r, row, c); }),
                          0u);
                grids[wide] = run.Grid();
                ranges[wide][0] = run->valueMin;
                ranges[wide][1] = run->valueMax;
            }
            UseWideVectors(true);
            for (int wide = 1; wide < 3; ++wide) {
                if (grids[wide].empty())
                    continue;
                ASSERT_EQ(grids[0].size(), grids[wide].size());
                EXPECT_EQ(std::memcmp(grids[0].data(), grids[wide].data(),
                                      grids[0].size() * sizeof(float)),
                          0)
                    << kWidths[wide] << " " << k.method << " " << k.hermitian << " " << k.skewness;
                EXPECT_EQ(std::memcmp(ranges[0], ranges[wide], sizeof ranges[0]), 0);
            }
            // The surface is no flat one: the comparison has values to compare.
            EXPECT_GT(ranges[0][1] - ranges[0][0], 0.3f);
        }
}

#if defined(__x86_64__)
// The node cell's corners four at a time against CircumcentreOnly one by one, bit for bit,
// over cells of one to nine corners: scattered points, and points that make steep, parallel or
// vanishing chords (each such corner is taken one by one in the four-at-a-time way too).
TEST(NodeInterpolation, CellCornersFourAtATimeAreTheCornersOneByOne) {
    if (!win::HasAvx2())
        GTEST_SKIP() << "no AVX2";
    const Point2 node{0.125, -0.25};
    std::mt19937 random(11);
    std::uniform_real_distribution<double> spread(-1, 1);
    std::vector<NeighbourPoint> points(40);
    for (NeighbourPoint &q : points)
        q.p = {spread(random), spread(random)};
    // Steep chords from the node, collinear triples, a point on the node, coincident points.
    points[0].p = {node.x, 0.5};
    points[1].p = {node.x + 1e-12, -0.75};
    points[2].p = {0.5, 2 * 0.5 - 0.5};
    points[3].p = {0.75, 2 * 0.75 - 0.5};
    points[4].p = node;
    points[5].p = points[6].p = {0.3, 0.3};
    points[7].p = {-0.5, node.y};
    points[8].p = {-0.25, node.y + 1e-15};
    for (size_t m = 1; m <= 9; ++m)
        for (size_t trial = 0; trial < 60; ++trial) {
            std::vector<int32_t> slots(m);
            for (int32_t &s : slots)
                s = static_cast<int32_t>(random() % (trial < 30 ? 9 : points.size()));
            std::vector<Point2> cell(m), expected(m);
            __m128d low = _mm_set1_pd(1e300), high = _mm_set1_pd(-1e300);
            v256::CellCorners(node, points.data(), slots.data(), m, cell.data(), &low, &high);
            double box[2][2] = {{1e300, 1e300}, {-1e300, -1e300}};
            for (size_t k = 0; k < m; ++k) {
                expected[k] = CircumcentreOnly(node, points[size_t(slots[k])].p,
                                               points[size_t(slots[(k + 1) % m])].p);
                box[0][0] = std::min(box[0][0], expected[k].x);
                box[0][1] = std::min(box[0][1], expected[k].y);
                box[1][0] = std::max(box[1][0], expected[k].x);
                box[1][1] = std::max(box[1][1], expected[k].y);
            }
            ASSERT_EQ(std::memcmp(cell.data(), expected.data(), m * sizeof(Point2)), 0)
                << m << " " << trial;
            double got[2][2];
            _mm_storeu_pd(got[0], low);
            _mm_storeu_pd(got[1], high);
            EXPECT_EQ(std::memcmp(got, box, sizeof box), 0) << m << " " << trial;
        }
}
#endif

// The cavity trace with the processor's vectors against the portable one, on the same sets:
// fans around a point taken whole, in part and shuffled (one loop, pieces of loops, two loops),
// with a triangle that repeats a point, and sets whose triangles repeat a directed edge; then
// traced again with more triangles destroyed, onto the boundary the first trace left. The
// boundary, its order, the flag and the code must agree at each step, as must what is left.
TEST(NodeInterpolation, CavityTraceAtOnceIsTheTraceOneByOne) {
    std::mt19937 random(17);
    using Outcome = std::tuple<uint32_t, bool, size_t, std::vector<int32_t>>;
    const auto trace = [](const std::vector<std::array<int32_t, 3>> &triangles,
                          const std::vector<size_t> &destroyed, size_t firstPass, int bits) {
        NeighbourhoodSet set;
        for (const auto &t : triangles) {
            NeighbourTriangle n;
            std::copy(t.begin(), t.end(), n.ids);
            set.triangles.push_back(n);
            for (int e = 0; e < 3; ++e)
                set.heldEdges.Insert(EdgeKey(t[size_t(e)], t[size_t((e + 1) % 3)]));
        }
        set.boundary.reserve(64);
        EXPECT_TRUE(UseVectorBits(bits));
        std::vector<Outcome> outcomes;
        for (size_t upTo : {firstPass, destroyed.size()}) {
            set.destroyed.assign(destroyed.begin(),
                                 destroyed.begin() + static_cast<std::ptrdiff_t>(upTo));
            bool incomplete = false;
            const uint32_t code = TraceCavityBoundary(&set, &incomplete);
            std::vector<int32_t> ends;
            for (const CavityEdge &e : set.boundary)
                ends.insert(ends.end(), {e.from, e.to});
            outcomes.emplace_back(code, incomplete, set.traced, ends);
        }
        UseWideVectors(true);
        return outcomes;
    };
    if (!win::HasAvx2())
        GTEST_SKIP() << "no AVX2";
    size_t loops = 0, pieces = 0;
    for (int round = 0; round < 600; ++round) {
        // A fan of 3 to 9 triangles round point 0 (clockwise, as the network's), and a second
        // fan round point 20 with its own points.
        std::vector<std::array<int32_t, 3>> triangles;
        for (int32_t around : {0, 20}) {
            const int32_t count = 3 + static_cast<int32_t>(random() % 7);
            for (int32_t k = 0; k < count; ++k)
                triangles.push_back({around, around + 1 + (k + 1) % count, around + 1 + k});
        }
        if (round % 7 == 3)
            triangles.push_back({5, 5, 6}); // repeats a point
        if (round % 5 == 1)
            triangles.push_back(triangles[random() % triangles.size()]); // repeats its edges
        std::vector<size_t> destroyed(triangles.size());
        std::iota(destroyed.begin(), destroyed.end(), size_t{0});
        std::shuffle(destroyed.begin(), destroyed.end(), random);
        destroyed.resize(1 + random() % std::min<size_t>(destroyed.size(), 12));
        const size_t firstPass = 1 + random() % destroyed.size();
        const std::vector<Outcome> wide = trace(triangles, destroyed, firstPass, 256);
        EXPECT_EQ(trace(triangles, destroyed, firstPass, 0), wide) << round;
        for (const Outcome &o : wide) {
            const bool whole = std::get<0>(o) == 0 && !std::get<1>(o);
            loops += whole ? 1 : 0;
            pieces += whole ? 0 : 1;
        }
    }
    // Both kinds of outcome were met.
    EXPECT_GT(loops, 50u);
    EXPECT_GT(pieces, 50u);
}

// Widening a node's neighbourhood adds points past the room the set keeps for them, so that
// their array moves; the nodes after it still test their distance from the own point where it
// is (a point held by reference would be read from freed memory). Points without value on a
// square round scattered ones, three lattices.
TEST(NodeInterpolation, NodesAfterAWideningStillFindTheOwnPoint) {
    std::vector<NetworkPoint> points = FramePointsAndRing();
    std::mt19937 random(11);
    std::uniform_real_distribution<double> at(-0.6, 0.6), value(0, 1);
    for (int i = 0; i < 120; ++i)
        points.push_back({{at(random), at(random)}, static_cast<float>(value(random))});
    struct Lattice {
        double x0, ytop, cs;
        uint16_t columns, rows;
    };
    for (const Lattice l : {Lattice{-1, 1, 0.025, 81, 81}, Lattice{-1.2, 1.2, 0.006, 401, 401},
                            Lattice{-1, 1, 0.02, 300, 300}}) {
        NetworkRun run(1);
        WriteNetwork(run.get(), points);
        run.MakeGrid(l.x0, l.ytop, l.cs, l.columns, l.rows);
        EXPECT_EQ(InterpolateRegions(run.get(), [](int32_t, int32_t) { return true; }), 0u)
            << l.columns;
        // The nodes took values of the data, which lie in 0 .. 1.
        EXPECT_GE(run->valueMin, 0.0f) << l.columns;
        EXPECT_LE(run->valueMax, 1.0f) << l.columns;
    }
}

#if defined(__x86_64__)
// The circle test four at a time against its definition, reach = r - margin above the rounded
// distance, for circles whose reach lies within a few steps of the distance, and for reaches
// too small or too large to square, zero, negative or NaN.
TEST(NodeInterpolation, CavityCirclesFourAtATimeAreTheCirclesOneByOne) {
    if (!win::HasAvx2())
        GTEST_SKIP() << "no AVX2";
    constexpr double kMargin = 1e-10;
    const Point2 node{0.3, -0.7};
    std::mt19937 random(23);
    std::uniform_real_distribution<double> spread(-2, 2);
    NeighbourhoodSet set;
    const auto add = [&set](double cx, double cy, double r) {
        set.circleX.push_back(cx);
        set.circleY.push_back(cy);
        set.circleR.push_back(r);
    };
    for (int i = 0; i < 4000; ++i) {
        const double cx = node.x + spread(random) * (i % 3 == 0 ? 1e-6 : 1);
        const double cy = node.y + spread(random);
        const double dx = node.x - cx, dy = node.y - cy;
        double reach = std::sqrt(dx * dx + dy * dy);
        for (int step = static_cast<int>(random() % 9) - 4; step > 0; --step)
            reach = std::nextafter(reach, 1e300);
        for (int step = static_cast<int>(random() % 9) - 4; step < 0; ++step)
            reach = std::nextafter(reach, -1e300);
        add(cx, cy, reach + kMargin);
    }
    for (double r : {1e-151, 1e-149, 1e149, 1e151, 1e300, 0.0, -1.0, kMargin,
                     std::numeric_limits<double>::quiet_NaN()}) {
        add(node.x, node.y, r);
        add(node.x + 1e-160, node.y, r);
        add(std::numeric_limits<double>::quiet_NaN(), node.y, r);
    }
    std::vector<size_t> expected;
    for (size_t k = 0; k < set.circleR.size(); ++k) {
        const double dx = node.x - set.circleX[k], dy = node.y - set.circleY[k];
        const double r = set.circleR[k];
        if (std::fabs(dx) < r && std::fabs(dy) < r && r - kMargin > std::sqrt(dx * dx + dy * dy))
            expected.push_back(k);
    }
    const size_t stopped =
        v256::FindCavityTriangles(&set, node, 0, set.circleR.size(), kMargin);
    EXPECT_EQ(stopped, set.circleR.size() / 4 * 4);
    std::vector<size_t> got = set.destroyed;
    expected.erase(std::remove_if(expected.begin(), expected.end(),
                                  [stopped](size_t k) { return k >= stopped; }),
                   expected.end());
    EXPECT_EQ(got, expected);
    // Both outcomes are met near the edge of the circles.
    EXPECT_GT(expected.size(), 1000u);
    EXPECT_LT(expected.size(), 3000u);

    // Without a margin the reach can be too small or too large to square: a node at the centre
    // of a circle of radius 1e-170 lies inside it, one 1e-160 off does not.
    NeighbourhoodSet extreme;
    // Circles of radius 1e160 and more hold a node 0.9 r off along both axes in their box, not
    // in themselves.
    for (double r : {1e-170, 1e-200, 1e160, 1e200, 1e300})
        for (double off : {0.0, 1e-160, 1e-171, 1e150, 0.9 * r})
            for (int copy = 0; copy < 4; ++copy) {
                extreme.circleX.push_back(node.x + off);
                extreme.circleY.push_back(node.y + (off == 0.9 * r ? off : 0));
                extreme.circleR.push_back(r);
            }
    std::vector<size_t> inside;
    for (size_t k = 0; k < extreme.circleR.size(); ++k) {
        const double dx = node.x - extreme.circleX[k], dy = node.y - extreme.circleY[k];
        const double r = extreme.circleR[k];
        if (std::fabs(dx) < r && std::fabs(dy) < r && r > std::sqrt(dx * dx + dy * dy))
            inside.push_back(k);
    }
    EXPECT_EQ(v256::FindCavityTriangles(&extreme, node, 0, extreme.circleR.size(), 0),
              extreme.circleR.size());
    EXPECT_EQ(extreme.destroyed, inside);
    EXPECT_FALSE(inside.empty());
}
#endif

TEST(NodeInterpolation, EdgeSetHoldsWhatEnteredUntilCleared) {
    EdgeSet set;
    std::mt19937 random(3);
    std::uniform_int_distribution<int32_t> id(0, 5000);
    std::vector<uint64_t> keys;
    for (int round = 0; round < 2; ++round) {
        keys.clear();
        // Enough keys to grow the table several times, with repeats among them.
        for (int i = 0; i < 3000; ++i) {
            keys.push_back(EdgeKey(id(random), id(random)));
            set.Insert(keys.back());
            set.Insert(keys[keys.size() / 2]);
        }
        for (const uint64_t key : keys)
            ASSERT_TRUE(set.Contains(key));
        // The reversed edges were hardly ever entered.
        size_t reversed = 0;
        for (const uint64_t key : keys)
            reversed += set.Contains(key << 32 | key >> 32);
        EXPECT_LT(reversed, 10u);
        EXPECT_TRUE(set.Repeated());
        set.Clear();
        EXPECT_FALSE(set.Repeated());
        for (const uint64_t key : keys)
            ASSERT_FALSE(set.Contains(key));
    }
    EXPECT_FALSE(EdgeSet().Contains(EdgeKey(0, 0)));
    // A repeat is noted whether its key came alone or with two others.
    EdgeSet three;
    three.InsertThree(EdgeKey(1, 2), EdgeKey(2, 3), EdgeKey(3, 1));
    three.Insert(EdgeKey(2, 1));
    EXPECT_FALSE(three.Repeated());
    three.InsertThree(EdgeKey(4, 5), EdgeKey(5, 4), EdgeKey(2, 3));
    EXPECT_TRUE(three.Repeated());
}

// The value of the data point nearest to a node.
float NearestValue(const std::vector<NetworkPoint> &points, Point2 node) {
    size_t best = 8;
    for (size_t i = 8; i < points.size(); ++i)
        if (std::hypot(points[i].p.x - node.x, points[i].p.y - node.y) <
            std::hypot(points[best].p.x - node.x, points[best].p.y - node.y))
            best = i;
    return points[best].value;
}

TEST(NodeInterpolation, SkewnessPullsTowardsOrAwayFromTheOwnPoint) {
    const std::vector<NetworkPoint> points = JitteredLattice(false);
    std::vector<float> grids[3];
    const double skewness[3] = {1, 5, 0.2}; // plain, the own point raised, the others raised
    for (int k = 0; k < 3; ++k) {
        NetworkRun run(1);
        run->skewness = skewness[k];
        WriteNetwork(run.get(), points);
        MakeLatticeGrid(run);
        const NaturalNeighbourRun &r = *run.get();
        ASSERT_EQ(InterpolateRegions(run.get(),
                                     [&](int32_t row, int32_t c) { return Inside(r, row, c); }),
                  0u);
        grids[k] = run.Grid();
    }
    NetworkRun lattice(1);
    MakeLatticeGrid(lattice);
    size_t closer = 0, farther = 0, nodes = 0;
    for (int row = 0; row < 102; ++row)
        for (int c = 0; c < 102; ++c) {
            if (!Inside(*lattice.get(), row, c))
                continue;
            ++nodes;
            const size_t at = size_t(row) * 102 + size_t(c);
            const double own = NearestValue(points, NodeAt(*lattice.get(), row, c));
            const double plain = std::fabs(grids[0][at] - own);
            EXPECT_LE(std::fabs(grids[1][at] - own), plain + 1e-7) << row << " " << c;
            EXPECT_GE(std::fabs(grids[2][at] - own), plain - 1e-7) << row << " " << c;
            closer += std::fabs(grids[1][at] - own) < plain - 1e-6;
            farther += std::fabs(grids[2][at] - own) > plain + 1e-6;
        }
    EXPECT_GT(closer, nodes / 2);
    EXPECT_GT(farther, nodes / 2);
}

TEST(NodeInterpolation, PointsWithoutValueTakeAreaButNoWeight) {
    // A ring of points without value around the data, as the hull's frame points lie: the
    // nodes near the data's edge have them as natural neighbours.
    std::vector<NetworkPoint> points = FramePointsAndRing();
    std::mt19937 random(11);
    std::uniform_real_distribution<double> jitter(-0.02, 0.02);
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j)
            points.push_back(
                {{-0.45 + 0.1 * i + jitter(random), -0.45 + 0.1 * j + jitter(random)}, 0.5f});
    for (int16_t hermitian : {0, 1}) {
        NetworkRun run(1);
        run->hermitian = hermitian;
        run->skewness = 1;
        WriteNetwork(run.get(), points);
        run.MakeGrid(-0.8, 0.8, 0.02, 81, 81);
        const NaturalNeighbourRun &r = *run.get();
        const auto inData = [&](int32_t row, int32_t c) {
            const Point2 p = NodeAt(r, row, c);
            return std::fabs(p.x) <= 0.43 && std::fabs(p.y) <= 0.43;
        };
        ASSERT_EQ(InterpolateRegions(run.get(), inData), 0u);
        const std::vector<float> grid = run.Grid();
        for (int row = 0; row < 81; ++row)
            for (int c = 0; c < 81; ++c) {
                const float v = grid[size_t(row) * 81 + size_t(c)];
                if (inData(row, c)) {
                    ASSERT_NEAR(v, 0.5, 1e-6) << row << " " << c;
                } else {
                    ASSERT_EQ(v, NullValue()) << row << " " << c;
                }
            }
    }
}

// The frame points and 30 data points drawn from seed, values about 0.5.
std::vector<NetworkPoint> ScatteredNetwork(unsigned seed) {
    std::vector<NetworkPoint> points = FramePoints();
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> at(-0.5, 0.5);
    for (int i = 0; i < 30; ++i)
        points.push_back({{at(random), at(random)}, static_cast<float>(0.5 + at(random))});
    return points;
}

TEST(NodeInterpolation, DamagedNetworksAndNodesOutsideTheData) {
    const std::vector<NetworkPoint> points = ScatteredNetwork(3);
    const auto all = [](int32_t, int32_t) { return true; };
    {
        // The first data point lost its list.
        NetworkRun run(1);
        WriteNetwork(run.get(), points);
        run.MakeGrid(-0.6, 0.6, 0.05, 25, 25);
        const NeighbourSpan empty{0, 0};
        ASSERT_EQ(WriteNetworkRecords(*run.get(), kNsFile, 8, 8, 1, &empty), 0u);
        EXPECT_EQ(InterpolateRegions(run.get(), all), kPointWithoutNeighbours);
        EXPECT_EQ(run->result, kPointWithoutNeighbours);
    }
    {
        // A neighbour beyond the network.
        NetworkRun run(1);
        WriteNetwork(run.get(), points);
        run.MakeGrid(-0.6, 0.6, 0.05, 25, 25);
        const int32_t beyond = 1000;
        ASSERT_EQ(WriteNetworkRecords(*run.get(), kInFile, 0, 4, 1, &beyond), 0u);
        EXPECT_EQ(InterpolateRegions(run.get(), all), kNetworkFileRead);
    }
    {
        // Nodes far outside the data have frame points, which have no cells, as natural
        // neighbours: the node fails on every move and its code ends the stage.
        NetworkRun run(1);
        WriteNetwork(run.get(), points);
        run.MakeGrid(-3, 3, 0.5, 13, 13);
        const uint32_t code = InterpolateRegions(run.get(), all);
        EXPECT_TRUE(code == kWideningTooDeep || code == kBadExitEdge || code == kCavityLists)
            << std::hex << code;
        EXPECT_EQ(run->result, code);
    }
}

TEST(NodeInterpolation, RingViewsGiveTheRingsReadAndRefuseADamagedOneEveryTime) {
    const std::vector<NetworkPoint> points = ScatteredNetwork(13);
    NetworkRun run(1);
    WriteNetwork(run.get(), points);
    const NaturalNeighbourRun &r = *run.get();
    // The ring of the last point gets an id beyond the network in its second entry.
    NeighbourSpan damaged;
    ASSERT_EQ(ReadNetworkRecords(r, kNsFile, r.networkPoints - 1, 8, 1, &damaged), 0u);
    ASSERT_GE(damaged.count, 2u);
    const int32_t beyond = static_cast<int32_t>(r.networkPoints);
    ASSERT_EQ(WriteNetworkRecords(r, kInFile, damaged.start + 1, 4, 1, &beyond), 0u);
    NeighbourhoodSet set;
    // Twice over: the second pass meets every ring already looked at.
    for (int pass = 0; pass < 2; ++pass)
        for (uint32_t id = 8; id < r.networkPoints; ++id) {
            NeighbourSpan span;
            std::vector<int32_t> ids;
            std::vector<CentreRecord> centres;
            const uint32_t read = ReadRing(r, id, &span, &ids, &centres);
            RingView view;
            ASSERT_EQ(ViewRing(r, &set, id, &view), read) << pass << " " << id;
            if (id == r.networkPoints - 1) {
                EXPECT_EQ(read, kNetworkFileRead);
                continue;
            }
            ASSERT_EQ(read, 0u);
            ASSERT_EQ(view.count, ids.size());
            for (size_t j = 0; j < ids.size(); ++j) {
                EXPECT_EQ(view.ids[j], ids[j]);
                const CentreRecord c = view.Centre(j);
                EXPECT_EQ(std::memcmp(&c, &centres[j], sizeof c), 0) << id << " " << j;
            }
        }
}

// A data point's neighbourhood as the rings give it, read plainly: the own cell, a triangle per
// fan entry, the neighbours in ring order, then a layer across every open side of those
// triangles, side by side in their order, with the far points added as they come.
struct PlainNeighbourhood {
    std::vector<int32_t> ids;
    std::vector<std::vector<Point2>> cells;
    std::vector<std::array<int32_t, 3>> triangles;
    std::vector<CentreRecord> circles;
    std::set<std::pair<int32_t, int32_t>> edges;
    size_t ownPoints = 0;
};

void ReadPlainRing(const NaturalNeighbourRun &run, int32_t id, std::vector<int32_t> *ids,
                   std::vector<CentreRecord> *centres) {
    NeighbourSpan span;
    ASSERT_EQ(ReadRing(run, static_cast<uint32_t>(id), &span, ids, centres), 0u);
}

void AddPlainPoint(const NaturalNeighbourRun &run, int32_t id, PlainNeighbourhood *n) {
    std::vector<int32_t> ids;
    std::vector<CentreRecord> centres;
    ReadPlainRing(run, id, &ids, &centres);
    n->ids.push_back(id);
    n->cells.emplace_back();
    for (const CentreRecord &c : centres)
        n->cells.back().push_back({c.cx, c.cy});
}

void AddPlainTriangle(int32_t a, int32_t b, int32_t c, const CentreRecord &circle,
                      PlainNeighbourhood *n) {
    std::array<int32_t, 3> t = {a, b, c};
    std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
    n->triangles.push_back(t);
    n->circles.push_back(circle);
    for (int e = 0; e < 3; ++e)
        n->edges.insert({t[e], t[(e + 1) % 3]});
}

PlainNeighbourhood ReadPlainNeighbourhood(const NaturalNeighbourRun &run, int32_t id) {
    PlainNeighbourhood n;
    std::vector<int32_t> ring;
    std::vector<CentreRecord> centres;
    ReadPlainRing(run, id, &ring, &centres);
    AddPlainPoint(run, id, &n);
    for (size_t j = 1; j < ring.size(); ++j)
        AddPlainTriangle(id, ring[j - 1], ring[j], centres[j - 1], &n);
    const auto held = [&n](int32_t q) { return std::count(n.ids.begin(), n.ids.end(), q) != 0; };
    for (size_t j = 0; j + 1 < ring.size(); ++j)
        if (!held(ring[j]))
            AddPlainPoint(run, ring[j], &n);
    n.ownPoints = n.ids.size();
    const size_t own = n.triangles.size();
    for (size_t j = 0; j < own; ++j)
        for (int e = 0; e < 3; ++e) {
            const int32_t from = n.triangles[j][e], to = n.triangles[j][(e + 1) % 3];
            if (n.edges.count({to, from}) != 0)
                continue;
            std::vector<int32_t> around;
            std::vector<CentreRecord> circles;
            ReadPlainRing(run, from, &around, &circles);
            const auto k = around.size() < 2 ? around.end()
                                              : std::find(around.begin() + 1, around.end(), to);
            if (k == around.end())
                continue;
            const size_t at = static_cast<size_t>(k - around.begin());
            AddPlainTriangle(from, around[at - 1], to, circles[at - 1], &n);
            if (!held(around[at - 1]))
                AddPlainPoint(run, around[at - 1], &n);
        }
    return n;
}

TEST(NodeInterpolation, LoadedNeighbourhoodsHoldWhatThePlainReadingOfTheRingsGives) {
    for (const std::vector<NetworkPoint> &points : {JitteredLattice(false), ScatteredNetwork(7)}) {
        NetworkRun run(1);
        WriteNetwork(run.get(), points);
        const NaturalNeighbourRun &r = *run.get();
        NeighbourhoodSet set;
        ASSERT_EQ(AllocNeighbourhood(r, &set), 0u);
        // Twice over, so that the id table and the edge table are reused after every size they
        // grew to.
        for (int pass = 0; pass < 2; ++pass)
            for (uint32_t id = 8; id < r.networkPoints; ++id) {
                SCOPED_TRACE(testing::Message() << "pass " << pass << " point " << id);
                const PlainNeighbourhood plain = ReadPlainNeighbourhood(r, int32_t(id));
                ClearNeighbourhood(&set);
                ASSERT_EQ(LoadOwnRegion(r, &set, id), 0u);
                ASSERT_EQ(LoadPointData(r, &set), 0u);
                EXPECT_EQ(set.layerEnd, plain.ownPoints);
                ASSERT_EQ(LoadOuterLayer(r, &set), 0u);
                ASSERT_EQ(set.points.size(), plain.ids.size());
                EXPECT_EQ(set.loadedData, plain.ids.size());
                for (size_t s = 0; s < plain.ids.size(); ++s) {
                    const NeighbourPoint &q = set.points[s];
                    ASSERT_EQ(q.id, plain.ids[s]) << s;
                    const std::vector<Point2> &cell = plain.cells[s];
                    ASSERT_EQ(q.vertexCount, cell.size()) << s;
                    for (size_t v = 0; v < cell.size(); ++v) {
                        EXPECT_EQ(set.vertices[q.vertexStart + v].x, cell[v].x);
                        EXPECT_EQ(set.vertices[q.vertexStart + v].y, cell[v].y);
                    }
                    EXPECT_EQ(q.closes, cell.size() > 1 && cell.back().x == cell[0].x &&
                                            cell.back().y == cell[0].y);
                    Point2 p;
                    float value;
                    ASSERT_EQ(ReadPoint(r, uint32_t(q.id), &p), 0u);
                    ASSERT_EQ(ReadValue(r, uint32_t(q.id), &value), 0u);
                    EXPECT_EQ(q.p.x, p.x);
                    EXPECT_EQ(q.p.y, p.y);
                    EXPECT_EQ(q.value, value);
                }
                ASSERT_EQ(set.own.size(), plain.cells[0].size());
                for (size_t v = 0; v < set.own.size(); ++v)
                    EXPECT_EQ(std::memcmp(&set.own[v], &plain.cells[0][v], sizeof(Point2)), 0);
                ASSERT_EQ(set.triangles.size(), plain.triangles.size());
                ASSERT_EQ(set.circleR.size(), plain.triangles.size());
                for (size_t t = 0; t < plain.triangles.size(); ++t) {
                    const NeighbourTriangle &held = set.triangles[t];
                    for (int k = 0; k < 3; ++k)
                        EXPECT_EQ(held.ids[k], plain.triangles[t][size_t(k)]) << t;
                    EXPECT_EQ(held.cx, plain.circles[t].cx);
                    EXPECT_EQ(held.cy, plain.circles[t].cy);
                    EXPECT_EQ(held.r, plain.circles[t].r);
                    EXPECT_EQ(set.circleX[t], held.cx);
                    EXPECT_EQ(set.circleY[t], held.cy);
                    EXPECT_EQ(set.circleR[t], held.r);
                }
                // Every side and its reverse answer as the plain edge list does.
                for (const auto &t : plain.triangles)
                    for (int e = 0; e < 3; ++e) {
                        const int32_t a = t[size_t(e)], b = t[size_t((e + 1) % 3)];
                        EXPECT_TRUE(set.heldEdges.Contains(EdgeKey(a, b)));
                        EXPECT_EQ(set.heldEdges.Contains(EdgeKey(b, a)),
                                  plain.edges.count({b, a}) != 0);
                    }
                // Every id of the network has the slot of its first place, or none.
                for (int32_t q = 0; q < int32_t(r.networkPoints); ++q) {
                    const auto at = std::find(plain.ids.begin(), plain.ids.end(), q);
                    EXPECT_EQ(SlotOf(set, q),
                              at == plain.ids.end() ? -1 : int32_t(at - plain.ids.begin()))
                        << q;
                }
            }
    }
}

TEST(NodeInterpolation, ProgressBeforeEveryPointAndCancel) {
    std::vector<NetworkPoint> points = FramePoints();
    std::mt19937 random(7);
    std::uniform_real_distribution<double> at(-0.5, 0.5);
    for (int i = 0; i < 30; ++i)
        points.push_back({{at(random), at(random)}, 0.25f});
    static std::vector<int> calls;
    static size_t cancelAt;
    const auto progress = [](int32_t percent) -> int32_t {
        calls.push_back(percent);
        return calls.size() == cancelAt ? 0 : 1;
    };
    for (size_t cancel : {size_t{0}, size_t{20}}) {
        calls.clear();
        cancelAt = cancel;
        NetworkRun run(0);
        run->progress = progress;
        WriteNetwork(run.get(), points);
        run.MakeGrid(-0.6, 0.6, 0.05, 25, 25);
        const uint32_t result =
            InterpolateRegions(run.get(), [](int32_t, int32_t) { return true; });
        const size_t count = points.size();
        ASSERT_EQ(calls.size(), cancel ? cancel : count);
        for (size_t i = 0; i < calls.size(); ++i)
            EXPECT_EQ(calls[i], int(std::trunc(9.5 + 90.0 * double(i) / double(count))));
        EXPECT_EQ(result, cancel ? kCancelledRun : 0u);
        EXPECT_EQ(run->result, cancel ? kCancelledRun : 0u);
        // The points before the cancel have written their nodes.
        const std::vector<float> grid = run.Grid();
        EXPECT_GT(std::count(grid.begin(), grid.end(), 0.25f), 0);
    }
}

} // namespace
} // namespace blend_test
