// Exports of grids as text, DXF, VRML, host point tables, ASCII grids and map-data sets.
#include "grid_fixtures.h"

#include "ovwin/crt.h"
#include "ovwin/last_error.h"

#include <cstring>

namespace terratest {
namespace {

// The length test comes first because the unsigned subtraction would wrap when the ending is
// longer than the text.
bool EndsWith(const std::string &text, const std::string &end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
size_t Count(const std::string &text, const std::string &part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Splits at CR LF and drops the terminators. Text after the last terminator is not returned but
// fails the first check.
std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2)
        lines.push_back(text.substr(from, at - from));
    EXPECT_EQ(from, text.size()) << "every line ends in CR LF";
    // A bare LF raises the first count above the second, so this catches line ends without a CR.
    EXPECT_EQ(text.find('\n') == std::string::npos ? 0 : Count(text, "\n"), Count(text, "\r\n"));
    return lines;
}

class GridExportTest : public GridFixture {
protected:
    // 3 x 3 nodes at 100..120 east, 50..30 north, with a hole in the middle.
    GridHeader *Holed(const std::string &name, double zMin = NAN, double zMax = NAN) {
        return Numeric(name, 100, 50, 10, {{10, 11, 12}, {13, kNullCell, 15}, {16, 17, 18}}, kPlane,
                       zMin, zMax);
    }
    // A failed export is reported without ending the test, and the file is read regardless.
    // Callers that index into the lines depend on the export having worked.
    std::string Export(GridHeader *g, int type, const std::string &name, double nullValue = -9999) {
        EXPECT_EQ(ovExportGrid(g, type, dir_.File(name).c_str(), nullValue, nullptr), 0u) << name;
        return ReadFile(dir_.File(name));
    }
};

TEST_F(GridExportTest, XyzWritesOneLinePerValuedNodeAfterTheCorners) {
    GridHeader *g = Holed("xyz", kExactLow, kExactHigh);
    ASSERT_TRUE(g);
    const std::vector<std::string> lines = Lines(Export(g, 0, "out.xyz"));
    // Four heading lines, then 9 nodes less the hole.
    ASSERT_EQ(lines.size(), 4u + 8);
    EXPECT_EQ(lines[0], std::string("Ovrelle Grid Export (XYZ format)   File = ") + g->path +
                            "    Description = xyz    ZUnits =  CoordSys = " + kPlane);
    EXPECT_EQ(lines[1], "Dimensions (3 x 3)");
    EXPECT_EQ(lines[2], "Coords of Center of Cell (0,0) (100,50)");
    EXPECT_EQ(lines[3], "Coords of Center of Cell (2,2) (120,30)");
    EXPECT_EQ(lines[4], "100.00000000 50.00000000 10.00000000");
    EXPECT_EQ(lines[7], "100.00000000 40.00000000 13.00000000");
    EXPECT_EQ(lines[8], "120.00000000 40.00000000 15.00000000");
    EXPECT_EQ(lines[11], "120.00000000 30.00000000 18.00000000");
}

TEST_F(GridExportTest, DxfFormsCarryTheNullValueAndTheirMeshes) {
    GridHeader *g = Holed("dxf", 10, 18);
    ASSERT_TRUE(g);
    const std::string mesh = Export(g, 2, "mesh.dxf");
    const std::vector<std::string> lines = Lines(mesh);
    EXPECT_EQ(lines[0], "999");
    EXPECT_EQ(lines[1], std::string("Ovrelle Grid DXF Export.  File = ") + g->path);
    // The extents follow the node positions, not the cell edges. The lower height is the null
    // value -9999, since the hole is drawn at that height, and the upper one is the grid's 18.
    EXPECT_NE(mesh.find("9\r\n$EXTMIN\r\n10\r\n100.000000\r\n20\r\n30.000000\r\n30\r\n-9999.000000"
                        "\r\n9\r\n$EXTMAX\r\n10\r\n120.000000\r\n20\r\n50.000000\r\n30\r\n18.000000"
                        "\r\n0\r\nENDSEC\r\n0\r\nSECTION\r\n2\r\nENTITIES\r\n"),
              std::string::npos);
    EXPECT_EQ(Count(mesh, "POLYLINE"), 1u);
    // In DXF, flag 16 marks a polygon mesh, and groups 71 and 72 give its vertex counts in the two
    // directions, here 3 by 3.
    EXPECT_NE(mesh.find("70\r\n16\r\n71\r\n3\r\n72\r\n3\r\n"), std::string::npos);
    // A mesh needs all its vertices, so the hole keeps its place at (110, 40) with the null value
    // as height.
    EXPECT_EQ(Count(mesh, "VERTEX"), 9u);
    EXPECT_NE(
        mesh.find("10\r\n110.00000000\r\n20\r\n40.00000000\r\n30\r\n-9999.00000000\r\n70\r\n64"),
        std::string::npos);
    EXPECT_TRUE(EndsWith(mesh, "\r\n0\r\nSEQEND\r\n8\r\n0\r\n0\r\nENDSEC\r\n0\r\nEOF\r\n"));

    const std::string strips = Export(g, 3, "strips.dxf");
    // Three lines of nodes make two strips of 2 by 3. The middle line belongs to both strips,
    // which gives 2 * 6 = 12 vertices instead of 9.
    EXPECT_EQ(Count(strips, "POLYLINE"), 2u);
    EXPECT_EQ(Count(strips, "71\r\n2\r\n72\r\n3\r\n"), 2u);
    EXPECT_EQ(Count(strips, "VERTEX"), 12u);
    EXPECT_EQ(Count(strips, "SEQEND"), 2u);

    // Separate points leave the hole out, so 8 remain. The null value, passed as 0 here, still
    // sets the lower height in the header.
    const std::string points = Export(g, 1, "points.dxf", 0);
    EXPECT_EQ(Count(points, "POINT"), 8u);
    EXPECT_NE(points.find("30\r\n0.000000\r\n9\r\n$EXTMAX"), std::string::npos);
    EXPECT_TRUE(EndsWith(points, "\r\n0\r\nENDSEC\r\n0\r\nEOF\r\n"));
}

TEST_F(GridExportTest, AsciiGridsOfNumericAndClassifiedGrids) {
    // Codes step by 0.25 from -10000, so the values are stored exactly.
    GridHeader *g = Numeric("low", 100, 50, 10, {{-10000, 0}, {kNullCell, 5}}, kPlane, -10000,
                            -10000 + 65534 / 4.0);
    ASSERT_TRUE(g);
    const std::vector<std::string> lines = Lines(Export(g, 7, "low.asc"));
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], "ncols          2");
    EXPECT_EQ(lines[1], "nrows          2");
    // The corner is that of the outer cell, half a cell from the node: 100 - 5 = 95 east and, for
    // the southern row at 40, 40 - 5 = 35 north.
    EXPECT_EQ(lines[2], "xllcorner      95.00000000");
    EXPECT_EQ(lines[3], "yllcorner      35.00000000");
    EXPECT_EQ(lines[4], "cellsize       10.00000000");
    // The caller passed -9999, but this grid reaches down to -10000. The file uses -10001 instead,
    // one below the minimum, where no node value can lie.
    EXPECT_EQ(lines[5], "NODATA_value  -10001");
    EXPECT_EQ(lines[6], "-10000 0 ");
    EXPECT_EQ(lines[7], "-10001 5 ");

