// The grid classes built with other field and cell types, as ClassSieve (16-bit z range,
// cells and blank) and Vectorize (f32 frame, steps, z range and blank) build them.
#include <gtest/gtest.h>

#include <cstdint>
#include <type_traits>

#include "ovnumerics/net.h"

// Named, not anonymous: a build's unused constants are part of its description.
namespace test_builds {

// Runs one grid template, NetParm, with build structs that choose the types of its frame, steps,
// cells, z range and blank. Exercise takes a grid through sizing, filling, flipping and the search
// for the z range, while static_asserts pin member types at compile time. The blank has to be set
// before InitHeight, which fills the cells with it.
struct SieveBuild : NetBuildDefaults {
    using Frame = double;
    using ZRange = int16_t;
    using Step = double;
    using Cell = int16_t;
    using Blank = int16_t;
    static constexpr bool kInitSetsBlank = false;
    static constexpr Blank kInitBlank = 0;
    // The search starts from the ends of the 16-bit range in reverse, so the first valid cell
    // replaces both.
    static constexpr ZRange kMinZStart = 32767;
    static constexpr ZRange kMaxZStart = -32768;
};

struct VectorizeBuild : NetBuildDefaults {
    using Frame = float;
    using ZRange = float;
    using Step = float;
    using Cell = float;
    using Blank = float;
    static constexpr bool kInitSetsBlank = false;
    static constexpr Blank kInitBlank = 0;
    static constexpr ZRange kMinZStart = 1e20f;
    static constexpr ZRange kMaxZStart = -1e20f;
};

struct SmoothBuild : NetBuildDefaults {
    using Frame = double;
    using ZRange = double;
    using Step = double;
    using Cell = float;
    using Blank = float;
    static constexpr bool kInitSetsBlank = true;
    static constexpr Blank kInitBlank = -3.4028235e38f;
    static constexpr ZRange kMinZStart = 1e20;
    static constexpr ZRange kMaxZStart = -1e20;
};

} // namespace test_builds

namespace {

using test_builds::SieveBuild;
using test_builds::SmoothBuild;
using test_builds::VectorizeBuild;

template <class Grid> void Exercise(Grid &g, typename Grid::Cell value) {
    g.UpbH(3, 5, 0.5f, 0.5f);
    ASSERT_TRUE(g.InitHeight());
    // 3 columns by 5 rows are 15 cells; at one bit each they need 2 bytes.
    EXPECT_EQ(g.BitAreaSize(), 2);
    g.z[0][1] = value;
    typename Grid::Cell **rows = g.z;
    typename Grid::Cell *first = rows[0];
    g.XReflect();
    // The flip exchanges row pointers: the former row 0 is found as row 4 at the same address.
    EXPECT_EQ(g.z[4], first);
    EXPECT_EQ(g.z[4][1], value);
    g.minZmax();
    // The other cells are blank and skipped, so the one value is both minimum and maximum.
    EXPECT_EQ(g.zmin, value);
    EXPECT_EQ(g.zmax, value);
}

TEST(OtherBuildsTest, SixteenBitCells) {
    NetParm<SieveBuild> g;
    static_assert(std::is_same_v<decltype(g.zmin), int16_t>);
    static_assert(std::is_same_v<decltype(g.z), int16_t **>);
    g.blank = -1;
    Exercise(g, int16_t{1200});
    NetParm<SieveBuild> blankOnly;
    blankOnly.UpbH(2, 2, 1, 1);
    blankOnly.blank = -1;
    ASSERT_TRUE(blankOnly.InitHeight());
    EXPECT_EQ(blankOnly.z[1][1], -1);
    blankOnly.minZmax();
    // With no valid cell the start values remain, which leaves the minimum above the maximum.
    EXPECT_EQ(blankOnly.zmin, 32767);
    EXPECT_EQ(blankOnly.zmax, -32768);
}

TEST(OtherBuildsTest, SinglePrecisionFrame) {
    NetParm<VectorizeBuild> g;
    static_assert(std::is_same_v<decltype(g.xmin), float>);
    static_assert(std::is_same_v<decltype(g.dx), float>);
    g.blank = -99.0f;
    Exercise(g, 2.5f);
    // The frame matches the 0.5 steps, and after the flip the value sits at x 0.5, y 2, a corner
    // of the cell asked for below.
    g.XYminmax(0, 1, 0, 2);
    // Three blank corners take the one valid value.
    EXPECT_FLOAT_EQ(g.BilinInterpolation(0.25f, 2.0f), 2.5f);
}

TEST(OtherBuildsTest, InitSetsTheBlankWhereTheBuildSaysSo) {
    NetParm<SmoothBuild> g;
    EXPECT_EQ(g.blank, -3.4028235e38f);
    static_assert(std::is_same_v<decltype(g.zmax), double>);
    NetParm<VectorizeBuild> plain;
    EXPECT_EQ(plain.blank, 0.0f);
}

} // namespace
