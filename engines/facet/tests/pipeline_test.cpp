// The whole road of the interpolation wizard: a host table becomes a point file through the
// spatial library, the point file a triangle file, and that a grid.
#include "facet_test_support.h"

#include "bvtables32.h"
#include "bvterra/bvterra.h"

namespace facet_test {
namespace {

class PipelineTest : public FacetTest {};

TEST_F(PipelineTest, HostTableToGrid) {
    CoordStruct cs;
    ASSERT_NE(
        ovCoordString2CoordStruct("CoordSys NonEarth Units \"m\" Bounds (0, 0) (100, 100)", &cs),
        0);
    ColumnDescriptor column{};
    std::strcpy(column.name, "Height");
    column.type = kColumnFloat;
    const std::string table = Path("spots.tab");
    const TableHandle handle = TableCreate(table.c_str(), &column, 1, &cs, kTableCreateOption);
    ASSERT_NE(handle, 0);
    std::vector<Pt> points = RandomPoints(120, 100, 31);
    points.push_back({0, 0, 0});
    points.push_back({100, 100, 0});
    int32_t row = 0;
    for (const Pt &p : points) {
        TableObject object{};
        object.point.kind = kObjectPoint;
        object.point.x = p.x;
        object.point.y = p.y;
        const std::string value = std::to_string(2 * p.x + 3 * p.y) + "\t";
        ASSERT_NE(TableAppendRow(handle, value.c_str(), &object, &row), 0);
    }
    ASSERT_NE(TableClose(handle), 0);

    char pointFile[260] = "";
    std::strcpy(pointFile, Path("spots.pts").c_str());
    ASSERT_EQ(ovGetMappableTable3dPoints(table.c_str(), pointFile, 1, 0, "spot heights", "metres",
                                         7, nullptr),
              0u);
    ASSERT_EQ(ovGetTriangles(pointFile, Path("spots.tri").c_str(), 100, 0.01, 1, nullptr), 0u);
    ASSERT_EQ(
        ovCellTriLinearRun(Path("spots.tri").c_str(), Path("grid.tab").c_str(), 2, 0, "", nullptr),
        0u);
    const Grid g = ReadGrid(Path("grid.tab"));
    // The table's own clause reaches the grid as one the spatial library still reads.
    CoordStruct gridSystem;
    EXPECT_NE(ovCoordString2CoordStruct(g.coordSys.c_str(), &gridSystem), 0) << g.coordSys;
    size_t values = 0;
    for (int r = 0; r < g.nrows; ++r)
        for (int c = 0; c < g.ncols; ++c)
            if (!std::isnan(g.At(c, r))) {
                ++values;
                EXPECT_NEAR(g.At(c, r), 2 * g.X(c) + 3 * g.Y(r), 0.02);
            }
    EXPECT_GT(values, 1500u);
    // The table's name and column travel into the grid's metadata.
    const std::string tab = ReadFile(Path("grid.tab"));
    EXPECT_NE(tab.find("\"\\Ov\\Z_Column\" = \"Height\""), std::string::npos) << tab;
    EXPECT_NE(tab.find("spots.tab\""), std::string::npos) << tab;
}

} // namespace
} // namespace facet_test
