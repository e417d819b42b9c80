// Cross sections along polylines and the geodesic sampler over generated grids.
#include "earth_geometry.h"
#include "terrain_fixture.h"

#include "ovwin/last_error.h"

#include <cstdlib>

namespace {

using terratest::kMetres;

class CrossSection : public terratest::TerrainFixture {
protected:
    // Asks for n intervals, which need n + 1 records. The count goes in as intervals and comes
    // back as the number of samples, to which the vector is cut; a failed call returns an empty
    // vector.
    std::vector<XSectionSample> Sample(GridHeader *grid, std::vector<double> vertices, uint32_t n,
                                       ApiErrorCode *rc = nullptr) {
        std::vector<XSectionSample> samples(n + 1);
        int32_t count = static_cast<int32_t>(vertices.size() / 2);
        uint32_t written = n;
        ApiErrorCode r = ovXSection(grid, &count, vertices.data(), &written, samples.data());
        if (rc)
            *rc = r;
        samples.resize(r == 0 ? written : 0);
        return samples;
    }
};

TEST_F(CrossSection, TwoVerticesGiveEveryIntervalsEnds) {
    // z = x on a plane of 1 m cells.
    GridHeader *grid = Terrain("ramp", 201, 3, 1, 0, 2, [](int c, int) { return float(c); });
    ASSERT_NE(grid, nullptr);
    std::vector<XSectionSample> s = Sample(grid, {0, 1, 100, 1}, 4);
    ASSERT_EQ(s.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        // 100 m in 4 intervals puts a sample every 25 m. The unary plus passes a copy of the
        // field, as gtest takes its arguments by reference.
        EXPECT_FLOAT_EQ(+s[i].distance, 25.0f * i);
        EXPECT_NEAR(+s[i].x, 25.0 * i, 1e-4);
        EXPECT_NEAR(+s[i].y, 1, 1e-4);
        EXPECT_NEAR(+s[i].value, 25.0 * i, 0.01);
    }
    // Over a 45 degree ramp the surface is sqrt(2) times longer.
    EXPECT_NEAR(+s[4].trueDistance, 100 * std::sqrt(2.0), 0.05);

    // One interval gives just the two ends of the line.
    std::vector<XSectionSample> ends = Sample(grid, {0, 1, 100, 1}, 1);
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_FLOAT_EQ(+ends[1].distance, 100);
    EXPECT_FLOAT_EQ(+ends[1].x, 100);

    // Many intervals: none lost to rounding.
    EXPECT_EQ(Sample(grid, {0, 1, 100, 1.5}, 40000).size(), 40001u);
}

TEST_F(CrossSection, SamplesRunOnAcrossVertices) {
    GridHeader *grid = Terrain("flat", 11, 11, 1, -1, 9, [](int, int) { return 5.f; });
    ASSERT_NE(grid, nullptr);
    // The path is 3 + 4 = 7 long, so 7 intervals step by 1 and sample 3 falls on the corner (3,
    // 0).
    std::vector<XSectionSample> s = Sample(grid, {0, 0, 3, 0, 3, 4}, 7);
    ASSERT_EQ(s.size(), 8u);
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(+s[i].distance, i, 1e-5) << i;
    EXPECT_NEAR(+s[3].x, 3, 1e-5); // the corner
    EXPECT_NEAR(+s[3].y, 0, 1e-5);
    EXPECT_NEAR(+s[4].x, 3, 1e-5);
    EXPECT_NEAR(+s[4].y, 1, 1e-5);
    EXPECT_NEAR(+s[7].y, 4, 1e-5);

    ApiErrorCode rc = 0;
    // One vertex makes no line: the call fails, and the same code is left as the last error.
    EXPECT_TRUE(Sample(grid, {1, 1}, 4, &rc).empty());
    EXPECT_EQ(rc, 0x20000101u);
    EXPECT_EQ(win::GetLastError(), 0x20000101u);
}

TEST_F(CrossSection, TrueDistancesRestartAfterNullsAndFollowTheUnits) {
    GridHeader *holed = Terrain("holed", 11, 3, 1, 0, 2, [](int c, int) {
        return c == 4 ? terratest::kNullCell : 0.f;
    });
    ASSERT_NE(holed, nullptr);
    std::vector<XSectionSample> s = Sample(holed, {0, 1, 10, 1}, 10);
    ASSERT_EQ(s.size(), 11u);
    EXPECT_FLOAT_EQ(+s[4].value, -1e37f);
    // Samples lie on the columns. The true distance reaches 3 before the null at column 4, is 0
    // there and at column 5, which has no valid sample just before it to measure from, and is 1 at
    // column 6.
    EXPECT_FLOAT_EQ(+s[3].trueDistance, 3);
    EXPECT_FLOAT_EQ(+s[4].trueDistance, 0);
    EXPECT_FLOAT_EQ(+s[5].trueDistance, 0);
    EXPECT_FLOAT_EQ(+s[6].trueDistance, 1);
    // Off the grid.
    std::vector<XSectionSample> off = Sample(holed, {5, 1, 15, 1}, 10);
    EXPECT_FLOAT_EQ(+off.back().value, -1e37f);
    EXPECT_FLOAT_EQ(+off.back().trueDistance, 0);

    // z in feet over metres: each foot of rise counts 0.3048 m.
    GridHeader *feet = Terrain("feet", 11, 3, 1, 0, 2, [](int c, int) { return 10.f * c; },
                               terratest::kPlane, 3);
    std::vector<XSectionSample> f = Sample(feet, {0, 1, 10, 1}, 10);
    ASSERT_EQ(f.size(), 11u);
    // Each step rises 10 ft, or 3.048 m, over 1 m, so its length is hypot(1, 3.048), about 3.21 m,
    // and ten make about 32.1 m.
    EXPECT_NEAR(+f[10].trueDistance, 10 * std::hypot(1.0, 3.048), 0.01);
    // Degrees as z units give no true distances: the field is left as it was.
    GridHeader *degrees = Terrain("deg", 11, 3, 1, 0, 2, [](int c, int) { return float(c); },
                                  terratest::kPlane, 64);
    // The call is made directly, since Sample would start from records of its own; 123 marks a
    // field that was not written.
    std::vector<XSectionSample> d(11);
    for (auto &x : d)
        x.trueDistance = 123;
    int32_t two = 2;
    uint32_t n = 10;
    const double line[4] = {0, 1, 10, 1};
    ASSERT_EQ(ovXSection(degrees, &two, line, &n, d.data()), 0u);
    EXPECT_FLOAT_EQ(+d[5].trueDistance, 123);
}

TEST(BilinearValue, CornersAndEdges) {
    // A 3 x 3 grid from (0, 2), cell 1, values row by row, one null.
    NumericGridInfo info{};
    info.zMin = 0;
    info.zMax = 100;
    GridHeader grid{};
    grid.xmin = 0;
    grid.xmax = 2;
    grid.ymin = 0;
    grid.ymax = 2;
    grid.ncols = 3;
    grid.nrows = 3;
    grid.cellSize = 1;
    grid.numericInfo = &info;
    // Row 0 lies at ymax, so (0.5, 1.5) is the middle of the top left cell: (10 + 20 + 40 + 50) /
    // 4 = 30.
    const float v[9] = {10, 20, 30, 40, 50, 60, 70, 80, -1e37f};
    EXPECT_DOUBLE_EQ(GetBilinearValue(&grid, v, 1, 1), 50);
    EXPECT_DOUBLE_EQ(GetBilinearValue(&grid, v, 0.5, 1.5), 30);
    // The last cell's null corner takes the mean of the other three.
    EXPECT_DOUBLE_EQ(GetBilinearValue(&grid, v, 2, 0), (50 + 60 + 80) / 3.0);
    EXPECT_DOUBLE_EQ(GetBilinearValue(&grid, v, 2, 2), 30);
    EXPECT_DOUBLE_EQ(GetBilinearValue(&grid, v, -1, 1), -1e37);
    EXPECT_DOUBLE_EQ(GetBilinearValue(&grid, v, -0.5, 2), 5); // extrapolated from the first cell
    // A full cell beyond the edge gives the null value, while half a cell, as above, still gives a
    // number.
    EXPECT_DOUBLE_EQ(GetBilinearValue(&grid, v, 1, 3), -1e37);
    EXPECT_DOUBLE_EQ(GetBilinearValue(&grid, v, 3, 1), -1e37);
}

TEST(GeodesicSampling, AlongTheCircleAndRefusals) {
    NumericGridInfo info{};
    info.zMin = 0;
    info.zMax = 100;
    GridHeader grid{};
    grid.xmin = 0;
    grid.ymax = 2;
    grid.ncols = 3;
    grid.nrows = 3;
    grid.cellSize = 1;
    grid.numericInfo = &info;
    const float v[9] = {10, 10, 10, 10, 10, 10, 10, 10, 10};
    float *distances = nullptr, *values = nullptr;
    uint32_t count = 0;
    GetValuesAlongGeodesic(0, 0, 1, 1, 10000, &distances, &values, &count, &grid, v);
    ASSERT_GT(count, 10u);
    ASSERT_NE(distances, nullptr);
    EXPECT_EQ(distances[0], 0);
    EXPECT_NEAR(distances[count - 1], terra::GetGeodesicLength(0, 0, 1, 1, 6367444.6570500005) * 1.0, 1);
    for (uint32_t k = 0; k < count; ++k)
        EXPECT_FLOAT_EQ(values[k], 10);
    // The call allocates both arrays; the caller owns them and releases them with free.
    std::free(distances);
    std::free(values);

    // The ends share their first coordinate, which is refused. The pointers still hold the freed
    // addresses, so the null checks show that the call resets them.
    GetValuesAlongGeodesic(1, 0, 1, 1, 100, &distances, &values, &count, &grid, v);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(distances, nullptr);
    EXPECT_EQ(values, nullptr);
}

} // namespace