    GridHeader *k = Classified("k", 100, 50, 10, {"sand", "rock"}, {{2, 1}, {0, 2}});
    ASSERT_TRUE(k);
    ClassDictItem item{};
    char label[64];
    // The item holds only a pointer for the label, so the buffer is attached before the lookup.
    item.label = label;
    ASSERT_EQ(ovGetGRCDictItem(k, 2, &item), 0u);
    const std::vector<std::string> classes = Lines(Export(k, 7, "k.asc"));
    // Five heading lines, the class count in place of the NODATA line, two classes and two rows of
    // codes.
    ASSERT_EQ(classes.size(), 10u);
    EXPECT_EQ(classes[5], "nClasses 2");
    EXPECT_EQ(classes[6].substr(0, 9), "1 \"sand\" ");
    EXPECT_EQ(classes[7], crt::Format("2 \"rock\" %d %d %d", item.red, item.green, item.blue));
    EXPECT_EQ(classes[8], "2 1 ");
    // Class numbers start at 1, and 0 stands for a node without a class.
    EXPECT_EQ(classes[9], "0 2 ");
}

TEST_F(GridExportTest, VrmlOfAFlatGridHasZeroHeights) {
    // With zMin equal to zMax there is no height range to scale by. Every height must come out as
    // 0.00, the hole included, so only its colour sets it apart.
    GridHeader *g = Numeric("flat", 0, 10, 10, {{4, 4, 4}, {4, kNullCell, 4}}, kPlane, 4, 4);
    ASSERT_TRUE(g);
    const std::string v = Export(g, 4, "flat.wrl");
    const std::vector<std::string> lines = Lines(v);
    EXPECT_EQ(lines[0], "#VRML V2.0 utf8");
    EXPECT_EQ(lines[1], "NavigationInfo{speed .25 avatarSize [0.01,0.333333,0.75]}");
    EXPECT_NE(
        v.find("xDimension 3\r\nzDimension 2\r\nxSpacing 0.666667\r\nzSpacing 0.666667\r\n"
               "height [\r\n0.00,0.00,0.00,\r\n0.00,0.00,0.00,\r\n]\r\ncolor Color{color[\r\n"),
        std::string::npos);
    EXPECT_NE(v.find(", 1 1 1, "), std::string::npos) << "the hole is white";
    EXPECT_TRUE(EndsWith(v, ", ]\r\n}\r\n}\r\n}\r\n}\r\n"));
}

