// The triangulation itself: the insertion order along its curve, and the triangles it makes
// where points fall on the edges of earlier triangles.
#include "delaunay.h"
#include "predicates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace facet {
namespace {

// 256 points make one round, so the order is the curve alone: on a full 16 x 16 lattice it
// visits every point once, each step to a lattice neighbour, and ends at a corner beside the one
// it starts from.
TEST(DelaunayTest, InsertionOrderWalksTheLatticeCellByCell) {
    std::vector<XY> points;
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j)
            points.push_back({static_cast<double>(j), static_cast<double>(i)});
    const std::vector<uint32_t> order = InsertionOrder(points);
    ASSERT_EQ(order.size(), points.size());
    std::set<uint32_t> seen(order.begin(), order.end());
    EXPECT_EQ(seen.size(), points.size());
    for (size_t k = 1; k < order.size(); ++k) {
        const XY &a = points[order[k - 1]], &b = points[order[k]];
        ASSERT_EQ(std::abs(a.x - b.x) + std::abs(a.y - b.y), 1.0) << "step " << k;
    }
    const XY &first = points[order.front()], &last = points[order.back()];
    EXPECT_EQ(first.x, 0.0);
    EXPECT_EQ(first.y, 0.0);
    EXPECT_EQ(std::abs(last.x - first.x) + std::abs(last.y - first.y), 15.0);
}

// Points of a lattice, and with `middles` also the midpoints of its rows' and columns' steps
// and of every cell, which fall on edges the earlier points made.
std::vector<XY> Lattice(int columns, int rows, bool middles) {
    std::vector<XY> points;
    const int step = middles ? 1 : 2;
    for (int i = 0; i <= 2 * (rows - 1); i += step)
        for (int j = 0; j <= 2 * (columns - 1); j += step)
            points.push_back({0.5 * j, 0.5 * i});
    return points;
}

struct TriangulationCase {
    std::string name;
    std::vector<XY> points;
    size_t triangles; // 0: not known in advance
};

std::vector<TriangulationCase> Cases() {
    std::vector<TriangulationCase> cases;
    cases.push_back({"lattice", Lattice(23, 17, false), 2u * 22 * 16});
    cases.push_back({"lattice with midpoints", Lattice(23, 17, true), 2u * 44 * 32});
    std::vector<XY> circle = {{0, 0}};
    for (int k = 0; k < 96; ++k)
        circle.push_back({50 * std::cos(k * M_PI / 48), 50 * std::sin(k * M_PI / 48)});
    cases.push_back({"circle and centre", circle, 96});
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> coord(0, 1000);
    std::vector<XY> scattered(700);
    for (XY &p : scattered)
        p = {coord(random), coord(random)};
    cases.push_back({"scattered", scattered, 0});
    return cases;
}

// Every triangle counter-clockwise with no point strictly inside its circle (exact signs), and
// each directed edge in one triangle at most, its reverse in another unless it is on the hull.
// A box whose side is subnormal (its cells per unit overflow) or wider than the doubles reach
// (its side is infinite) still orders its points, as the same points at ordinary sizes are
// ordered. Four points within 1e-322 of the origin go through a build (their orientation
// products underflow, so they may give no triangle).
TEST(DelaunayTest, InsertionOrderOfBoxesAtTheEndsOfTheDoubles) {
    std::vector<XY> plain, tiny, wide;
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j) {
            plain.push_back({static_cast<double>(j), static_cast<double>(i)});
            tiny.push_back({std::ldexp(j, -1060), std::ldexp(i, -1060)});
            wide.push_back({(j - 7.5) * 2.3e307, (i - 7.5) * 2.3e307});
        }
    const std::vector<uint32_t> order = InsertionOrder(plain);
    EXPECT_EQ(InsertionOrder(tiny), order);
    const std::vector<uint32_t> wideOrder = InsertionOrder(wide);
    EXPECT_EQ(std::set<uint32_t>(wideOrder.begin(), wideOrder.end()).size(), wide.size());

    const double d = 1e-322;
    Delaunay delaunay;
    ASSERT_TRUE(delaunay.Build({{0, 0}, {d, 0}, {0, d}, {d, d}}, nullptr, 0));
    EXPECT_LE(delaunay.Result().size(), 2u);
}

