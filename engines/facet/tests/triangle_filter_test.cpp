// The paired triangle judge against the single tests it stands for.
#include "tin_file.h"
#include "triangle_filter.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace facet {
namespace {

WorkingFrame Frame() {
    WorkingFrame f;
    f.minArea = 1e-9;
    f.searchLimit = 4.0;
    f.circumLimit = 100 * f.searchLimit;
    return f;
}

// Triangles of every kind the judge tells apart, counter-clockwise and clockwise: ordinary
// ones, slivers, tiny and flat ones, ones of immense circumcircle, sides at and just over
// the limit.
std::vector<std::array<XY, 3>> Triangles() {
    std::vector<std::array<XY, 3>> t = {
        {{{0, 0}, {1, 0}, {0, 1}}},       {{{0, 0}, {0, 1}, {1, 0}}},
        {{{0, 0}, {1, 0}, {2, 0}}},       // on one line
        {{{0, 0}, {1, 0}, {0.5, 1e-13}}}, // flat
        {{{0, 0}, {1e-5, 0}, {0, 1e-5}}}, // smaller than the minimum area
        {{{0, 0}, {2e-4, 0}, {0, 2e-5}}}, // just over it
        {{{0, 0}, {1, 0}, {0.5, 1e-7}}},  // immense circumcircle
        {{{0, 0}, {3.9, 0}, {0, 0.5}}},   // long, within the search limit
        {{{0, 0}, {4.0, 0}, {0, 0.5}}},   // a side at the search limit
        {{{0, 0}, {1.5, 0}, {0, 1.5}}},   // sides about the file's limit
        {{{0, 0}, {1.25, 0}, {0, 1}}},    {{{-3, -3}, {0.5, -3}, {-3, 0.5}}},
    };
    std::mt19937 random(3);
    std::uniform_real_distribution<double> at(-2, 2), scale(-8, 1);
    for (int i = 0; i < 4000; ++i) {
        const double s = std::pow(10.0, scale(random));
        const XY a{at(random), at(random)};
        t.push_back({{a,
                      {a.x + s * at(random), a.y + s * at(random)},
                      {a.x + s * at(random), a.y + s * at(random)}}});
    }
    return t;
}

TEST(TriangleFilter, PairsGiveTheAnswersOfTheSingleTests) {
    const WorkingFrame f = Frame();
    const std::vector<std::array<XY, 3>> t = Triangles();
    for (double limit : {1.5 * 1.5, 1.25 * 1.25 + 1.0, 16.0}) {
        // Every count, so that each triangle is judged in either lane and alone at the end.
        for (size_t count : {t.size(), t.size() - 1}) {
            std::vector<FaceCorners> faces;
            for (size_t k = 0; k < count; ++k)
                faces.push_back({&t[k][0], &t[k][1], &t[k][2]});
            std::vector<uint8_t> keep(count, 7);
            const size_t acceptable = JudgeTriangles(faces.data(), count, f, limit, keep.data());
            size_t expected = 0, kept = 0;
            for (size_t k = 0; k < count; ++k) {
                const XY &a = t[k][0], &b = t[k][1], &c = t[k][2];
                const bool pass = Acceptable(a, c, b, f);
                expected += pass;
                const bool want = pass && SidesWithin(a, c, b, limit);
                kept += want;
                ASSERT_EQ(keep[k], want ? 1 : 0) << "triangle " << k << ", limit " << limit;
            }
            EXPECT_EQ(acceptable, expected);
            // The table reaches both answers.
            EXPECT_GT(kept, 0u);
            EXPECT_LT(kept, count);
        }
    }
}

} // namespace
} // namespace facet
