// The behaviours the engine is accepted by: refused point files and arguments, rectangular
// interpolation on four corners, the density of one point, and the Huff model's site value,
// site range and cancel.
#include "field_test_support.h"

#include "ovwin/last_error.h"

#include <cmath>
#include <fstream>
#include <iterator>

namespace field_test {
namespace {

using DoneWhen = FieldTest;

// z is x + y at each corner, so a blend that is linear in both directions gives x + y inside the
// square.
const std::vector<Point> kCorners = {{0, 0, 0}, {10, 0, 10}, {0, 10, 10}, {10, 10, 20}};

TEST_F(DoneWhen, PointFileWithoutItsMarkIsRefusedAndLeavesNoGrid) {
    WritePointFile(Path("pts.bin"), kCorners);
    std::string bytes;
    {
        std::ifstream in(Path("pts.bin"), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Changes one byte and keeps the length, so the refusal comes from the mark and not from a
    // short file.
    bytes[4] = '!';
    {
        std::ofstream out(Path("pts.bin"), std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    // Cleared first, so that the check after the call proves that this call set the code.
    win::SetLastError(0);
    EXPECT_EQ(ovInvDistWeighting(Path("pts.bin").c_str(), Path("out.tab").c_str(), 1, 15, 2, 5, 0,
                                 2, 1, 8, 1, nullptr),
              0x20000104u);
    EXPECT_EQ(win::GetLastError(), 0x20000104u);
    EXPECT_FALSE(fs::exists(Path("out.tab")));
    EXPECT_FALSE(fs::exists(Path("out.grd")));
}

TEST_F(DoneWhen, ExponentOfElevenIsRefused) {
    WritePointFile(Path("pts.bin"), kCorners);
    win::SetLastError(0);
    // With 2 in place of 11 the same arguments are accepted for these corners, so the exponent
    // alone causes the refusal.
    EXPECT_EQ(ovInvDistWeighting(Path("pts.bin").c_str(), Path("out.tab").c_str(), 1, 15, 11, 5, 0,
                                 2, 1, 8, 1, nullptr),
              0x20000185u);
    EXPECT_EQ(win::GetLastError(), 0x20000185u);
    EXPECT_FALSE(fs::exists(Path("out.grd")));
}

TEST_F(DoneWhen, RectangularInterpolationBlendsTheFourQuadrants) {
    WritePointFile(Path("corners.bin"), kCorners);
    ASSERT_EQ(ovRectangularInterpolation(Path("corners.bin").c_str(), Path("wide.tab").c_str(), 1,
                                         15, nullptr),
              0u);
    Grid wide = ReadGrid(Path("wide.tab"));
    // One step of the stored z scale, the finest difference the grid can hold; for a range of 0 to
    // 20 it is about 0.0003.
    const double step = (wide.zMax - wide.zMin) / 65534;
    EXPECT_NEAR(wide.At(5, 5), 10.0, step);
    // The corners weigh 0.56, 0.14, 0.24 and 0.06 here, and 0 + 1.4 + 2.4 + 1.2 = 5.
    EXPECT_NEAR(wide.At(2, 3), 5.0, step);
    // A node outside the square has no point in its western quadrants.
    EXPECT_TRUE(wide.IsNull(-1, 5));

    // With a radius of 10 the corner (10, 10) lies beyond node (2, 3).
    ASSERT_EQ(ovRectangularInterpolation(Path("corners.bin").c_str(), Path("near.tab").c_str(), 1,
                                         10, nullptr),
              0u);
    // Node (2, 3) is about 10.63 from (10, 10) and loses that quadrant, while (5, 5) is about 7.07
    // from all four corners and keeps its value.
    Grid nearer = ReadGrid(Path("near.tab"));
    EXPECT_TRUE(nearer.IsNull(2, 3));
    EXPECT_NEAR(nearer.At(5, 5), 10.0, (nearer.zMax - nearer.zMin) / 65534);

    auto meta = ReadMetadata(Path("near.tab"));
    ASSERT_GE(KeyIndex(meta, "\\Ov\\Creation Method"), 0);
    EXPECT_EQ(meta[KeyIndex(meta, "\\Ov\\Creation Method")].second,
              "Rectangular Interpolation (3.0)");
    EXPECT_EQ(meta[KeyIndex(meta, "\\Ov\\Search Radius")].second, "10");
}

TEST_F(DoneWhen, DensityOfOnePointUnderTheQuarticKernel) {
    WritePointFile(Path("one.bin"), {{0, 0, 1}});
    ASSERT_EQ(ovKernelSmoothing(Path("one.bin").c_str(), Path("density.tab").c_str(), 100, 1000, 1,
                                1, 1, 2, 0, nullptr),
              0u);
    Grid g = ReadGrid(Path("density.tab"));
    const double pi = 4 * std::atan(1.0);
    // The peak is 3 * value / (pi * R * R). A radius of 1000 m is 1 km, so for a value of 1 this
    // is 3 / pi, about 0.955 per square kilometre.
    EXPECT_NEAR(g.At(0, 0), 3 / pi, 1e-4);
    // The kernel falls off with distance and reaches nothing at the radius.
    EXPECT_LT(g.At(500, 0), g.At(0, 0));
    // A node exactly at the radius may be null or hold a density of almost zero; both are
    // accepted. The node 100 m further out must be null.
    const float atRadius = g.At(1000, 0);
    EXPECT_TRUE(atRadius <= -1e37f || std::fabs(atRadius) < 1e-4) << atRadius;
    EXPECT_TRUE(g.IsNull(1100, 0));
    EXPECT_EQ(g.zUnits, "Per Sq. Kilometer");
    auto meta = ReadMetadata(Path("density.tab"));
    ASSERT_GE(KeyIndex(meta, "\\Ov\\Creation Method"), 0);
    EXPECT_EQ(meta[KeyIndex(meta, "\\Ov\\Creation Method")].second, "Kernel Smoothing (2.5)");
}

const std::vector<Point> kSites = {{0, 0, 5}, {10, 0, 3}, {4, 8, 4}};

TEST_F(DoneWhen, HuffNodeOnASiteIsCertain) {
    WritePointFile(Path("sites.bin"), kSites);
    ASSERT_EQ(ovHuffModel(Path("sites.bin").c_str(), Path("huff.tab").c_str(), 1, 30, 2, 30, 1, 1,
                          0, nullptr),
              0u);
    Grid g = ReadGrid(Path("huff.tab"));
    EXPECT_DOUBLE_EQ(g.zMin, 0.0);
    EXPECT_DOUBLE_EQ(g.zMax, 1.0);
    // The distance to the site is zero on these nodes, where a plain inverse-distance share would
    // divide by zero; the whole trade goes to that site.
    for (const Point &site : kSites)
        EXPECT_NEAR(g.At(site.x, site.y), 1.0, 1e-6);
    // Between sites the most likely one takes less than all of the trade.
    EXPECT_LT(g.At(5, 2), 1.0f);
    // Three shares that add up to 1 cannot all be below a third, so the largest one is above it
    // unless all are equal.
    EXPECT_GT(g.At(5, 2), 1.0f / 3);
}

TEST_F(DoneWhen, HuffSiteNumbersRunToTheNumberOfPoints) {
    WritePointFile(Path("sites.bin"), kSites);
    win::SetLastError(0);
    // The site number 4 exceeds the three points in the file. Zero asks for the most likely site
    // at each node, and 1 to 3 for the trade area of that one site.
    EXPECT_EQ(ovHuffModel(Path("sites.bin").c_str(), Path("four.tab").c_str(), 1, 30, 2, 30, 1, 1,
                          4, nullptr),
              0x20000185u);
    EXPECT_EQ(win::GetLastError(), 0x20000185u);
    EXPECT_FALSE(fs::exists(Path("four.grd")));
    EXPECT_EQ(ovHuffModel(Path("sites.bin").c_str(), Path("three.tab").c_str(), 1, 30, 2, 30, 1, 1,
                          3, nullptr),
              0u);
    Grid g = ReadGrid(Path("three.tab"));
    // The trade area of the last site: certain on it, a share elsewhere.
    EXPECT_NEAR(g.At(4, 8), 1.0, 1e-6);
    EXPECT_LT(g.At(4, 4), 1.0f);
}

// A progress callback that returns 0 cancels the job; a nonzero result such as 1 lets it go on.
int32_t CancelAtOnce(int32_t) {
    return 0;
}

TEST_F(DoneWhen, HuffCancelLeavesNoTemporaryFile) {
    WritePointFile(Path("sites.bin"), kSites);
    win::SetLastError(0);
    EXPECT_EQ(ovHuffModel(Path("sites.bin").c_str(), Path("cancel.tab").c_str(), 1, 30, 2, 30, 1, 1,
                          0, CancelAtOnce),
              0x28000100u);
    EXPECT_EQ(win::GetLastError(), 0x28000100u);
    // The job ends part way, so both its temporary row file and its grid have to be gone.
    EXPECT_TRUE(TempFiles().empty());
    EXPECT_FALSE(fs::exists(Path("cancel.grd")));
}

} // namespace
} // namespace field_test
