// Training regions read from a table and the geometry run on them.
#include "affinity_codes.h"
#include "affinity_test_support.h"
#include "training_regions.h"

namespace affinity_test {
namespace {

using namespace affinity;

// Runs the call and returns the code it raised, or 0 when it finished. Exceptions of another type
// pass through and fail the test.
int32_t Raised(const std::function<void()> &f) {
    try {
        f();
    } catch (const AffinityError &e) {
        return e.code;
    }
    return 0;
}

// Ten units at cell 2 are 5 whole cells, but the lattice includes both ends, which makes 6 × 6 =
// 36 points. Corners and edges count as boundary, 0, and not as inside.
TEST(RegionGeometryTest, TheSquareOfTheEdgeCases) {
    const TrainingRegion square = Square(0, 0, 10, 10);
    Box box;
    int32_t columns = 0, rows = 0;
    EXPECT_EQ(RegionBox(square, 2, &box, &columns, &rows), 0);
    EXPECT_EQ(columns, 5);
    EXPECT_EQ(rows, 5);
    EXPECT_EQ(CountLatticePoints(square, 2), 36);
    EXPECT_EQ(PointInRegion(5, 10, square), 0);
    EXPECT_EQ(PointInRegion(5, 5, square), 1);
    EXPECT_EQ(PointInRegion(15, 5, square), -1);
    EXPECT_EQ(PointInRegion(0, 0, square), 0);
    EXPECT_EQ(PointInRegion(0, 5, square), 0) << "on a vertical edge";
    EXPECT_EQ(PointInRegion(5, -1, square), -1);

    const TrainingRegion narrow = Square(0, 0, 1, 10);
    EXPECT_EQ(RegionBox(narrow, 2, &box, &columns, &rows), 926);
    EXPECT_EQ(Raised([&] { CountLatticePoints(narrow, 2); }), 926);
    // 3 / 2 = 1.5 still holds one whole cell, which is enough; only less than one cell is refused.
    EXPECT_EQ(Raised([&] { CountLatticePoints(Square(0, 0, 3, 10), 2); }), 0) << "1.5 cells";
}

// The line x = 4 also runs along the edge from (4, 4) to (4, 8). The point (4, 2) lies below that
// edge and is inside, while (4, 6) lies on it.
TEST(RegionGeometryTest, AConcaveRegionAndAVertexOnTheLine) {
    // An L: the notch (6, 6) is outside; the vertical line x = 4 passes through vertex (4, 4).
    TrainingRegion l;
    l.xs = {0, 8, 8, 4, 4, 0};
    l.ys = {0, 0, 4, 4, 8, 8};
    EXPECT_EQ(PointInRegion(6, 6, l), -1);
    EXPECT_EQ(PointInRegion(2, 6, l), 1);
    EXPECT_EQ(PointInRegion(6, 2, l), 1);
    EXPECT_EQ(PointInRegion(4, 2, l), 1);
    EXPECT_EQ(PointInRegion(4, 6, l), 0);
}

// The first pair shares only x = 10, so the common box has no width, less than a cell, and counts
// as an overlap. In the second pair the gap of 1 is smaller than a cell, but the boxes do not
// meet. The third has a common box of 5 by 5 with lattice points inside the regions.
TEST(RegionGeometryTest, BoxesThatTouchOverlap) {
    const double c = 2;
    EXPECT_TRUE(RegionsOverlap(Square(0, 0, 10, 10), Square(10, 0, 20, 10), c));
    EXPECT_FALSE(RegionsOverlap(Square(0, 0, 10, 10), Square(11, 0, 20, 10), c));
    EXPECT_TRUE(RegionsOverlap(Square(0, 0, 10, 10), Square(5, 5, 15, 15), c));
}

TEST(RegionGeometryTest, ClassIndexOfAMissingCode) {
    EXPECT_EQ(ClassIndexOf(7, {3, 7}), 1);
    EXPECT_EQ(Raised([] { ClassIndexOf(5, {3, 7}); }), 933);
}

class TrainingTableTest : public AffinityTest {};

// The row with class 0 is dropped although it has a region. The second row of code 4 adds a region
// but no class, so three regions share two classes.
TEST_F(TrainingTableTest, RowsWithARegionAndANonzeroClassInTableOrder) {
    const std::string table = Training("t", {{{0, 0, 10, 10}, 4, 0x112233},
                                             {{20, 0, 30, 10}, 0, 0},
                                             {{40, 0, 50, 10}, 9, 0xAABBCC},
                                             {{60, 0, 70, 10}, 4, 0}});
    const RegionSet set = ReadTrainingRegions(table, 2);
    ASSERT_EQ(set.regions.size(), 3u);
    EXPECT_EQ(set.classes, (std::vector<int32_t>{4, 9}));
    EXPECT_EQ(set.regions[0].code, 4);
    // The brush colour holds red in its highest byte: 0x112233 splits into 0x11, 0x22 and 0x33.
    EXPECT_EQ(set.regions[0].red, 0x11);
    EXPECT_EQ(set.regions[0].green, 0x22);
    EXPECT_EQ(set.regions[0].blue, 0x33);
    EXPECT_EQ(set.regions[1].code, 9);
    EXPECT_EQ(set.regions[0].xs.size(), 4u) << "every point of the ring is a node";
}

// One row is too few and gives 935. The second table has enough rows but a single nonzero code,
// since class 0 does not count as one, and gives 934. A file that does not exist gives 928.
TEST_F(TrainingTableTest, RefusedTables) {
    EXPECT_EQ(Raised([&] { ReadTrainingRegions(Training("one", {{{0, 0, 10, 10}, 1, 0}}), 2); }), 935);
    EXPECT_EQ(Raised([&] {
                  ReadTrainingRegions(Training("same", {{{0, 0, 10, 10}, 1, 0}, {{20, 0, 30, 10}, 1, 0},
                                                        {{40, 0, 50, 10}, 0, 0}}),
                                      2);
              }),
              934);
    EXPECT_EQ(Raised([&] { ReadTrainingRegions(Path("missing.tab"), 2); }), 928);
}

} // namespace
} // namespace affinity_test
