// ovKernelSmooth and ovCustomEstimator through their exports on written point files.
#include "field_test_support.h"
#include "ovsmooth/ovsmooth.h"
#include "ovwin/last_error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>

namespace {

using namespace field_test;

// Adds to the scratch folder of FieldTest the writers of input files and the readers of the
// output's metadata that the tests below share.
class SmoothExports : public FieldTest {
protected:
    // A 21 x 21 lattice of points 0 ... 20, values 1 + (x + y) / 10.
    std::string Lattice() {
        // 441 points, with z running from 1 at (0, 0) to 5 at (20, 20).
        std::vector<Point> points;
        for (int y = 0; y <= 20; ++y)
            for (int x = 0; x <= 20; ++x)
                points.push_back({double(x), double(y), 1.0f + (x + y) / 10.0f});
        const std::string path = Path("lattice.pts");
        WritePointFile(path, points);
        return path;
    }
    // The counter gives each call its own file name, so a test can keep several inputs side by
    // side.
    std::string Points(const std::vector<Point> &points, const PointFileFields &f = {}) {
        const std::string path = Path("points" + std::to_string(files_++) + ".pts");
        WritePointFile(path, points, f);
        return path;
    }
    // The keys stay in file order and duplicates are kept, so comparing with a list checks the
    // order and the count as well as the names.
    static std::vector<std::string> Keys(const std::string &tab) {
        std::vector<std::string> keys;
        for (auto &[k, v] : ReadMetadata(tab))
            keys.push_back(k);
        return keys;
    }
    static std::string Value(const std::string &tab, const std::string &key) {
        for (auto &[k, v] : ReadMetadata(tab))
            if (k == key)
                return v;
        return "<none>";
    }
    int files_ = 0;
};

// The points carry z from 1 to 5, yet the expected value holds no z. It is the unit kernel 1 / pi
// divided by the area pi * 10 * 10, so 1 / 986.96 = 0.00101321. The sum is divided by the number
// of contributing points, so nodes at the edge, with fewer points in reach, get the same value as
// those in the middle.
TEST_F(SmoothExports, UnitKernelWithoutValuesIsFlat) {
    const std::string out = Path("unit.tab");
    ASSERT_EQ(ovKernelSmooth(Lattice().c_str(), out.c_str(), 1, 10, 0, 1, 1, 0, kKernelUnit, 0, 0, 0, nullptr), 0u);
    const Grid g = ReadGrid(out);
    EXPECT_NEAR(g.zMin, 1 / (M_PI * 3.1415927 * 100), 1e-8);
    EXPECT_EQ(g.zMin, g.zMax);
    for (float v : g.cells)
        EXPECT_NEAR(v, 0.00101321, 1e-8);
}

TEST_F(SmoothExports, AdaptiveWithVarianceAndBias) {
    const std::string out = Path("x.tab");
    ASSERT_EQ(ovKernelSmooth(Lattice().c_str(), out.c_str(), 1, 4, 0.5, 1, 1, 0,
                             kKernelEpanechnikov, 1, 1, 1, nullptr),
              0u);
    const Grid g = ReadGrid(out);
    // Both start outside the expected range 0 ... 1 and on the wrong side, so a grid of nulls
    // alone leaves 2 and -1 and fails the checks below.
    float lo = 2, hi = -1;
    for (float v : g.cells)
        if (v > -1e37f) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    EXPECT_FLOAT_EQ(lo, 0);
    EXPECT_FLOAT_EQ(hi, 1);
    // The two extra grids are named after the output with a suffix before the extension, and carry
    // just two metadata keys where the main grid has the full list.
    for (const char *side : {"x_Variance.tab", "x_Bias.tab"}) {
        SCOPED_TRACE(side);
        ASSERT_TRUE(fs::exists(Path(side)));
        EXPECT_EQ(Keys(Path(side)), (std::vector<std::string>{"\\Ov\\Grid", "\\IsReadOnly"}));
    }
    // The order matters here, since the vectors are compared element by element.
    const std::vector<std::string> want = {
        "\\Ov\\Grid",
        "\\IsReadOnly",
        "\\Ov\\Creation Method",
        "\\Ov\\Source File",
        "\\Ov\\Z_Column",
        "\\Ov\\Cell Size",
        "\\Ov\\Kernel Smoothing\\Kernel Mode",
        "\\Ov\\Kernel Smoothing\\Kernel Name",
        "\\Ov\\Min. Points",
        "\\Ov\\Search Radius",
        "\\Ov\\Kernel Smoothing\\Adaptive Exponent",
        "\\Ov\\Date",
        "\\Ov\\Created By"};
    EXPECT_EQ(Keys(out), want);
    EXPECT_EQ(Value(out, "\\Ov\\Creation Method"), "Kernel Smoothing (3.0)");
    EXPECT_EQ(Value(out, "\\Ov\\Kernel Smoothing\\Kernel Mode"), "Radius Search");
    EXPECT_EQ(Value(out, "\\Ov\\Kernel Smoothing\\Kernel Name"), "Epanechnikov");
    EXPECT_EQ(Value(out, "\\Ov\\Kernel Smoothing\\Adaptive Exponent"), "0.5");
}

TEST_F(SmoothExports, MedianCountNearestAndMinimum) {
    // Four points round the node (10, 10) at distance 1, the rest far away.
    std::vector<Point> pts = {{9, 10, 1}, {11, 10, 2}, {10, 9, 3}, {10, 11, 4}, {0, 0, 50}, {20, 20, 60}};
    const std::string file = Points(pts);
    const std::string med = Path("med.tab");
    // The radius of 1.5 takes in the values 1, 2, 3 and 4. With an even count the median is the
    // upper of the two middle values, so 3 and not their mean 2.5.
    ASSERT_EQ(ovCustomEstimator(file.c_str(), med.c_str(), 1, 1.5, 1, 1, 0, 5, nullptr), 0u);
    // Values come back through 16-bit codes: one step of the range is 1/65534 of it.
    EXPECT_NEAR(ReadGrid(med).At(10, 10), 3, 60 / 65534.0);
    // ovCustomEstimator shares the name of the method with ovKernelSmooth but writes 2.5 where
    // that one writes 3.0.
    EXPECT_EQ(Value(med, "\\Ov\\Creation Method"), "Kernel Smoothing (2.5)");
    EXPECT_EQ(Value(med, "\\Ov\\Kernel Smoothing\\Kernel Name"), "Median Value");
    EXPECT_EQ(Value(med, "\\Ov\\Min. Points"), "1");

    const std::string three = Path("three.tab");
    std::vector<Point> odd = {{9, 10, 1}, {11, 10, 2}, {10, 9, 3}, {0, 0, 50}, {20, 20, 60}};
    // With an odd count, 1, 2 and 3, the median is the middle value 2.
    ASSERT_EQ(ovCustomEstimator(Points(odd).c_str(), three.c_str(), 1, 1.5, 1, 1, 0, 5, nullptr), 0u);
    EXPECT_NEAR(ReadGrid(three).At(10, 10), 2, 60 / 65534.0);

    // Two points inside the radius with a minimum of 3: null.
    const std::string two = Path("two.tab");
    ASSERT_EQ(ovCustomEstimator(file.c_str(), two.c_str(), 1, 1.2, 1, 3, 0, 0, nullptr), 0u);
    // Node (9, 9) has only (9, 10) and (10, 9) within 1.2, one short of the minimum; node (10, 10)
    // has four points at distance 1.
    const Grid twoGrid = ReadGrid(two);
    EXPECT_TRUE(twoGrid.IsNull(9, 9));
    EXPECT_FALSE(twoGrid.IsNull(10, 10));

    // The N = 1 nearest: every node the value of its nearest point; the count is N.
    std::mt19937 random(9);
    // Each z is the point's own index, so a cell value tells which point was chosen.
    std::vector<Point> scattered;
    for (int i = 0; i < 40; ++i)
        scattered.push_back({std::uniform_real_distribution<double>(0, 30)(random) + 0.123,
                             std::uniform_real_distribution<double>(0, 30)(random) + 0.456, float(i)});
    const std::string file2 = Points(scattered);
    const std::string nearest = Path("nearest.tab"), count = Path("count.tab");
    // Here the fifth argument is 0, which selects by nearest points, and the radius of 0 plays no
    // part. The first call takes one neighbour, the second takes three and writes their count.
    ASSERT_EQ(ovCustomEstimator(file2.c_str(), nearest.c_str(), 1, 0, 0, 1, 1, 0, nullptr), 0u);
    ASSERT_EQ(ovCustomEstimator(file2.c_str(), count.c_str(), 1, 0, 0, 1, 3, 4, nullptr), 0u);
    const Grid g = ReadGrid(nearest), c = ReadGrid(count);
    for (int r = 0; r < g.nrows; ++r) {
        for (int col = 0; col < g.ncols; ++col) {
            // Rows run from the top down, so y falls from ymax as r grows.
            const double x = g.xmin + col * g.cell, y = g.ymax - r * g.cell;
            int best = 0;
            double bestD = 1e300;
            for (int i = 0; i < 40; ++i) {
                // The coordinates are narrowed to float before subtracting, as the selection works
                // on float coordinates; in double, two almost equal distances could rank the other
                // way round.
                const double d = std::hypot(float(scattered[i].x) - float(x), float(scattered[i].y) - float(y));
                if (d < bestD) {
                    bestD = d;
                    best = i;
                }
            }
            // The tolerance of 0.039 leaves room for the rounding to 16-bit codes, yet is far
            // below 1, the gap between two indices.
            ASSERT_NEAR(g.cells[r * g.ncols + col], best, 1e-3 * 39);
            ASSERT_FLOAT_EQ(c.cells[r * c.ncols + col], 3);
        }
    }
    EXPECT_EQ(Value(count, "\\Ov\\Kernel Smoothing\\Kernel Mode"), "Nearest Neighbors");
    // In this mode the metadata gives the number of neighbours under Max. Points.
    EXPECT_EQ(Value(count, "\\Ov\\Max. Points"), "3");

    // A minimum of 0: every selection fails, an all-null grid is written without error.
    const std::string none = Path("none.tab");
    // ovSelectPoints answers -1 for such a minimum; at a node this means a null cell, and the
    // export still returns 0.
    ASSERT_EQ(ovCustomEstimator(file.c_str(), none.c_str(), 1, 5, 1, 0, 0, 0, nullptr), 0u);
    for (float v : ReadGrid(none).cells)
        EXPECT_LE(v, -1e37f);
    // A statistic outside the table: cells 0 and an empty name.
    const std::string odd7 = Path("odd7.tab");
    ASSERT_EQ(ovCustomEstimator(file.c_str(), odd7.c_str(), 1, 1.5, 1, 1, 0, 7, nullptr), 0u);
    const Grid g7 = ReadGrid(odd7);
    // A Grid starts with 0 columns, so this stops on a grid that was not read, and shows the last
    // error, before At looks up a node.
    ASSERT_GT(g7.ncols, 0) << win::GetLastError();
    EXPECT_FLOAT_EQ(g7.At(10, 10), 0);
    EXPECT_EQ(Value(odd7, "\\Ov\\Kernel Smoothing\\Kernel Name"), "");
}

// The points are the corners of a square of one degree, and statistic 4 counts those in reach. One
// degree lies between the two radii, 111132.7 and 111133 m. The wider one reaches (1, 0) and (0,
// 1) besides the point at the node, so 3; the narrower finds that point alone, so 1. The far
// corner, about 157 km away, is out of reach of both.
TEST_F(SmoothExports, EarthPointsMeasureMetresOnTheSphere) {
    PointFileFields f;
    f.coordSys = kLongLatCoordSys;
    const std::vector<Point> pts = {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
    const std::string file = Points(pts, f);
    const std::string wide = Path("wide.tab"), narrow = Path("narrow.tab");
    ASSERT_EQ(ovCustomEstimator(file.c_str(), wide.c_str(), 1, 111133, 1, 1, 0, 4, nullptr), 0u);
    ASSERT_EQ(ovCustomEstimator(file.c_str(), narrow.c_str(), 1, 111132.7, 1, 1, 0, 4, nullptr), 0u);
    EXPECT_FLOAT_EQ(ReadGrid(wide).At(0, 0), 3);
    EXPECT_FLOAT_EQ(ReadGrid(narrow).At(0, 0), 1);
}

// A progress callback that returns 0 cancels the job, which the exports report as 256.
int32_t CancelAtOnce(int32_t) { return 0; }

TEST_F(SmoothExports, RefusalsAndCancel) {
    const std::string file = Lattice();
    struct Case {
        double cell;
        ApiErrorCode code;
    } cases[] = {{0, 0x20000183}, {-1, 0x20000183}, {1e-5, 0x20000183}};
    // A cell of 1e-5 is positive, but over the 20 units of the lattice it would mean about 2
    // million nodes a side; it gets the same code as zero and negative sizes.
    for (const Case &c : cases) {
        const std::string out = Path("bad.tab");
        EXPECT_EQ(ovCustomEstimator(file.c_str(), out.c_str(), c.cell, 3, 1, 1, 0, 0, nullptr), c.code);
        EXPECT_EQ(ovKernelSmooth(file.c_str(), out.c_str(), c.cell, 3, 0, 1, 1, 0, 3, 1, 0, 0, nullptr), c.code);
        // The code returned is also left as the last error, and no grid file may remain after a
        // refusal.
        EXPECT_EQ(win::GetLastError(), c.code);
        EXPECT_FALSE(fs::exists(Path("bad.grd")));
    }
    EXPECT_EQ(ovCustomEstimator(Path("missing.pts").c_str(), Path("m.tab").c_str(), 1, 3, 1, 1, 0, 0, nullptr),
              0x20270103u);
    const std::string cancelled = Path("cancelled.tab");
    // The variance and bias grids are switched on here so that the check below covers their files
    // too: a cancelled job leaves none of its outputs behind.
    EXPECT_EQ(ovKernelSmooth(file.c_str(), cancelled.c_str(), 1, 3, 0.5, 1, 1, 0, 3, 1, 1, 1, &CancelAtOnce), 256u);
    EXPECT_EQ(ovCustomEstimator(file.c_str(), cancelled.c_str(), 1, 3, 1, 1, 0, 0, &CancelAtOnce), 256u);
    for (const char *name : {"cancelled.tab", "cancelled.grd", "cancelled_Variance.tab", "cancelled_Bias.tab"})
        EXPECT_FALSE(fs::exists(Path(name))) << name;
    // An unknown kernel gives blanks and an empty kernel name, never a read past the names.
    const std::string odd = Path("odd.tab");
    ASSERT_EQ(ovKernelSmooth(file.c_str(), odd.c_str(), 1, 3, 0, 1, 1, 0, 9, 1, 0, 0, nullptr), 0u);
    EXPECT_EQ(Value(odd, "\\Ov\\Kernel Smoothing\\Kernel Name"), "");
}

} // namespace
