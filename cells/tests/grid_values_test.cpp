// Point values of grids and the conversions between map points and nodes.
#include "test_support.h"

#include <cmath>

namespace cells_test {
namespace {

class ValuesTest : public GridTest {
protected:
    // A 2 x 2 grid over 0..1 x 0..1: upper row a, b; lower row c, d.
    GridHeader *Square(float a, float b, float c, float d, double zMin, double zMax,
                       uint8_t zUnitsCode = 7) {
        GridHeader *grid = CreateNumeric("square.tab", 2, 2, zMin, zMax);
        if (!grid)
            return nullptr;
        // Code 64 makes the values directions, which DirectionsAreInterpolatedTheShortWayRound
        // relies on; the default of 7 gives plain numbers.
        grid->numericInfo->zUnitsCode = zUnitsCode;
        std::strcpy(grid->numericInfo->zUnitsText, "units");
        const float top[2] = {a, b}, bottom[2] = {c, d};
        // Row 0 is the upper edge, y = 1, so a lies at (0, 1) and d at (1, 0).
        EXPECT_EQ(ovWriteGRDRow(grid, 0, 0, 2, top), 0u);
        EXPECT_EQ(ovWriteGRDRow(grid, 1, 0, 2, bottom), 0u);
        return grid;
    }

    // Returns the bare number for a map point and hands the kind back through the pointer. When
    // the kind is null or outside, callers ignore the number.
    double Value(GridHeader *grid, double x, double y, int32_t *kind) {
        double value = -1;
        const char *text = nullptr;
        EXPECT_EQ(ovGetGridValue(x, y, grid, kind, &value, &text), 0u);
        return value;
    }
};

TEST_F(ValuesTest, BilinearAtTheCentreOfFourNodes) {
    GridHeader *grid = Square(10, 20, 30, 40, 10, 40);
    ASSERT_NE(grid, nullptr);
    int32_t kind = -1;
    double value = 0;
    const char *text = nullptr;
    ASSERT_EQ(ovGetGridValue(0.5, 0.5, grid, &kind, &value, &text), 0u);
    EXPECT_EQ(kind, OV_VALUE_NUMBER);
    // Each node weighs a quarter: (10 + 20 + 30 + 40) / 4 = 25. The tolerance covers the coding,
    // whose step is 30 / 65534, about 0.0005.
    EXPECT_NEAR(value, 25, 1e-3);
    EXPECT_STREQ(text, "units");
    EXPECT_NEAR(Value(grid, 0, 1, &kind), 10, 1e-3);
    EXPECT_NEAR(Value(grid, 1, 0, &kind), 40, 1e-3);
    // Within half a cell outside the outer nodes the edge values extend flat.
    EXPECT_NEAR(Value(grid, -0.4, 1.4, &kind), 10, 1e-3);
    // The point is moved up to the lower edge, y = 0, and interpolated along it: (30 + 40) / 2 =
    // 35.
    EXPECT_NEAR(Value(grid, 0.5, -0.3, &kind), 35, 1e-3);
    EXPECT_EQ(kind, OV_VALUE_NUMBER);
    // The grid reaches half a cell past its last node, to x = 1.5, so 1.6 is outside.
    Value(grid, 1.6, 0.5, &kind);
    EXPECT_EQ(kind, OV_VALUE_OUTSIDE);
    EXPECT_EQ(ovCancelGridCreate(grid), 0u);
}

TEST_F(ValuesTest, ThreeNodesUseTheTriangleOrTheNearestCorner) {
    // The lower right node D is empty, so four-node interpolation is not possible in this cell.
    GridHeader *grid = Square(10, 20, 30, -1e37f, 10, 40);
    ASSERT_NE(grid, nullptr);
    int32_t kind = -1;
    // Near A, in the triangle A B C: the plane through the three nodes.
    EXPECT_NEAR(Value(grid, 0.1, 0.8, &kind), 10 + 0.1 * 10 + 0.2 * 20, 1e-3);
    EXPECT_EQ(kind, OV_VALUE_NUMBER);
    // Near the missing D: its own (null) value.
    Value(grid, 0.9, 0.1, &kind);
    EXPECT_EQ(kind, OV_VALUE_NULL);
    // Past the diagonal but nearest to B.
    EXPECT_NEAR(Value(grid, 0.9, 0.6, &kind), 20, 1e-3);
    // With this flag the point that gave 15 on the plane now gives the value of A alone.
    grid->displayFlags = OV_DISPLAY_NEAREST_CORNER;
    EXPECT_NEAR(Value(grid, 0.1, 0.8, &kind), 10, 1e-3);
    grid->displayFlags = OV_DISPLAY_NODE_VALUE;
    // The closest node to (0.4, 0.3) is C. Moving to x = 0.6 makes it D, and its emptiness is the
    // answer; no neighbour stands in for it.
    EXPECT_NEAR(Value(grid, 0.4, 0.3, &kind), 30, 1e-3);
    Value(grid, 0.6, 0.3, &kind);
    EXPECT_EQ(kind, OV_VALUE_NULL);
    EXPECT_EQ(ovCancelGridCreate(grid), 0u);
}

TEST_F(ValuesTest, DirectionsAreInterpolatedTheShortWayRound) {
    // Halfway between 350 and 10 degrees the short way is north. A plain average would give 180.
    // Coding may land slightly on either side of 0, hence the two accepted ranges.
    GridHeader *grid = Square(350, 350, 10, 10, 0, 360, 64);
    ASSERT_NE(grid, nullptr);
    int32_t kind = -1;
    double v = Value(grid, 0.5, 0.5, &kind);
    EXPECT_EQ(kind, OV_VALUE_NUMBER);
    EXPECT_TRUE(v < 5 || v > 355) << v;
    EXPECT_EQ(ovCancelGridCreate(grid), 0u);
}

TEST_F(ValuesTest, ClassifiedValuesGiveTheClass) {
    GridHeader *grid = nullptr;
    ASSERT_EQ(ovCreateGrid(&grid, Path("c.tab").c_str(), kCoordSys, 0, 1, 0, 1, 2, 2,
                           OV_GRID_CLASSIFIED, 0, ""),
              0u);
    uint16_t index;
    ASSERT_EQ(ovAddGRCDictItem(grid, &index, "forest", 0, 0), 0u);
    const uint16_t top[2] = {1, 7}, bottom[2] = {0, 1};
    ASSERT_EQ(ovWriteGRCRow(grid, 0, 0, 2, top), 0u);
    ASSERT_EQ(ovWriteGRCRow(grid, 1, 0, 2, bottom), 0u);
    int32_t kind;
    double value;
    const char *text;
    ASSERT_EQ(ovGetGridValue(0, 1, grid, &kind, &value, &text), 0u);
    EXPECT_EQ(kind, OV_VALUE_CLASS);
    EXPECT_EQ(value, 1);
    EXPECT_STREQ(text, "forest");
    // The index 7 has no dictionary entry: the number is still returned, with a fixed message in
    // place of a label.
    ASSERT_EQ(ovGetGridValue(1, 1, grid, &kind, &value, &text), 0u);
    EXPECT_EQ(kind, OV_VALUE_BAD_CLASS);
    EXPECT_EQ(value, 7);
    EXPECT_STREQ(text, "Invalid Dictionary Index");
    ASSERT_EQ(ovGetGridValue(0, 0, grid, &kind, &value, &text), 0u);
    EXPECT_EQ(kind, OV_VALUE_NULL);
    EXPECT_EQ(ovCancelGridCreate(grid), 0u);
}

TEST_F(ValuesTest, WorldAndGridCoordinates) {
    GridHeader *grid = CreateNumeric("coords.tab", 11, 6, 0, 1); // 0..10 x 0..5
    ASSERT_NE(grid, nullptr);
    int32_t row = -1, col = -1;
    ASSERT_EQ(ovWorldToGrid(grid, 0, 5, &row, &col), 0u);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(col, 0);
    // Exactly half a cell beyond the corner still counts, and the result is held to the last node.
    // A hundredth further is refused below.
    ASSERT_EQ(ovWorldToGrid(grid, 10.5, -0.5, &row, &col), 0u);
    EXPECT_EQ(row, 5);
    EXPECT_EQ(col, 10);
    // Rows count down from the top, so y = 3.6 is 1.4 rows below y = 5 and rounds to row 1.
    ASSERT_EQ(ovWorldToGrid(grid, 3.4, 3.6, &row, &col), 0u);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(col, 3);
    EXPECT_EQ(ovWorldToGrid(grid, 10.51, 0, &row, &col), 0x2817E000u);
    EXPECT_EQ(ovWorldToGrid(grid, 0, 5.51, &row, &col), 0x2817E000u);
    double x, y;
    ASSERT_EQ(ovGridToWorld(grid, 1, 3, &x, &y), 0u);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 4);
    EXPECT_EQ(ovGridToWorld(grid, 6, 0, &x, &y), 0x2817E000u);
    EXPECT_EQ(ovGridToWorld(grid, 0, -1, &x, &y), 0x2817E000u);
    EXPECT_EQ(ovCancelGridCreate(grid), 0u);
}

TEST_F(ValuesTest, UnitsFromCoordinateSystems) {
    // A Units clause or the unit in the projection is used as spelled; an Earth system without one
    // is in degrees. Names without a code get 999, and the long name is cut to 19 characters.
    struct Case {
        const char *coordSys;
        const char *units;
        int32_t code;
    } cases[] = {
        {"CoordSys NonEarth Units \"survey ft\" Bounds (0,0) (1,1)", "survey ft", 8},
        {"CoordSys Earth Projection 1, 104", "degree", 64},
        {"CoordSys Earth Projection 8, 79, \"KM\", 0", "KM", 1},
        {"CoordSys NonEarth Units \"furlong\"", "furlong", 999},
        {"CoordSys NonEarth Units \"a very long unit name here\"", "a very long unit na", 999},
    };
    for (const Case &c : cases) {
        char units[OV_UNITS_TEXT_SIZE];
        ASSERT_EQ(ovGetUnitsFromCoordSys(c.coordSys, units), 0u);
        EXPECT_STREQ(units, c.units);
        GridHeader *grid = nullptr;
        ASSERT_EQ(
            ovCreateGrid(&grid, Path("u.tab").c_str(), c.coordSys, 0, 1, 0, 1, 2, 2, 1, 0, ""), 0u);
        EXPECT_EQ(+(grid->unitsCode), c.code) << c.coordSys;
        EXPECT_EQ(ovCancelGridCreate(grid), 0u);
    }
}

} // namespace
} // namespace cells_test