TEST(DelaunayTest, PointsOnEdgesStillGiveADelaunayTiling) {
    for (const TriangulationCase &c : Cases()) {
        SCOPED_TRACE(c.name);
        Delaunay delaunay;
        ASSERT_TRUE(delaunay.Build(c.points, nullptr, 0));
        EXPECT_EQ(delaunay.Skipped(), 0u);
        const std::vector<Triangle> &result = delaunay.Result();
        if (c.triangles > 0) {
            EXPECT_EQ(result.size(), c.triangles);
        }
        std::map<std::pair<uint32_t, uint32_t>, int> edges;
        for (const Triangle &t : result) {
            const XY &a = c.points[t.v[0]], &b = c.points[t.v[1]], &d = c.points[t.v[2]];
            ASSERT_EQ(Orient(a.x, a.y, b.x, b.y, d.x, d.y), 1);
            for (const XY &p : c.points)
                ASSERT_LE(InCircle(a.x, a.y, b.x, b.y, d.x, d.y, p.x, p.y), 0);
            for (int e = 0; e < 3; ++e)
                ASSERT_EQ(++edges[std::make_pair(t.v[e], t.v[(e + 1) % 3])], 1);
        }
        // Euler on the closed surface: V - E + F = 2 with the outside as one face.
        size_t undirected = 0;
        for (const auto &[edge, count] : edges)
            if (edge.first < edge.second || !edges.count({edge.second, edge.first}))
                ++undirected;
        EXPECT_EQ(c.points.size() + result.size() + 1, undirected + 2);
    }
}

// The triangles as a set, each turned to start at its least index (keeping its turn).
std::set<std::vector<uint32_t>> TriangleSet(const std::vector<Triangle> &triangles) {
    std::set<std::vector<uint32_t>> set;
    for (const Triangle &t : triangles) {
        const int k = static_cast<int>(std::min_element(t.v, t.v + 3) - t.v);
        set.insert({t.v[k], t.v[(k + 1) % 3], t.v[(k + 2) % 3]});
    }
    return set;
}

// The points of a triangulation moved by x' = (a x + b) / c (rounded), in a shuffled order, with
// `added` new points after them: the points and, for each, the index it had (-1 for a new one).
struct MovedPoints {
    std::vector<XY> points;
    std::vector<int32_t> from;
};

MovedPoints MoveAndAdd(const std::vector<XY> &held, double a, double b, double c,
                       const std::vector<XY> &added, uint64_t seed) {
    MovedPoints moved;
    std::vector<int32_t> order(held.size() + added.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] =
            i < held.size() ? static_cast<int32_t>(i) : -1 - static_cast<int32_t>(i - held.size());
    std::mt19937_64 random(seed);
    std::shuffle(order.begin(), order.end(), random);
    for (const int32_t i : order) {
        if (i >= 0) {
            const XY &p = held[static_cast<size_t>(i)];
            moved.points.push_back({(a * p.x + b) / c, (a * p.y + b) / c});
            moved.from.push_back(i);
        } else {
            const XY &p = added[static_cast<size_t>(-1 - i)];
            moved.points.push_back({(a * p.x + b) / c, (a * p.y + b) / c});
            moved.from.push_back(-1);
        }
    }
    return moved;
}

// Triangulated in place from x, y pairs, the points give Build's triangles in Build's order,
// and the triangulation moves as Build's does; a point at the place of another, or fewer than
// three points, stop it.
TEST(DelaunayTest, PointsTriangulatedInPlaceGiveBuildsTriangles) {
    std::vector<TriangulationCase> cases = Cases();
    std::vector<XY> repeated = cases.back().points;
    repeated.push_back(repeated[345]);
    cases.push_back({"a point repeated", repeated, 0});
    std::vector<XY> signedZero = {{0, 0}, {1, 0}, {0, 1}, {-0.0, 1}};
    cases.push_back({"-0 and 0", signedZero, 0});
    cases.push_back({"two points", {{0, 0}, {1, 0}}, 0});
    for (const TriangulationCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> xy;
        for (const XY &p : c.points) {
            xy.push_back(p.x);
            xy.push_back(p.y);
        }
        Delaunay built, inPlace;
        ASSERT_TRUE(built.Build(c.points, nullptr, 0));
        const bool made = inPlace.Triangulate(xy.data(), c.points.size());
        EXPECT_EQ(made, c.points.size() >= 3 && built.Skipped() == 0);
        if (!made)
            continue;
        std::vector<Triangle> visited;
        inPlace.ForEachTriangle([&visited](uint32_t a, uint32_t b, uint32_t d) {
            visited.push_back(Triangle{{a, b, d}});
        });
        ASSERT_EQ(visited.size(), built.Result().size());
        for (size_t k = 0; k < visited.size(); ++k)
            for (int i = 0; i < 3; ++i)
                ASSERT_EQ(visited[k].v[i], built.Result()[k].v[i]) << k;
        const MovedPoints moved = MoveAndAdd(c.points, 1, 0.25, 1, {}, 12);
        const bool builtMoves = built.Move(moved.points, moved.from);
        EXPECT_EQ(inPlace.Move(moved.points, moved.from), builtMoves);
        EXPECT_EQ(TriangleSet(inPlace.Result()), TriangleSet(built.Result()));
    }
}

std::vector<XY> Scattered(size_t count, double side, uint64_t seed) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> coord(0, side);
    std::vector<XY> points(count);
    for (XY &p : points)
        p = {coord(random), coord(random)};
    return points;
}

// A ring of points around the square 0 .. side, as frame points around data.
std::vector<XY> Ring(int count, double side, double radius) {
    std::vector<XY> points;
    for (int k = 0; k < count; ++k) {
        const double angle = 2 * M_PI * (k + 0.3) / count;
        points.push_back(
            {side / 2 + radius * std::cos(angle), side / 2 + radius * std::sin(angle)});
    }
    return points;
}