TEST_F(GridExportTest, PointTableHoldsOnePointPerValuedNode) {
    GridHeader *g = Holed("heights", 10, 18);
    ASSERT_TRUE(g);
    const std::string path = dir_.File("points.tab");
    ASSERT_EQ(ovExportGrid(g, 5, path.c_str(), -9999, nullptr), 0u);
    TableHandle t = TableOpen(path.c_str(), kTableModeRead);
    ASSERT_NE(t, 0);
    ColumnDescriptor column{};
    ASSERT_EQ(TableColumnCount(t, nullptr), 1);
    TableColumnInfo(t, &column);
    EXPECT_STREQ(column.name, "heights");
    EXPECT_EQ(column.type, kColumnFloat);
    ASSERT_EQ(TableRowCount(t, nullptr), 8);
    char text[kMIAttrStrSize];
    TableObject o{};
    // Rows count from 1 and skip the hole: 10, 11, 12, 13, then 15. The fifth row is therefore the
    // node at (120, 40).
    ASSERT_TRUE(TableReadRow(t, 5, text, &o));
    EXPECT_STREQ(text, "15");
    EXPECT_EQ(o.kind, kObjectPoint);
    EXPECT_EQ(o.point.x, 120);
    EXPECT_EQ(o.point.y, 40);
    EXPECT_EQ(o.point.shape, 49);
    EXPECT_EQ(o.point.size, 5);
    EXPECT_EQ(o.point.colour, 0u);
    TableClose(t);

    // Without a description the column takes the catalogue's name for node values.
    g->description[0] = '\0';
    ASSERT_EQ(ovExportGrid(g, 5, dir_.File("unnamed.tab").c_str(), -9999, nullptr), 0u);
    t = TableOpen(dir_.File("unnamed.tab").c_str(), kTableModeRead);
    ASSERT_NE(t, 0);
    TableColumnInfo(t, &column);
    EXPECT_STREQ(column.name, "Node_Value");
    TableClose(t);

    GridHeader *k = Classified("k", 0, 10, 10, {"sand", "rock"}, {{2, 1}, {0, 2}});
    ASSERT_TRUE(k);
    // Goes through the other exported entry point, which takes the same arguments.
    ASSERT_EQ(ovExportGridStdCall(k, 5, dir_.File("classes.tab").c_str(), 0, nullptr), 0u);
    t = TableOpen(dir_.File("classes.tab").c_str(), kTableModeRead);
    ASSERT_NE(t, 0);
    TableColumnInfo(t, &column);
    EXPECT_EQ(column.type, kColumnChar);
    EXPECT_EQ(column.width, 64);
    // Four nodes less the one with code 0. The first row is the node with code 2, whose label is
    // written in quotes.
    ASSERT_EQ(TableRowCount(t, nullptr), 3);
    ASSERT_TRUE(TableReadRow(t, 1, text, &o));
    EXPECT_STREQ(text, "\"rock\"");
    TableClose(t);
}

