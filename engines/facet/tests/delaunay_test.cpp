// The triangulation itself: the insertion order along its curve, and the triangles it makes
// where points fall on the edges of earlier triangles.
#include "delaunay.h"
#include "predicates.h"

#include <gtest/gtest.h>

#include <cmath>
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

} // namespace
} // namespace facet