struct MoveCase {
    std::string name;
    std::vector<XY> held, added;
    double a, b, c;
};

// Scattered points moved by a rounded scale and shift, new points inside and far outside their
// box: the moved triangulation is the one Build makes of the new points, triangle for triangle.
TEST(DelaunayTest, MovedTriangulationIsTheOneBuiltAfresh) {
    std::vector<MoveCase> cases;
    cases.push_back({"nothing added", Scattered(2000, 1000, 3), {}, 1, 0, 1});
    cases.push_back({"scaled, points inside", Scattered(3000, 1000, 4), Scattered(40, 1000, 5),
                     0.7310000000000001, 3.3, 1.9});
    cases.push_back(
        {"ring far around", Scattered(5000, 1.0, 6), Ring(300, 1.0, 1.4), 1.3, -0.41, 2.7});
    cases.push_back(
        {"ring close around", Scattered(1500, 1.0, 7), Ring(120, 1.0, 0.7072), 1, 1e-9, 1});
    for (const MoveCase &c : cases) {
        SCOPED_TRACE(c.name);
        Delaunay moving;
        ASSERT_TRUE(moving.Build(c.held, nullptr, 0));
        const MovedPoints moved = MoveAndAdd(c.held, c.a, c.b, c.c, c.added, 9);
        ASSERT_TRUE(moving.Move(moved.points, moved.from));
        Delaunay fresh;
        ASSERT_TRUE(fresh.Build(moved.points, nullptr, 0));
        EXPECT_EQ(moving.Result().size(), fresh.Result().size());
        EXPECT_EQ(TriangleSet(moving.Result()), TriangleSet(fresh.Result()));
        // Nothing is left to move a second time.
        EXPECT_FALSE(moving.Move(moved.points, moved.from));
        EXPECT_TRUE(moving.Result().empty());
    }
}

// Cocircular points leave more than one Delaunay triangulation: the move is refused, and so are
// names that do not give every held point exactly once.
TEST(DelaunayTest, MoveRefusesWhatItCannotShowToBeTheFreshTriangulation) {
    struct Refused {
        std::string name;
        std::vector<XY> held;
        MovedPoints moved;
    };
    std::vector<Refused> cases;
    const std::vector<XY> lattice = Lattice(23, 17, false);
    cases.push_back({"lattice", lattice, MoveAndAdd(lattice, 1, 0.5, 1, {}, 1)});
    const std::vector<XY> scattered = Scattered(500, 100, 8);
    // Four new points on one circle, with nothing inside it.
    const std::vector<XY> square = {{200, 200}, {201, 200}, {201, 201}, {200, 201}};
    cases.push_back({"square added", scattered, MoveAndAdd(scattered, 1, 0, 1, square, 2)});
    MovedPoints twice = MoveAndAdd(scattered, 1, 0, 1, {}, 3);
    twice.from[7] = twice.from[8];
    cases.push_back({"a point named twice", scattered, twice});
    MovedPoints missing = MoveAndAdd(scattered, 1, 0, 1, {}, 4);
    missing.from[5] = -1;
    cases.push_back({"a held point not named", scattered, missing});
    MovedPoints beyond = MoveAndAdd(scattered, 1, 0, 1, {}, 5);
    beyond.from[2] = 500;
    cases.push_back({"a name past the held points", scattered, beyond});
    MovedPoints shorter = MoveAndAdd(scattered, 1, 0, 1, {}, 6);
    shorter.from.pop_back();
    cases.push_back({"fewer names than points", scattered, shorter});
    // Each name is sound, but the last 40 held points are gone: fewer points than held.
    MovedPoints fewer = MoveAndAdd(scattered, 1, 0, 1, {}, 7);
    fewer.points.resize(fewer.points.size() - 40);
    fewer.from.resize(fewer.points.size());
    cases.push_back({"fewer points than held", scattered, fewer});
    for (const Refused &c : cases) {
        SCOPED_TRACE(c.name);
        Delaunay delaunay;
        ASSERT_TRUE(delaunay.Build(c.held, nullptr, 0));
        ASSERT_FALSE(delaunay.Result().empty());
        EXPECT_FALSE(delaunay.Move(c.moved.points, c.moved.from));
        EXPECT_TRUE(delaunay.Result().empty());
        // A Build after a refused move starts afresh.
        ASSERT_TRUE(delaunay.Build(c.held, nullptr, 0));
        Delaunay fresh;
        ASSERT_TRUE(fresh.Build(c.held, nullptr, 0));
        EXPECT_EQ(TriangleSet(delaunay.Result()), TriangleSet(fresh.Result()));
    }
    Delaunay unbuilt;
    EXPECT_FALSE(unbuilt.Move(scattered, std::vector<int32_t>(scattered.size(), -1)));
}

} // namespace
} // namespace facet