TEST_F(GridExportTest, MapDataSetsWriteIndexHeightsAndForProjectionsTheirParameters) {
    // The index and projection files have fixed names beside the data file, so each set gets a
    // directory of its own.
    ASSERT_EQ(mkdir(dir_.File("ll").c_str(), 0700), 0);
    // Codes step by 1 from -2.5, so every value is stored exactly.
    GridHeader *g = Numeric("ll/ll", 10, 41, 1, {{1.5f, -2.5f}, {kNullCell, 40000.5f}},
                            "CoordSys Earth Projection 1, 104", -2.5, 65531.5);
    ASSERT_TRUE(g);
    ASSERT_EQ(ovExportGrid(g, 10, dir_.File("ll/heights.bin").c_str(), 0, nullptr), 0u);
    // Bounds are west, east, south and north at the cell edges: 10 - 0.5 = 9.50, 11 + 0.5 = 11.50,
    // 40 - 0.5 = 39.50 and 41 + 0.5 = 41.50.
    EXPECT_EQ(ReadFile(dir_.File("ll/index")),
              "heights.bin      9.50     11.50     39.50     41.50      1.00\r\n");
    EXPECT_FALSE(Exists("ll/projection"));
    // Big-endian: 2 and -3 (halves away from zero), -9999 for the hole, 40001 held at 32767.
    const std::string h = ReadFile(dir_.File("ll/heights.bin"));
    // Four nodes of two bytes each. The explicit length is needed because the first byte is zero
    // and would otherwise end the string.
    EXPECT_EQ(h, std::string("\x00\x02\xff\xfd\xd8\xf1\x7f\xff", 8));

    ASSERT_EQ(mkdir(dir_.File("tm").c_str(), 0700), 0);
    GridHeader *t = Numeric("tm/tm", 500000, 100, 30, {{1, 2}, {3, 4}},
                            "CoordSys Earth Projection 8, 74, \"m\", -123, 0, 0.9996, 500000, 0");
    ASSERT_TRUE(t);
    ASSERT_EQ(ovExportGrid(t, 10, dir_.File("tm/tm.bin").c_str(), 0, nullptr), 0u);
    // The zone follows from the central meridian: (-123 + 183) / 6 = 10.
    EXPECT_EQ(ReadFile(dir_.File("tm/projection")),
              "GRS-1980\r\n10\r\nUTM\r\n0.000000 -123.000000 500000.000000 0.000000\r\n\r\n");
}

TEST_F(GridExportTest, RefusalsAndCancel) {
    GridHeader *k = Classified("k", 0, 10, 10, {"a"}, {{1, 1}, {1, 1}});
    ASSERT_TRUE(k);
    // These types refuse a classified grid with the same code in the result and the last error,
    // and they must leave no output file behind.
    for (int type : {0, 1, 2, 3, 4, 9, 10}) {
        win::SetLastError(0);
        EXPECT_EQ(ovExportGrid(k, type, dir_.File("k.out").c_str(), 0, nullptr), 0x200001c3u);
        EXPECT_EQ(win::GetLastError(), 0x200001c3u);
        EXPECT_FALSE(Exists("k.out")) << type;
    }
    GridHeader *g = Holed("g");
    ASSERT_TRUE(g);
    // Taken before the first export so that the final comparison covers the refused, failed and
    // cancelled ones alike.
    const OvFileHandle before = g->fileHandle;
    EXPECT_EQ(ovExportGrid(g, 11, dir_.File("g.out").c_str(), 0, nullptr), 0x2000016Eu);
    EXPECT_FALSE(Exists("g.out"));
    // The directory "none" does not exist, so the output file cannot be created.
    EXPECT_EQ(ovExportGrid(g, 0, dir_.File("none/g.xyz").c_str(), 0, nullptr), 0x20000102u);
    // A progress callback that returns 0 cancels the export, which has a result code of its own.
    EXPECT_EQ(ovExportGrid(g, 0, dir_.File("c.xyz").c_str(), 0, [](int32_t) { return 0; }),
              0x28000100u);
    // Types 6 and 9 are handed on.
    EXPECT_EQ(ovExportGrid(g, 9, dir_.File("g.dem").c_str(), 0, nullptr), 0x401c3u);
    EXPECT_EQ(ovExportGrid(k, 6, dir_.File("k.bmp").c_str(), 0, nullptr), 0u);
    // The table's name folds the image's extension into the base name in capitals: k.bmp gives
    // k_BMP.TAB.
    EXPECT_TRUE(Exists("k_BMP.TAB"));
    const OvFileHandle after = g->fileHandle;
    EXPECT_EQ(after, before) << "a handle opened for the export is closed again";
}

} // namespace
} // namespace terratest
