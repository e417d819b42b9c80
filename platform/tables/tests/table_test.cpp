// Tables written and read back through the library's entry points: values, objects, styles,
// reprojection on read and write, and the failures of wrong calls.
#include <gtest/gtest.h>
#include <proj.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <thread>

#include "ovwin/module.h"
#include "ovwin/row_pool.h"
#include "table_test_support.h"

using namespace tabletest;

namespace {

// UTM zone 14: central meridian -99, latitude of origin 0, scale 0.9996, false easting 500000 and
// false northing 0, in metres. The ProjDefinitions test spells out the same numbers in PROJ's
// terms.
constexpr const char *kUtm14 = "CoordSys Earth Projection 8, 104, \"m\", -99, 0, 0.9996, 500000, 0";
constexpr const char *kLongLat = "CoordSys Earth Projection 1, 104";

std::vector<std::string> ExpectedAttributes(const SampleRows &rows) {
    // Index 3 is row 4, the one sample row whose text is expected back in another form than it was
    // written. The remaining rows are compared with what was passed in.
    std::vector<std::string> expected = rows.attributes;
    expected[3] = "\"plain text\"\t0\t123456789.125"; // character values come back quoted
    return expected;
}

// PROJ's own answer for points of UTM zone 14 north, as longitude and latitude.
std::vector<double> ProjUtm14ToLongLat(std::vector<double> xy) {
    PJ_CONTEXT *ctx = proj_context_create();
    PJ *raw = proj_create_crs_to_crs(ctx, "EPSG:32614", "EPSG:4326", nullptr);
    // EPSG:4326 has latitude first by definition. Normalising puts longitude first, matching the
    // x, y order of the table's points. It returns a new object, so both this one and `raw` are
    // destroyed, and the context after them.
    PJ *pj = proj_normalize_for_visualization(ctx, raw);
    for (size_t i = 0; i < xy.size(); i += 2) {
        PJ_COORD c = proj_coord(xy[i], xy[i + 1], 0, 0);
        c = proj_trans(pj, PJ_FWD, c);
        xy[i] = c.xy.x;
        xy[i + 1] = c.xy.y;
    }
    proj_destroy(pj);
    proj_destroy(raw);
    proj_context_destroy(ctx);
    return xy;
}

// The fixture supplies a folder, sample data and a path, but no table: each test creates what it
// needs. `path_` depends on `dir_` being constructed first.
class TableTest : public ::testing::Test {
protected:
    TempDir dir_;
    SampleRows rows_;
    std::string path_ = dir_.File("sample.tab");
};

TEST_F(TableTest, RowsObjectsAndStylesSurviveReopening) {
    ASSERT_TRUE(MakeSampleTable(path_, rows_)) << TableLastError();

    TableHandle h = TableOpen(path_.c_str(), kTableModeRead);
    ASSERT_NE(h, 0) << TableLastError();
    // Starting from -1 shows that the call really writes the count and does not just return it.
    int32_t count = -1;
    EXPECT_EQ(TableColumnCount(h, &count), 3);
    EXPECT_EQ(count, 3);
    ColumnDescriptor cols[3];
    ASSERT_EQ(TableColumnInfo(h, cols), 1);
    EXPECT_STREQ(cols[0].name, "Name");
    EXPECT_EQ(cols[0].type, kColumnChar);
    EXPECT_EQ(cols[0].width, 20);
    EXPECT_STREQ(cols[1].name, "Count");
    EXPECT_EQ(cols[1].type, kColumnInteger);
    EXPECT_EQ(cols[1].width, 0);
    EXPECT_STREQ(cols[2].name, "Value");
    EXPECT_EQ(cols[2].type, kColumnFloat);
    for (const ColumnDescriptor &c : cols)
        EXPECT_EQ(c.decimals | c.reserved[0] | c.reserved[1] | c.reserved[2], 0);

    CoordStruct cs;
    ASSERT_EQ(TableCoordSys(h, &cs), 1);
    CoordStruct expected = System(kUtm14);
    // The structs are compared as raw bytes, so parameters the projection does not use must match
    // too, as must any padding.
    EXPECT_EQ(std::memcmp(&cs, &expected, sizeof cs), 0);

    int32_t n = 0;
    ASSERT_EQ(TableRowCount(h, &n), static_cast<int32_t>(rows_.objects.size()));
    std::vector<std::string> attributes = ExpectedAttributes(rows_);
    for (int32_t r = 1; r <= n; ++r) {
        char text[kMIAttrStrSize];
        TableObject o;
        // The object is filled with junk first, so a field that the read leaves untouched cannot
        // pass by happening to be zero or by keeping the previous row's value.
        std::memset(&o, 0x7F, sizeof o);
        ASSERT_EQ(TableReadRow(h, r, text, &o), 1) << r;
        EXPECT_EQ(text, attributes[r - 1]) << r;
        EXPECT_EQ(Describe(o), Describe(rows_.objects[r - 1])) << r;
    }
    TableClose(h);
}

TEST_F(TableTest, TextObjectsKeepTheirFontAngleAnchorAndQuotes) {
    TableHandle h = CreatePointTable(path_);
    ASSERT_NE(h, 0) << TableLastError();
    TableObject o{};
    o.kind = kObjectText;
    o.text.x = 500100.5;
    o.text.y = 4000200;
    o.text.angle = 90;
    o.text.height = 12.5;
    o.text.anchor = 5;
    o.text.fontStyle = 1;
    o.text.fontSize = 9;
    o.text.foreColour = 255;
    // The first text has -1 as its back colour and the second 16777215, so the two values must
    // stay distinct through the file.
    o.text.backColour = -1;
    std::snprintf(o.text.fontName, sizeof o.text.fontName, "%s", "Arial");
    o.text.text = "say \"50%\"";
    ASSERT_EQ(TableAppendRow(h, "1", &o, nullptr), 1) << TableLastError();
    TableObject back = o;
    back.text.backColour = 16777215;
    // Bytes outside ASCII must come back unchanged, although the map declares a single-byte
    // character set.
    back.text.text = "\xE5\x9C\xB0 \xE5\x9B\xB3";
    // 9 is accepted here and 10 is refused below, which pins the upper limit of the anchor.
    back.text.anchor = 9;
    ASSERT_EQ(TableAppendRow(h, "2", &back, nullptr), 1);
    TableObject bad = o;
    // A line break inside a text object is refused, unlike one inside a character column, which
    // the sample rows store and read back.
    bad.text.text = "two\nlines";
    EXPECT_EQ(TableAppendRow(h, "3", &bad, nullptr), 0);
    EXPECT_EQ(TableLastError(), kTableBadObject);
    bad.text.text = "x";
    bad.text.anchor = 10;
    EXPECT_EQ(TableAppendRow(h, "3", &bad, nullptr), 0);
    TableClose(h);
    // The percent sign passes through as it is and each quote is doubled in the .map. The read
    // below has to undo that doubling.
    EXPECT_NE(ReadText(dir_.File("sample.map")).find("Text \"say \"\"50%\"\"\""), std::string::npos);

    h = TableOpen(path_.c_str(), kTableModeRead);
    ASSERT_NE(h, 0) << TableLastError();
    int32_t n = 0;
    // Two rows, not four: the refused appends must leave neither a row nor an object behind.
    ASSERT_EQ(TableRowCount(h, &n), 2);
    TableObject read;
    ASSERT_EQ(TableReadRow(h, 1, nullptr, &read), 1);
    EXPECT_EQ(Describe(read), Describe(o));
    ASSERT_EQ(TableReadRow(h, 2, nullptr, &read), 1);
    EXPECT_EQ(Describe(read), Describe(back));
    TableClose(h);
}

TEST_F(TableTest, TheDataFileQuotesEveryTextField) {
    ASSERT_TRUE(MakeSampleTable(path_, rows_));
    std::string dat = ReadText(dir_.File("sample.dat"));
    // Each quote within a field is doubled in the file, so two quotes side by side become four.
    // The comma after them stays part of the text because the field is quoted.
    EXPECT_NE(dat.find("\"say \"\"\"\"x\"\"\"\", ok\",-7,1e-300\r\n"), std::string::npos) << dat;
    // The line break inside the quotes does not end the row. 2147483647 is the largest 32-bit
    // integer.
    EXPECT_NE(dat.find("\"line one\r\nline two\",2147483647,-0.5\r\n"), std::string::npos);
    std::string map = ReadText(dir_.File("sample.map"));
    // A reverse search limited to position 0 that returns 0 means the text starts with this
    // header.
    EXPECT_EQ(map.rfind("Version 300\r\nCharset \"WindowsLatin1\"\r\nDelimiter \",\"\r\n", 0), 0u);
    EXPECT_NE(map.find("Pline Multiple 2\r\n  2\r\n500000 4000000\r\n"), std::string::npos);
    EXPECT_NE(map.find("    Symbol (34,16732415,5)\r\n"), std::string::npos);

    // A TAB inside a text, as another writer may store it, reads as a blank instead of
    // starting a field of its own.
    dat.replace(dat.find("plain text"), 10, "plain\ttext");
    // The text with the TAB is exactly as long as the one it replaces, so the size recorded in the
    // .tab stays right and the table still opens.
    WriteText(dir_.File("sample.dat"), dat);
    TableHandle h = TableOpen(path_.c_str(), kTableModeRead);
    ASSERT_NE(h, 0) << TableLastError();
    char text[kMIAttrStrSize];
    ASSERT_EQ(TableReadRow(h, 4, text, nullptr), 1);
    EXPECT_STREQ(text, "\"plain text\"\t0\t123456789.125");
    TableClose(h);
}

TEST_F(TableTest, PointsComeBackInTheReadSystemAsPROJGivesThem) {
    ASSERT_TRUE(MakeSampleTable(path_, rows_));
    TableHandle h = TableOpen(path_.c_str(), kTableModeRead);
    ASSERT_NE(h, 0);
    CoordStruct ll = System(kLongLat);
    ASSERT_EQ(TableSetReadCoordSys(h, &ll), 1) << TableLastError();

    TableObject o;
    ASSERT_EQ(TableReadRow(h, 1, nullptr, &o), 1);
    // This is the first sample point as stored, converted by PROJ itself. The tolerance of 1e-9
    // degrees is about a tenth of a millimetre on the ground.
    std::vector<double> want = ProjUtm14ToLongLat({512345.25, 4123456.5});
    EXPECT_NEAR(o.point.x, want[0], 1e-9);
    EXPECT_NEAR(o.point.y, want[1], 1e-9);
    EXPECT_EQ(o.point.shape, 34);

    ASSERT_EQ(TableReadRow(h, 2, nullptr, &o), 1);
    ASSERT_EQ(o.kind, kObjectMultiPolyline);
    const TablePart &s = o.multiPolyline.sections[1];
    // The second section holds three points, hence six numbers. Checking it, and not the first,
    // shows that the conversion reaches later parts of a multi-part object.
    const double *stored = rows_.parts[0][1].points;
    want = ProjUtm14ToLongLat(std::vector<double>(stored, stored + 6));
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(s.points[i], want[i], 1e-9);

    // Back to the table's own system: the stored values exactly.
    ASSERT_EQ(TableSetReadCoordSys(h, nullptr), 1);
    ASSERT_EQ(TableReadRow(h, 1, nullptr, &o), 1);
    // Exact equality matters here: had the earlier read written converted values back over the
    // stored ones, a round trip would show in the last digits.
    EXPECT_EQ(o.point.x, 512345.25);
    // The same system again is no conversion at all.
    CoordStruct same = System(kUtm14);
    // A system equal to the table's own must not send points through projection and back, which
    // would cost the last bits. The exact comparison below would notice.
    ASSERT_EQ(TableSetReadCoordSys(h, &same), 1);
    ASSERT_EQ(TableReadRow(h, 1, nullptr, &o), 1);
    EXPECT_EQ(o.point.y, 4123456.5);
    TableClose(h);
}

TEST_F(TableTest, ObjectsWrittenInAnotherSystemAreStoredInTheTables) {
    ColumnDescriptor col = Col("Id", kColumnInteger);
    CoordStruct utm = System(kUtm14);
    CoordStruct ll = System(kLongLat);
    TableHandle h = TableCreate(path_.c_str(), &col, 1, &utm, kTableCreateOption);
    ASSERT_NE(h, 0);
    // This setting applies in both directions. The append below converts from longitude and
    // latitude to the table's metres, and the read after it converts back.
    ASSERT_EQ(TableSetCoordSys(h, &ll), 1);
    std::vector<double> lonlat = ProjUtm14ToLongLat({512345.25, 4123456.5});
    TableObject o{};
    o.kind = kObjectPoint;
    o.point.x = lonlat[0];
    o.point.y = lonlat[1];
    ASSERT_EQ(TableAppendRow(h, "1", &o, nullptr), 1);
    ASSERT_EQ(TableReadRow(h, 1, nullptr, &o), 1);
    EXPECT_NEAR(o.point.x, lonlat[0], 1e-9);
    // A null system returns the handle to the table's own one, which reveals the metres actually
    // stored. They were computed from degrees, so they are compared within 1e-6 and not exactly.
    ASSERT_EQ(TableSetCoordSys(h, nullptr), 1);
    ASSERT_EQ(TableReadRow(h, 1, nullptr, &o), 1);
    EXPECT_NEAR(o.point.x, 512345.25, 1e-6);
    EXPECT_NEAR(o.point.y, 4123456.5, 1e-6);
    TableClose(h);
}

TEST_F(TableTest, DatumShiftsRotateTheCoordinateFrame) {
    // Datum 1000 against PROJ's own EPSG operation 1673 (its coordinate-frame Helmert).
    ColumnDescriptor col = Col("Id", kColumnInteger);
    // The point is stored in the very datum whose shift is tested, so writing involves no
    // conversion and the whole shift happens in the read.
    CoordStruct dhdn = System("CoordSys Earth Projection 1, 1000");
    TableHandle h = TableCreate(path_.c_str(), &col, 1, &dhdn, kTableCreateOption);
    ASSERT_NE(h, 0);
    TableObject o{};
    o.kind = kObjectPoint;
    o.point.x = 10.5;
    o.point.y = 51.25;
    ASSERT_EQ(TableAppendRow(h, "1", &o, nullptr), 1);
    CoordStruct wgs = System(kLongLat);
    ASSERT_EQ(TableSetReadCoordSys(h, &wgs), 1) << TableLastError();
    ASSERT_EQ(TableReadRow(h, 1, nullptr, &o), 1);
    TableClose(h);

    PJ_CONTEXT *ctx = proj_context_create();
    // The operation is requested by its identifier, so PROJ supplies the seven parameters and
    // their rotation convention. A library that took the rotations with the opposite sign would
    // arrive at a different point.
    PJ *raw = proj_create(ctx, "urn:ogc:def:coordinateOperation:EPSG::1673");
    ASSERT_NE(raw, nullptr);
    PJ *pj = proj_normalize_for_visualization(ctx, raw);
    PJ_COORD c = proj_trans(pj, PJ_FWD, proj_coord(10.5, 51.25, 0, 0));
    proj_destroy(pj);
    proj_destroy(raw);
    proj_context_destroy(ctx);
    EXPECT_NEAR(o.point.x, c.xy.x, 1e-8);
    EXPECT_NEAR(o.point.y, c.xy.y, 1e-8);
    // Without this check the test could pass with both sides leaving the point where it was. 1e-4
    // degrees is far above the 1e-8 tolerance used for the comparison.
    EXPECT_GT(std::abs(o.point.x - 10.5), 1e-4); // the shift is real
}

TEST_F(TableTest, RowsAreReplacedAndTheFilesDropped) {
    ASSERT_TRUE(MakeSampleTable(path_, rows_));
    TableHandle h = TableOpen(path_.c_str(), kTableModeReadWrite);
    ASSERT_NE(h, 0);
    // The row text may end in a TAB, write a whole number as "5." and use a three-digit exponent.
    // These come back as 5 and 12345680. The null object means "leave the object alone", which is
    // checked after reopening.
    ASSERT_EQ(TableWriteRow(h, 2, "\"renamed\"\t5.\t1.234568e+007\t", nullptr), 1);
    TableObject o{};
    o.kind = kObjectPoint;
    o.point.x = 1;
    o.point.y = 2;
    o.point.size = 9;
    // Just the first of three fields is given; the two missing numbers read back as 0.
    ASSERT_EQ(TableWriteRow(h, 3, "\"moved\"", &o), 1);
    // A refused value leaves the row's object as it was too.
    EXPECT_EQ(TableWriteRow(h, 4, "x\tmany", &o), 0);
    // The text "many" does not fit the integer column. The call also carried a valid point, and
    // row 4 is read later to show that this point was not stored ahead of the refused value.
    EXPECT_EQ(TableLastError(), kTableBadValue);
    ASSERT_EQ(TableClose(h), 1);

    h = TableOpen(path_.c_str(), kTableModeRead);
    ASSERT_NE(h, 0);
    char text[kMIAttrStrSize];
    ASSERT_EQ(TableReadRow(h, 2, text, &o), 1);
    EXPECT_STREQ(text, "\"renamed\"\t5\t12345680");
    EXPECT_EQ(Describe(o), Describe(rows_.objects[1]));
    ASSERT_EQ(TableReadRow(h, 3, text, &o), 1);
    EXPECT_STREQ(text, "\"moved\"\t0\t0");
    EXPECT_EQ(o.kind, kObjectPoint);
    EXPECT_EQ(o.point.y, 2);
    ASSERT_EQ(TableReadRow(h, 4, text, &o), 1);
    EXPECT_EQ(Describe(o), Describe(rows_.objects[3]));
    // Dropping closes the handle and deletes the files, even though the table was opened for
    // reading.
    ASSERT_EQ(TableDrop(h), 1);
    for (const char *name : {"sample.tab", "sample.dat", "sample.map"})
        EXPECT_FALSE(std::filesystem::exists(dir_.File(name))) << name;
    // The folder must be empty, so a leftover temporary or lock file would fail the test as well
    // as one of the three table files.
    EXPECT_TRUE(std::filesystem::is_empty(dir_.Path()));
}

TEST_F(TableTest, TablesWithoutMapObjectsAndEmptyTables) {
    ColumnDescriptor cols[2] = {Col("Label", kColumnChar, 21), Col("V", kColumnFloat)};
    std::string path = dir_.File("matrix.tmp"); // a temporary name: the table is matrix.tab
    TableHandle h = TableCreate(path.c_str(), cols, 2, nullptr, kTableCreateOption);
    // The null coordinate system is what makes the table unmappable: no .map is created and a row
    // with an object is refused.
    ASSERT_NE(h, 0);
    EXPECT_TRUE(std::filesystem::exists(dir_.File("matrix.tab")));
    EXPECT_FALSE(std::filesystem::exists(dir_.File("matrix.map")));
    ASSERT_EQ(TableAppendRow(h, "row 1\t2.5\t", nullptr, nullptr), 1);
    TableObject point{};
    point.kind = kObjectPoint;
    EXPECT_EQ(TableAppendRow(h, "x\t1", &point, nullptr), 0);
    EXPECT_EQ(TableLastError(), kTableNotMappable);
    CoordStruct cs;
    // An unmappable table has no system to report, so the call fails instead of filling in a
    // default.
    EXPECT_EQ(TableCoordSys(h, &cs), 0);
    ASSERT_EQ(TableClose(h), 1);

    h = TableOpen(dir_.File("matrix.tab").c_str(), kTableModeRead);
    ASSERT_NE(h, 0);
    char text[kMIAttrStrSize];
    TableObject o;
    ASSERT_EQ(TableReadRow(h, 1, text, &o), 1);
    EXPECT_STREQ(text, "\"row 1\"\t2.5");
    // Reading the object of a row in a table without a map succeeds and reports that there is
    // none.
    EXPECT_EQ(o.kind, kObjectNone);
    ASSERT_EQ(TableDrop(h), 1);

    // An empty mappable table, created and dropped (a reprojection of no points).
    CoordStruct utm = System(kUtm14);
    // Just the first of the two columns is passed, with a system this time, so the .map exists
    // although no row is ever added.
    h = TableCreate(path_.c_str(), cols, 1, &utm, kTableCreateOption);
    ASSERT_NE(h, 0);
    EXPECT_EQ(TableRowCount(h, nullptr), 0);
    ASSERT_EQ(TableDrop(h), 1);
    EXPECT_TRUE(std::filesystem::is_empty(dir_.Path()));
}

TEST_F(TableTest, WrongCallsFailWithTheirCodes) {
    ASSERT_TRUE(MakeSampleTable(path_, rows_));
    struct Case {
        const char *what;
        int16_t result;
        int32_t code;
    };
    std::vector<Case> cases;
    // The wrong call is evaluated as an argument before this body runs, so the error read here
    // belongs to that call. Nothing else from the library may be called in between.
    auto check = [&](const char *what, int64_t result, int32_t code) {
        cases.push_back({what, static_cast<int16_t>(result != 0), code});
        EXPECT_EQ(result, 0) << what;
        EXPECT_EQ(TableLastError(), code) << what;
    };

    check("open missing", TableOpen(dir_.File("none.tab").c_str(), 1), kTableNotFound);
    check("open bad mode", TableOpen(path_.c_str(), 3), kTableBadArgument);
    check("open null", TableOpen(nullptr, 1), kTableBadArgument);
    // No call has returned this handle, so the library has to look it up instead of using it as an
    // index or address.
    check("unknown handle", TableClose(12345), kTableBadHandle);

    TableHandle writer = TableOpen(path_.c_str(), kTableModeReadWrite);
    ASSERT_NE(writer, 0);
    // One writer at a time: the second is told that the table is busy, and creating a new table
    // over the same files is held off in the same way.
    check("second writer", TableOpen(path_.c_str(), kTableModeReadWrite), kTableBusy);
    ColumnDescriptor col = Col("A", kColumnInteger);
    check("create over a writer", TableCreate(path_.c_str(), &col, 1, nullptr, 5), kTableBusy);
    TableHandle r = TableOpen(path_.c_str(), kTableModeRead); // readers are welcome
    ASSERT_NE(r, 0);
    // The writer closes while the reader stays open, and the reader's handle must remain usable
    // for the calls that follow.
    TableClose(writer);
    check("append read-only", TableAppendRow(r, "1", nullptr, nullptr), kTableReadOnly);
    check("write read-only", TableWriteRow(r, 1, "1", nullptr), kTableReadOnly);
    check("row 0", TableReadRow(r, 0, nullptr, nullptr), kTableRowOutOfRange);
    // The sample has ten rows, so 0 and 11 are the nearest numbers outside the range on either
    // side.
    check("row past end", TableReadRow(r, 11, nullptr, nullptr), kTableRowOutOfRange);
    char small[8];
    check("row too long", TableReadRowSized(r, 1, small, sizeof small, nullptr), kTableRowTooLong);
    // When the row does not fit, the buffer is left as an empty string, so a caller that ignores
    // the result sees no half row.
    EXPECT_STREQ(small, "");
    // A plain system of metres has no place on the earth, so there is no path to it from a UTM
    // zone.
    CoordStruct nonEarth = System("CoordSys NonEarth Units \"m\" Bounds (0, 0) (1, 1)");
    check("no conversion", TableSetReadCoordSys(r, &nonEarth), kTableNoReprojection);
    CoordStruct unknown = System("CoordSys Earth Projection 1, 40");
    check("datum without values", TableSetReadCoordSys(r, &unknown), kTableUnknownDatum);
    // A custom datum may name ellipsoid 255, which no ellipsoid row has.
    CoordStruct noEllipsoid = System("CoordSys Earth Projection 1, 999, 255, 40, 0, 0");
    check("custom datum on no ellipsoid", TableSetReadCoordSys(r, &noEllipsoid),
          kTableUnknownDatum);
    TableClose(r);
    // The row count reports failure as -1 because 0 is a valid count. It is turned into 0 here to
    // fit `check`.
    check("closed handle", TableRowCount(r, nullptr) == -1 ? 0 : 1, kTableBadHandle);

    TableHandle w = TableOpen(path_.c_str(), kTableModeReadWrite);
    ASSERT_NE(w, 0);
    check("text in a number", TableAppendRow(w, "a\tmany\t1", nullptr, nullptr), kTableBadValue);
    // 3e9 is a well-formed number but exceeds 2147483647, the largest value of the column. It must
    // be refused and not wrapped.
    check("integer range", TableAppendRow(w, "a\t3e9\t1", nullptr, nullptr), kTableBadValue);
    TableObject o{};
    o.kind = kObjectPolyline;
    // The object is zeroed, so it is a polyline with no points and a null pointer. The count has
    // to be checked before the points are touched.
    check("no points", TableAppendRow(w, "a\t1\t1", &o, nullptr), kTableBadObject);
    double nan[2] = {std::nan(""), 1};
    o.polyline.count = 1;
    o.polyline.points = nan;
    check("not a number", TableAppendRow(w, "a\t1\t1", &o, nullptr), kTableBadObject);
    o.kind = 206;
    check("unknown kind", TableAppendRow(w, "a\t1\t1", &o, nullptr), kTableBadObject);
    int32_t rows = 0;
    TableRowCount(w, &rows);
    // Each refused append above had a bad value or a bad object. The count staying at ten shows
    // that both are checked before a row is added.
    EXPECT_EQ(rows, 10); // nothing half-appended
    TableClose(w);

    ColumnDescriptor bad[2] = {Col("A", kColumnChar, 0), Col("B", kColumnFloat)};
    check("char width 0", TableCreate(dir_.File("x.tab").c_str(), bad, 2, nullptr, 5),
          kTableBadArgument);
    // The first column now shares the name of the second, "B", while its width is valid, so the
    // name is the single cause of the refusal.
    bad[0] = Col("B", kColumnChar, 10);
    check("same name", TableCreate(dir_.File("x.tab").c_str(), bad, 2, nullptr, 5),
          kTableBadArgument);
    bad[0] = Col("say \"x\"", kColumnChar, 10);
    check("bad name", TableCreate(dir_.File("x.tab").c_str(), bad, 2, nullptr, 5),
          kTableBadArgument);
    check("no folder", TableCreate(dir_.File("no/x.tab").c_str(), &col, 1, nullptr, 5),
          kTableNotFound);
    // The refused calls must not leave a partly created table: arguments are checked before a file
    // is made.
    EXPECT_FALSE(std::filesystem::exists(dir_.File("x.tab")));
}

// Result tables name their columns after grids and labels: "#", "EVec#0", "Non grouped",
// "1990-rain". Such names are kept in double quotes in the .tab and the .map and read back
// byte for byte, in a plain table and in a mappable one.
TEST_F(TableTest, ColumnNamesWithSignsBlanksAndLeadingDigits) {
    // The list includes blanks at both ends, a byte above 127 and a name of 31 bytes, the longest
    // that still leaves room for the terminating zero.
    const std::vector<std::string> names = {"#",         "EVec#0",   "Non grouped", "1990-rain",
                                            " padded ",  "Plain_1",  "caf\xe9 & co",
                                            std::string(31, 'n')};
    std::vector<ColumnDescriptor> cols;
    for (const std::string &n : names)
        cols.push_back(Col(n.c_str(), kColumnChar, 12));
    const CoordStruct utm = System(kUtm14);
    // The cast gives both entries of the list the same pointer type, without which it would not
    // compile. Null makes the plain table, the other the mappable one.
    for (const CoordStruct *cs : {static_cast<const CoordStruct *>(nullptr), &utm}) {
        TableHandle h = TableCreate(path_.c_str(), cols.data(), static_cast<int32_t>(cols.size()),
                                    cs, kTableCreateOption);
        ASSERT_NE(h, 0) << TableLastError();
        ASSERT_EQ(TableAppendRow(h, "a\tb\tc\td\te\tf\tg\th\t", nullptr, nullptr), 1);
        ASSERT_EQ(TableClose(h), 1);
        EXPECT_NE(ReadText(path_).find("\"Non grouped\" Char (12) ;"), std::string::npos);
        // A name made of a letter followed by letters, digits and underscores is written bare, so
        // quoting is applied where it is needed and not throughout.
        EXPECT_NE(ReadText(path_).find("    Plain_1 Char (12) ;"), std::string::npos);

        h = TableOpen(path_.c_str(), kTableModeRead);
        ASSERT_NE(h, 0) << TableLastError();
        ASSERT_EQ(TableColumnCount(h, nullptr), static_cast<int32_t>(names.size()));
        std::vector<ColumnDescriptor> back(names.size());
        ASSERT_EQ(TableColumnInfo(h, back.data()), 1);
        for (size_t i = 0; i < names.size(); ++i)
            EXPECT_EQ(std::string(back[i].name), names[i]) << i;
        char text[kMIAttrStrSize];
        ASSERT_EQ(TableReadRow(h, 1, text, nullptr), 1);
        EXPECT_STREQ(text, "\"a\"\t\"b\"\t\"c\"\t\"d\"\t\"e\"\t\"f\"\t\"g\"\t\"h\"");
        // Both rounds use the same path, so the first table has to be gone before the mappable one
        // is created.
        ASSERT_EQ(TableDrop(h), 1);
    }

    // Refused: empty, 32 bytes (no room for the end), a control character, a double quote,
    // and two names that differ only by letter case.
    const std::vector<std::string> refused = {"", std::string(32, 'n'), "tab\there",
                                              "say \"x\"", "\x7f"};
    for (const std::string &n : refused) {
        ColumnDescriptor c = Col("x", kColumnFloat);
        // The name is copied in by hand, past the helper, so that 32 bytes can fill the field with
        // no terminating zero. The library must not read beyond the field in search of the end.
        std::memset(c.name, 0, sizeof c.name);
        std::memcpy(c.name, n.data(), std::min(n.size(), sizeof c.name));
        EXPECT_EQ(TableCreate(dir_.File("x.tab").c_str(), &c, 1, nullptr, kTableCreateOption), 0)
            << n;
        EXPECT_EQ(TableLastError(), kTableBadArgument) << n;
    }
    ColumnDescriptor twins[2] = {Col("Non grouped", kColumnFloat), Col("NON GROUPED", kColumnFloat)};
    EXPECT_EQ(TableCreate(dir_.File("x.tab").c_str(), twins, 2, nullptr, kTableCreateOption), 0);
    EXPECT_FALSE(std::filesystem::exists(dir_.File("x.tab")));

    // A hand-written .tab with a quoted name that holds a control character is damaged.
    WriteText(dir_.File("bad.tab"), "!table\r\n!version 300\r\n!charset WindowsLatin1\r\n\r\n"
                                    "Definition Table\r\n  Type NATIVE Charset \"WindowsLatin1\"\r\n"
                                    "  Fields 1\r\n    \"a\x01b\" Float ;\r\n  File \"bad.dat\"\r\n");
    // An empty data file is put in place so that the refusal comes from the definition and not
    // from a missing file.
    WriteText(dir_.File("bad.dat"), "");
    EXPECT_EQ(TableOpen(dir_.File("bad.tab").c_str(), kTableModeRead), 0);
    EXPECT_EQ(TableLastError(), kTableDamagedDefinition);
}

TEST_F(TableTest, OtherKindsOfTableAreSentBackToTheHost) {
    WriteText(dir_.File("grid.tab"),
              "!table\r\n!version 300\r\n!charset WindowsLatin1\r\n\r\nDefinition Table\r\n"
              "  File \"grid.grd\"\r\n  Type \"RASTER\"\r\n  (0,0) (0,0) Label \"Pt 1\",\r\n");
    EXPECT_EQ(TableOpen(dir_.File("grid.tab").c_str(), 1), 0);
    EXPECT_EQ(TableLastError(), kTableNotNative);
    WriteText(dir_.File("native.tab"),
              "!table\r\n!version 300\r\n!charset WindowsLatin1\r\n\r\nDefinition Table\r\n"
              "  Type NATIVE Charset \"WindowsLatin1\"\r\n  Fields 1\r\n    A Integer ;\r\n");
    // The definition says NATIVE but names no data file, and the answer is the same "not native"
    // code as for the raster.
    EXPECT_EQ(TableOpen(dir_.File("native.tab").c_str(), 1), 0);
    EXPECT_EQ(TableLastError(), kTableNotNative);
    WriteText(dir_.File("newer.tab"), "!table\r\n!version 2000\r\n");
    EXPECT_EQ(TableOpen(dir_.File("newer.tab").c_str(), 1), 0);
    // Nothing follows the version line, yet the code is "unsupported" and not "damaged": the
    // version is judged before the rest of the definition is missed.
    EXPECT_EQ(TableLastError(), kTableUnsupportedContent);
}

TEST(TableLibrary, EveryEntryIsBoundByItsNumber) {
    win::Module m = win::LoadLibrary(std::string(OV_BIN_DIR) + "/bvtables32.so");
    ASSERT_NE(m, nullptr);
    for (int n : {102, 106, 110, 113, 115, 116, 118, 119, 121, 125, 127,
                  133, 134, 135, 142, 143, 144, 145, 146, 147, 148, 149})
        EXPECT_NE(win::GetProcByNumber(m, n), nullptr) << n;
    // The pointers come back untyped, so each is cast to the signature of its entry. They are
    // valid while the module is loaded, which is why it is freed at the very end.
    auto init = reinterpret_cast<TableLibraryInitFn>(win::GetProcByNumber(m, 133));
    auto term = reinterpret_cast<TableLibraryTermFn>(win::GetProcByNumber(m, 142));
    EXPECT_NE(init(kTableLibraryInitValue), 0);
    EXPECT_NE(init(0), 0); // any value is taken
    EXPECT_NE(term(), 0);
    // Ending twice in a row must succeed as well, so callers need not pair the two entries
    // exactly.
    EXPECT_NE(term(), 0);
    auto datum = reinterpret_cast<DatumParametersFn>(win::GetProcByNumber(m, 118));
    DatumBlock b;
    ASSERT_EQ(datum(104, &b), 1);
    EXPECT_EQ(b.ellipsoid, 28);
    win::FreeLibrary(m);
}

TEST(TableLibrary, ProjDefinitions) {
    char text[512];
    CoordStruct utm = System(kUtm14);
    ASSERT_EQ(TableProjDefinition(&utm, text, sizeof text), 1);
    // The whole text is compared, so a change in order, spacing or number format fails too. Datum
    // 104 gives seven zeros for the shift.
    EXPECT_STREQ(text, "+proj=tmerc +lon_0=-99 +lat_0=0 +k_0=0.9996 +x_0=500000 +y_0=0 "
                       "+a=6378137 +rf=298.257223563 +towgs84=0,0,0,0,0,0,0 +pm=0 +to_meter=1 "
                       "+no_defs +type=crs");
    // False eastings are metres to PROJ whatever the clause's units.
    CoordStruct feet = System("CoordSys Earth Projection 3, 74, \"survey ft\", -120.5, 36, "
                              "37.0666666667, 38.4333333333, 6561666.667, 1640416.667");
    ASSERT_EQ(TableProjDefinition(&feet, text, sizeof text), 1);
    // 6561666.667 survey feet times 0.3048006096012192 is 2000000.0001016 metres. The scale itself
    // still appears in +to_meter, for the coordinates.
    EXPECT_NE(std::strstr(text, "+x_0=2000000.0001016"), nullptr) << text;
    EXPECT_NE(std::strstr(text, "+to_meter=0.3048006096012192"), nullptr) << text;
    CoordStruct paris = System("CoordSys Earth Projection 1, 1002");
    ASSERT_EQ(TableProjDefinition(&paris, text, sizeof text), 1);
    // The datum has its own prime meridian, so the definition carries the Paris offset in degrees
    // as well as the three shifts.
    EXPECT_NE(std::strstr(text, "+towgs84=-168,-60,320,0,0,0,0 +pm=2.33722917"), nullptr) << text;
    CoordStruct danish = System("CoordSys Earth Projection 21, 104, \"m\", 9, 0, 1, 200000, 0");
    // This projection has no PROJ definition here, so the call fails with "no reprojection"
    // instead of writing something approximate.
    EXPECT_EQ(TableProjDefinition(&danish, text, sizeof text), 0);
    EXPECT_EQ(TableLastError(), kTableNoReprojection);
    // Twenty bytes cannot hold the definition. The call fails and does not report a truncated text
    // as a success.
    EXPECT_EQ(TableProjDefinition(&utm, text, 20), 0);

    double xy[2] = {512345.25, 4123456.5};
    CoordStruct ll = System(kLongLat);
    // The points are converted in place, so `xy` holds longitude and latitude afterwards.
    ASSERT_EQ(TableReprojectPoints(&utm, &ll, 1, xy), 1);
    std::vector<double> want = ProjUtm14ToLongLat({512345.25, 4123456.5});
    EXPECT_NEAR(xy[0], want[0], 1e-9);
    EXPECT_NEAR(xy[1], want[1], 1e-9);
}

// What a temporary table made in `from` gives back: the points appended, read in `to`.
struct Converted {
    int16_t ok = 0;
    int32_t code = kTableOk;
    std::vector<double> xy;
};

// This is the reference that the direct conversion is held to: create a table, append the points,
// set the read system, read them back. The points are taken by value, so the caller's copy stays
// as it was.
Converted ThroughATable(const std::string &path, const CoordStruct &from, const CoordStruct &to,
                        std::vector<double> xy) {
    Converted out;
    ColumnDescriptor column = Col("a", kColumnChar, 1);
    TableHandle h = TableCreate(path.c_str(), &column, 1, &from, kTableCreateOption);
    auto fail = [&] {
        // The error is saved before the table is dropped, as a later library call may change it.
        // `xy` is captured by reference, so a failed read returns the points before it converted
        // and the rest untouched.
        out.code = TableLastError();
        if (h)
            TableDrop(h);
        out.xy = xy;
        return out;
    };
    if (!h)
        return fail();
    TableObject o{};
    o.kind = kObjectPoint;
    // The points are appended in full before any is read. A bad number in the middle is thus found
    // before the first conversion, and the result then holds the original points.
    for (size_t i = 0; i < xy.size(); i += 2) {
        o.point.x = xy[i];
        o.point.y = xy[i + 1];
        if (!TableAppendRow(h, nullptr, &o, nullptr))
            return fail();
    }
    if (!TableSetReadCoordSys(h, &to))
        return fail();
    for (size_t i = 0; i < xy.size(); i += 2) {
        // Two numbers make one point and rows start at 1, so i = 0 reads row 1 and i = 2 reads row
        // 2.
        if (!TableReadRow(h, static_cast<int32_t>(i / 2 + 1), nullptr, &o))
            return fail();
        xy[i] = o.point.x;
        xy[i + 1] = o.point.y;
    }
    TableDrop(h);
    out.ok = 1;
    out.xy = xy;
    return out;
}

// One call replaces the whole table. It works in place on the local copy, so after a failure `xy`
// shows exactly which points had been converted.
Converted Directly(const CoordStruct &from, const CoordStruct &to, std::vector<double> xy) {
    Converted out;
    out.ok = TableConvertPointsAsRead(&from, &to, static_cast<int32_t>(xy.size() / 2), xy.data());
    out.code = out.ok ? kTableOk : TableLastError();
    out.xy = xy;
    return out;
}

void ExpectSame(const Converted &table, const Converted &direct, const std::string &what) {
    EXPECT_EQ(direct.ok, table.ok) << what;
    EXPECT_EQ(direct.code, table.code) << what;
    // A fatal check, because the byte comparison below would read past the shorter vector if the
    // sizes differed.
    ASSERT_EQ(direct.xy.size(), table.xy.size()) << what;
    // Comparing bytes tells -0.0 from 0.0 and lets equal NaN patterns match, neither of which ==
    // does. Empty vectors are passed over because their data pointer may be null.
    EXPECT_TRUE(table.xy.empty() || std::memcmp(direct.xy.data(), table.xy.data(),
                                                table.xy.size() * sizeof(double)) == 0)
        << what;
}

// The order matters: the threaded part of the test takes the first three by index as UTM,
// longitude and latitude, and feet. The two systems that are not on the earth add pairs that must
// fail alike on both sides.
const char *const kSystems[] = {
    kUtm14,
    kLongLat,
    "CoordSys Earth Projection 3, 74, \"survey ft\", -120.5, 36, 37.0666666667, 38.4333333333, "
    "6561666.667, 1640416.667",
    "CoordSys Earth Projection 1, 1002",
    "CoordSys Earth Projection 1, 1000",
    "CoordSys Earth Projection 8, 104, \"m\", 3, 0, 0.9996, 500000, 0",
    "CoordSys Earth Projection 9, 62, \"ft\", -96, 23, 29.5, 45.5, 0, 0",
    "CoordSys NonEarth Units \"m\" Bounds (0, 0) (100, 100)",
    "CoordSys NonEarth Units \"ft\" Bounds (0, 0) (100, 100)",
};

// Points that make sense in every system above: degrees where longitude and latitude are
// read, metres or feet near the middle of a zone elsewhere.
std::vector<double> PointsFor(const CoordStruct &cs) {
    // The sets include a negative zero and values with many digits, so that a sign or a last bit
    // lost on one of the two routes shows up.
    if (cs.type == kCoordLongLat)
        return {-99.25, 37.125, -98.0000001, 36.9999999, -0.0, 45.5, 2.35, 48.85};
    return {512345.25, 4123456.5, 499999.9999, 0.0, -0.0, 4000000.125, 1e-7, 1234567.890123};
}

TEST_F(TableTest, PointsConvertAsATableOfThemGivesThemBack) {
    // Every pair, twice over and in turn, so that kept conversions are found again and
    // pushed out by others, each time giving the table's numbers to the bit.
    std::vector<CoordStruct> systems;
    for (const char *clause : kSystems)
        systems.push_back(System(clause));
    // Nine systems give 81 ordered pairs per round, among them each system to itself. The second
    // round meets the conversions again after the others have been used.
    for (int round = 0; round < 2; ++round) {
        for (size_t a = 0; a < systems.size(); ++a) {
            for (size_t b = 0; b < systems.size(); ++b) {
                std::vector<double> xy = PointsFor(systems[a]);
                std::string what = std::string(kSystems[a]) + " -> " + kSystems[b];
                ExpectSame(ThroughATable(path_, systems[a], systems[b], xy),
                           Directly(systems[a], systems[b], xy), what);
            }
        }
    }
    // The table is dropped on success and on failure alike, so none may be left after the 162
    // runs.
    EXPECT_FALSE(std::filesystem::exists(path_));

    // The cached conversion of one thread is not another's: threads converting at once get
    // what one thread alone gets.
    CoordStruct utm = systems[0], ll = systems[1], feet = systems[2];
    std::vector<double> xy = PointsFor(utm);
    // The expected values are computed on this thread before the others start, and the threads
    // then just read them.
    Converted toLongLat = Directly(utm, ll, xy), toFeet = Directly(utm, feet, xy);
    std::vector<std::thread> threads;
    // Integers and not bool: a vector of bool packs several flags into one word, and threads
    // setting neighbouring flags would race. Here each thread writes an element of its own.
    std::vector<int> same(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            bool all = true;
            for (int i = 0; i < 50; ++i) {
                // At the same step neighbouring threads ask for different targets, and each thread
                // switches target from one step to the next. A conversion shared by mistake would
                // give the other system's numbers.
                Converted c = Directly(utm, (t + i) % 2 ? ll : feet, xy);
                all = all && c.xy == ((t + i) % 2 ? toLongLat : toFeet).xy;
            }
            same[t] = all;
        });
    }
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(same, std::vector<int>(4, 1));
}

TEST_F(TableTest, PointsThatCannotConvertFailAsInATable) {
    CoordStruct utm = System(kUtm14), ll = System(kLongLat);
    // `code` states the expected failure, so the two routes cannot pass merely by agreeing on a
    // wrong one.
    struct Case {
        const char *what;
        CoordStruct from, to;
        std::vector<double> xy;
        int32_t code;
    };
    const double nan = std::nan("");
    const Case cases[] = {
        // Beyond the pole: the points before it are converted, it and the rest are not.
        {"a latitude beyond the pole",
         ll,
         utm,
         {-99, 37, -98.5, 36, -99, 95, -98, 38},
         kTableReprojectionFailed},
        {"a point that is no number",
         utm,
         ll,
         {512345, 4123456, nan, 1, 500000, 0},
         kTableBadObject},
        {"an infinite point", utm, ll, {512345, HUGE_VAL}, kTableBadObject},
        {"a system without its parameters",
         System("CoordSys Earth Projection 8, 104, \"m\""),
         ll,
         {512345, 4123456},
         kTableNoReprojection},
        {"a system no table is made in",
         System("CoordSys Earth Projection 31, 104"),
         ll,
         {512345, 4123456},
         kTableBadCoordSys},
        {"no conversion",
         utm,
         System("CoordSys NonEarth Units \"m\" Bounds (0, 0) (1, 1)"),
         {512345, 4123456},
         kTableNoReprojection},
        {"no conversion and no points",
         utm,
         System("CoordSys NonEarth Units \"m\" Bounds (0, 0) (1, 1)"),
         {},
         kTableNoReprojection},
    };
    for (const Case &c : cases) {
        // The second run meets whatever the first failure left behind. A kept conversion that had
        // just failed must behave as it did the first time.
        for (int twice = 0; twice < 2; ++twice) {
            Converted table = ThroughATable(path_, c.from, c.to, c.xy);
            EXPECT_EQ(table.code, c.code) << c.what;
            ExpectSame(table, Directly(c.from, c.to, c.xy), c.what);
        }
    }
    // A failure late in a long run of points leaves every point from it on as it was.
    std::vector<double> many;
    // Point 2500 has latitude 91 and the others lie between 37 and 37.3. The first 2500 points
    // must come back converted and the last 500 as given, the failing one included.
    for (int i = 0; i < 3000; ++i) {
        many.push_back(-99 + i * 1e-4);
        many.push_back(i == 2500 ? 91 : 37 + i * 1e-4);
    }
    Converted table = ThroughATable(path_, ll, utm, many);
    EXPECT_EQ(table.code, kTableReprojectionFailed);
    ExpectSame(table, Directly(ll, utm, many), "late failure");
    // A null system is refused even with zero points, so the arguments are checked before an empty
    // list can count as done.
    EXPECT_EQ(TableConvertPointsAsRead(nullptr, &ll, 0, nullptr), 0);
    EXPECT_EQ(TableLastError(), kTableBadArgument);
}

TEST_F(TableTest, ReadPointsGetTheNumbersOfTheirOwnConversion) {
    // Points of several blocks of rows, lines among them and one point beyond the pole, read
    // in the read system in and out of order: each gives what converting it alone gives.
    CoordStruct ll = System(kLongLat), utm = System(kUtm14);
    ColumnDescriptor column = Col("a", kColumnChar, 1);
    TableHandle h = TableCreate(path_.c_str(), &column, 1, &ll, kTableCreateOption);
    ASSERT_NE(h, 0);
    constexpr int kRows = 9000;
    // The same formula builds the rows and the expected values. Index 4500 has latitude 95, and as
    // 4500 leaves 6 when divided by 7 and 1 when divided by 11, that row is a plain point.
    auto pointOf = [](int i) {
        return std::vector<double>{-100.5 + i * 1e-4, i == 4500 ? 95.0 : 30 + i * 1e-3};
    };
    for (int i = 0; i < kRows; ++i) {
        TableObject o{};
        std::vector<double> xy = pointOf(i);
        if (i % 7 == 3) {
            o.kind = kObjectLine;
            o.line = {kObjectLine, {}, xy[0], xy[1], xy[0] + 0.5, xy[1] + 0.5, {1, 0, 2, 0, 0}};
        } else {
            o.kind = i % 11 == 5 ? kObjectFontPoint : kObjectPoint;
            o.point.x = xy[0];
            o.point.y = xy[1];
            // A font point needs the name of its font. It stores its place in the same fields as a
            // plain point, so both are checked in one branch.
            if (o.kind == kObjectFontPoint)
                std::snprintf(o.point.name, sizeof o.point.name, "Symbols");
        }
        ASSERT_EQ(TableAppendRow(h, nullptr, &o, nullptr), 1) << i;
    }
    // The expected values start from the system as the table reports it, not from the one passed
    // in, so both conversions begin with identical parameters.
    CoordStruct stored;
    ASSERT_EQ(TableCoordSys(h, &stored), 1);
    auto check = [&](int row, const char *when) {
        TableObject o;
        int16_t ok = TableReadRow(h, row + 1, nullptr, &o);
        std::vector<double> want = pointOf(row);
        int16_t wantOk = 1;
        if (row % 7 == 3) {
            want.push_back(want[0] + 0.5);
            want.push_back(want[1] + 0.5);
            // A line is converted as two points in one call. Its first and last numbers are then
            // compared, so an end that was left out would show.
            wantOk = TableReprojectPoints(&stored, &utm, 2, want.data());
            EXPECT_EQ(o.line.x1, want[0]) << when << row;
            EXPECT_EQ(o.line.y2, want[3]) << when << row;
        } else {
            wantOk = TableReprojectPoints(&stored, &utm, 1, want.data());
            // Two doubles are compared from x onwards, which relies on y following it directly.
            // The check runs on the failing row too: the table must hand back the same numbers
            // that the single conversion leaves.
            EXPECT_EQ(std::memcmp(&o.point.x, want.data(), 2 * sizeof(double)), 0) << when << row;
        }
        EXPECT_EQ(ok, wantOk) << when << row;
        if (!ok) {
            EXPECT_EQ(TableLastError(), kTableReprojectionFailed) << when << row;
        }
    };
    ASSERT_EQ(TableSetReadCoordSys(h, &utm), 1);
    // The order starts at the last row, then takes the failing one, and visits both sides of 4096.
    // Conversions prepared for a run of rows must not assume that reading begins at the top.
    for (int row : {8999, 4500, 0, 4096, 4095, 8192, 17})
        check(row, "out of order ");
    for (int row = 0; row < kRows; ++row)
        check(row, "in order ");
    TableObject o;
    // Row 4500 is index 4499, directly before the failing point. One bad point must not make its
    // neighbours fail.
    ASSERT_EQ(TableReadRow(h, 4500, nullptr, &o), 1); // beside the point that fails

    // A point replaced, and another read system, are read as they now are.
    TableObject moved{};
    moved.kind = kObjectPoint;
    moved.point.x = -99;
    moved.point.y = 45;
    // Row 2 has already been read in the target system, so a converted value may have been kept
    // for it. The replaced point must not be answered with the old one.
    ASSERT_EQ(TableWriteRow(h, 2, nullptr, &moved), 1);
    ASSERT_EQ(TableReadRow(h, 2, nullptr, &o), 1);
    std::vector<double> want = {-99, 45};
    ASSERT_EQ(TableReprojectPoints(&stored, &utm, 1, want.data()), 1);
    EXPECT_EQ(o.point.x, want[0]);
    EXPECT_EQ(o.point.y, want[1]);
    ASSERT_EQ(TableSetReadCoordSys(h, nullptr), 1);
    ASSERT_EQ(TableReadRow(h, 2, nullptr, &o), 1);
    // Exact stored numbers again: changing the read system has to discard what was converted for
    // the previous one.
    EXPECT_EQ(o.point.x, -99);
    EXPECT_EQ(o.point.y, 45);
    TableDrop(h);
}

TEST_F(TableTest, ConversionsKeptForLaterTablesGiveTheNumbersOfANewOne) {
    // The conversion a closed table leaves behind serves the next table in the same systems,
    // on any thread and after points that failed: every point as a conversion made for it alone
    // gives it, tables open at once never share one, and one of another pair is never taken.
    CoordStruct ll = System(kLongLat);
    // The two targets differ in datum and in central meridian, so a conversion taken from the
    // wrong pair gives clearly different numbers.
    const CoordStruct targets[2] = {
        System(kUtm14),
        System("CoordSys Earth Projection 8, 62, \"m\", -93, 0, 0.9996, 500000, 0")};
    ColumnDescriptor column = Col("a", kColumnChar, 1);
    TableHandle h = TableCreate(path_.c_str(), &column, 1, &ll, kTableCreateOption);
    ASSERT_NE(h, 0);
    constexpr int kRows = 3 * 4096 + 100; // several blocks, so that threads convert some
    // Row index 5000 lies past the first 4096 rows and before the last ones, so whole blocks
    // without a failure stand on either side of it.
    constexpr int kFailing = 5000;
    std::vector<double> xy;
    for (int i = 0; i < kRows; ++i) {
        TableObject o{};
        o.kind = kObjectPoint;
        o.point.x = -101 + i * 1e-4;
        o.point.y = i == kFailing ? 95.0 : 20 + i * 1e-3;
        xy.push_back(o.point.x);
        xy.push_back(o.point.y);
        ASSERT_EQ(TableAppendRow(h, nullptr, &o, nullptr), 1) << i;
    }
    ASSERT_EQ(TableClose(h), 1);
    std::vector<double> want[2];
    // The reference comes straight from PROJ, with a fresh context for each target, so no
    // conversion that the library keeps can influence it. The definitions are the library's own
    // text, so both sides use the same parameters.
    for (int k = 0; k < 2; ++k) {
        char from[512], to[512];
        ASSERT_EQ(TableProjDefinition(&ll, from, sizeof from), 1);
        ASSERT_EQ(TableProjDefinition(&targets[k], to, sizeof to), 1);
        PJ_CONTEXT *ctx = proj_context_create();
        PJ *raw = proj_create_crs_to_crs(ctx, from, to, nullptr);
        PJ *pj = proj_normalize_for_visualization(ctx, raw);
        ASSERT_NE(pj, nullptr);
        want[k] = xy;
        // x and y alternate in a single array, so each series has a stride of two doubles and y
        // starts one double later. Both are overwritten in place.
        proj_trans_generic(pj, PJ_FWD, want[k].data(), 2 * sizeof(double), kRows,
                           want[k].data() + 1, 2 * sizeof(double), kRows, nullptr, 0, 0, nullptr, 0,
                           0);
        proj_destroy(pj);
        proj_destroy(raw);
        proj_context_destroy(ctx);
    }
    // If both targets gave the same numbers, a mixed-up conversion could not be noticed by the
    // checks below.
    ASSERT_NE(want[0][0], want[1][0]);

    // Every row of one open table in target k; the number of rows that are not as wanted.
    auto readAll = [&](int k) {
        int differing = 0;
        TableHandle r = TableOpen(path_.c_str(), kTableModeRead);
        if (!r || TableSetReadCoordSys(r, &targets[k]) != 1)
            return -1;
        // The stride of 997 passes from row 5409 to row 4412 and so misses row 5001, the failing
        // one. Each read in this loop is expected to succeed.
        for (int row = kRows; row >= 1; row -= 997) // out of order first
            differing += TableReadRow(r, row, nullptr, nullptr) != 1;
        for (int row = 0; row < kRows; ++row) {
            TableObject o;
            const int16_t ok = TableReadRow(r, row + 1, nullptr, &o);
            // The failing point counts as right when it is refused with the reprojection code.
            // Success, or another code, adds to the differences.
            if (row == kFailing)
                differing += ok != 0 || TableLastError() != kTableReprojectionFailed;
            else
                differing +=
                    ok != 1 || std::memcmp(&o.point.x, &want[k][2 * row], 2 * sizeof(double)) != 0;
        }
        TableClose(r);
        return differing;
    };
    // Repeated counts run with conversions left by the previous pass, and moving from 1 to 4 and
    // back hands them between one thread and several.
    for (unsigned threads : {1u, 1u, 4u, 4u, 1u}) {
        win::OverrideRowThreads(threads);
        // The order 0, 1, 1, 0 covers a change of target, the same target twice in a row and a
        // return to the earlier one.
        for (int k : {0, 1, 1, 0})
            EXPECT_EQ(readAll(k), 0) << threads << " threads, target " << k;
    }
    // -2 means that a reader never stored a result and -1 that it could not open the table or set
    // its system. Neither can be mistaken for the 0 of a perfect read.
    std::vector<int> differing(4, -2);
    std::vector<std::thread> readers;
    win::OverrideRowThreads(4);
    // Two readers share each target and all have the table open together, which is when a
    // conversion used by two tables at once would corrupt results. Assertions wait until the
    // threads have joined.
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&, t] { differing[t] = readAll(t % 2); });
    for (std::thread &t : readers)
        t.join();
    win::OverrideRowThreads(0);
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(differing[t], 0) << "reader " << t;
}

TEST_F(TableTest, TablesReadTheSameOnAnyNumberOfThreads) {
    // A map of several megabytes, read in pieces on several threads, and points of many blocks
    // of rows converted on several threads: every row, object and failure as on one thread.
    CoordStruct ll = System(kLongLat), utm = System(kUtm14);
    ColumnDescriptor column = Col("n", kColumnInteger);
    TableHandle h = TableCreate(path_.c_str(), &column, 1, &ll, kTableCreateOption);
    ASSERT_NE(h, 0);
    constexpr int kRows = 20000;
    // 12345 leaves 25 when divided by 160 and 3 when divided by 11, so this row takes the last
    // branch below and is a point.
    constexpr int kFailing = 12345; // beyond the pole
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> lon(-101.9, -96.1), lat(25, 60);
    std::vector<double> vertices(2 * 1000);
    for (int i = 0; i < kRows; ++i) {
        TableObject o{};
        if (i % 160 == 7) {
            // The distance from the start of the array tells which number this is: even places are
            // x and get a longitude, odd ones are y and get a latitude.
            for (double &v : vertices)
                v = (&v - vertices.data()) % 2 ? lat(random) : lon(random);
            o.kind = kObjectPolyline;
            o.polyline.count = static_cast<int32_t>(vertices.size() / 2);
            o.polyline.points = vertices.data();
            // The row's own number goes into the pen, so a polyline attached to the wrong row
            // shows even before its vertices are compared.
            o.polyline.pen = {1, 0, 2, 0, static_cast<int32_t>(i)};
        } else if (i % 11 == 5) {
            o.kind = kObjectLine;
            o.line = {kObjectLine, {}, lon(random), lat(random), lon(random), lat(random),
                      {1, 0, 2, 0, 0}};
        } else {
            o.kind = kObjectPoint;
            o.point.x = lon(random);
            o.point.y = i == kFailing ? 95.0 : lat(random);
            o.point.shape = static_cast<uint16_t>(31 + i % 3);
            o.point.size = 5;
        }
        const std::string text = std::to_string(i);
        ASSERT_EQ(TableAppendRow(h, text.c_str(), &o, nullptr), 1) << i;
    }
    ASSERT_EQ(TableClose(h), 1);

    // Every row as stored and then in the read system, in order.
    auto readAll = [&](unsigned threads) {
        win::OverrideRowThreads(threads);
        std::vector<std::string> rows;
        TableHandle r = TableOpen(path_.c_str(), kTableModeRead);
        EXPECT_NE(r, 0) << TableLastError();
        // Null comes first, so the stored values are read before any conversion is asked for. The
        // result holds 20000 entries as stored, followed by 20000 in the target system.
        const CoordStruct *systems[] = {nullptr, &utm};
        for (const CoordStruct *cs : systems) {
            EXPECT_EQ(TableSetReadCoordSys(r, cs), 1);
            for (int row = 1; row <= kRows; ++row) {
                char text[kMIAttrStrSize];
                TableObject o;
                if (TableReadRow(r, row, text, &o) != 1) {
                    // A failure is kept as an entry of its own, so the positions stay aligned and
                    // the failing row must be the same on any number of threads.
                    rows.push_back("failed " + std::to_string(TableLastError()));
                } else if (o.kind == kObjectPolyline) {
                    // the vertices as they lie in memory, bit for bit
                    const auto *bytes = reinterpret_cast<const char *>(o.polyline.points);
                    rows.push_back(std::string(text) + " pline " + PenText(o.polyline.pen) +
                                   std::string(bytes, 2 * sizeof(double) * o.polyline.count));
                } else {
                    rows.push_back(std::string(text) + " " + Describe(o));
                }
            }
        }
        TableClose(r);
        win::OverrideRowThreads(0);
        return rows;
    };
    const std::vector<std::string> one = readAll(1);
    ASSERT_EQ(one.size(), 2u * kRows);
    // Adding kRows selects the second pass. The same point reads without trouble in the first,
    // since latitude 95 is just a stored number there. The row after it must give an object again.
    EXPECT_EQ(one[kRows + kFailing], "failed " + std::to_string(kTableReprojectionFailed));
    EXPECT_NE(one[kRows + kFailing + 1].find("201 "), std::string::npos);
    for (unsigned threads : {2u, 8u}) {
        const std::vector<std::string> many = readAll(threads);
        ASSERT_EQ(many.size(), one.size()) << threads;
        int differing = 0;
        for (size_t i = 0; i < one.size(); ++i) {
            // At most three differences are printed, though all are counted, since one misplaced
            // piece could otherwise flood the log. The remainder gives the row in either pass:
            // entry 32345 is row 12346.
            if (many[i] != one[i] && ++differing <= 3)
                ADD_FAILURE() << threads << " threads, row " << i % kRows + 1 << ": " << many[i]
                              << "\n one thread: " << one[i];
        }
        EXPECT_EQ(differing, 0) << threads;
    }
}

TEST_F(TableTest, TablesWriteTheSameOnAnyNumberOfThreads) {
    // Rows of many blocks, written out on several threads: every file byte for byte as on one
    // thread, the rows in the order they were appended, the sizes in the .tab those of the files.
    CoordStruct ll = System(kLongLat);
    const ColumnDescriptor columns[] = {Col("Name", kColumnChar, 12), Col("n", kColumnInteger)};
    constexpr int kRows = 9000;
    auto write = [&](unsigned threads) {
        win::OverrideRowThreads(threads);
        TableHandle h = TableCreate(path_.c_str(), columns, 2, &ll, kTableCreateOption);
        EXPECT_NE(h, 0);
        // The generator is seeded anew in each call, so every run appends identical rows and a
        // difference in the files can come just from how they were written.
        std::mt19937_64 random(11);
        std::uniform_real_distribution<double> lon(-101.9, -96.1), lat(25, 60);
        std::vector<double> ring(2 * 7);
        for (int i = 0; i < kRows; ++i) {
            TableObject o{};
            if (i % 3 == 0) {
                for (double &v : ring)
                    v = (&v - ring.data()) % 2 ? lat(random) : lon(random);
                TablePart part{7, 0, ring.data()};
                // The region is filled through its own member, whose kind field serves as the kind
                // of the whole object, as with the line objects in the tests above.
                o.region.kind = kObjectRegion;
                o.region.ringCount = 1;
                o.region.rings = &part;
                o.region.pen = {1, 0, 2, 0, i};
                o.region.brush = {2, 0xFFFF00, -1};
                o.region.labelX = ring[0];
                o.region.labelY = ring[1];
                // The text has a quote in the middle and none at its start, so it is taken as
                // plain text up to the TAB. Row 0 is given as r"0 and stored as "r""0".
                const std::string text = "r\"" + std::to_string(i) + "\t" + std::to_string(i);
                EXPECT_EQ(TableAppendRow(h, text.c_str(), &o, nullptr), 1) << i;
            } else {
                o.kind = kObjectPoint;
                o.point.x = lon(random);
                o.point.y = lat(random);
                o.point.shape = 35;
                o.point.size = 5;
                const std::string text = "p" + std::to_string(i) + "\t" + std::to_string(i);
                EXPECT_EQ(TableAppendRow(h, text.c_str(), &o, nullptr), 1) << i;
            }
        }
        EXPECT_EQ(TableClose(h), 1);
        win::OverrideRowThreads(0);
        // The last four characters of the path are ".tab". Without them it is the common stem of
        // the three files.
        const std::string stem = path_.substr(0, path_.size() - 4);
        return std::vector<std::string>{ReadText(path_), ReadText(stem + ".map"),
                                        ReadText(stem + ".dat")};
    };
    // The single-threaded files are first checked on their own, rows and sizes, because comparing
    // runs alone would also accept the same mistake made on any number of threads.
    const std::vector<std::string> one = write(1);
    std::string dat;
    for (int i = 0; i < kRows; ++i)
        dat += (i % 3 == 0 ? "\"r\"\"" : "\"p") + std::to_string(i) + "\"," + std::to_string(i) +
               "\r\n";
    EXPECT_EQ(one[2], dat);
    EXPECT_NE(one[0].find("Bytes " + std::to_string(one[1].size()) + "\r\n"), std::string::npos);
    EXPECT_NE(one[0].find("Bytes " + std::to_string(one[2].size()) + "\r\n"), std::string::npos);
    // Each row adds an object of at least one line, so more line ends than rows shows that the map
    // really holds them and is not an empty file that compares equal.
    EXPECT_GT(std::count(one[1].begin(), one[1].end(), '\n'), kRows);
    for (unsigned threads : {2u, 3u, 8u}) {
        const std::vector<std::string> many = write(threads);
        EXPECT_EQ(many[0], one[0]) << threads << " threads: the .tab";
        // The comparison is made first and just its result is passed on, so a mismatch does not
        // print two large files.
        EXPECT_TRUE(many[1] == one[1]) << threads << " threads: the .map";
        EXPECT_TRUE(many[2] == one[2]) << threads << " threads: the .dat";
    }
}

TEST_F(TableTest, HandWrittenRowsReadAsTheyStand) {
    // Rows as other programs write them: doubled quotes, blanks around fields, exponents with
    // D, signs, empty fields, texts longer than their column, and the three kinds of line end.
    const ColumnDescriptor cols[] = {Col("Name", kColumnChar, 12), Col("Value", kColumnFloat),
                                     Col("Count", kColumnInteger), Col("Price", kColumnDecimal, 8),
                                     Col("Flag", kColumnLogical),  Col("Day", kColumnDate),
                                     Col("Small", kColumnSmallInt)};
    ColumnDescriptor withDecimals[7];
    std::memcpy(withDecimals, cols, sizeof cols);
    // The decimal column gets its two places after the fact, in a copy, because the helper takes a
    // name, a type and a width.
    withDecimals[3].decimals = 2;
    TableHandle h = TableCreate(path_.c_str(), withDecimals, 7, nullptr, kTableCreateOption);
    ASSERT_NE(h, 0);
    ASSERT_EQ(TableClose(h), 1);
    // Rows 3 and 6 end in a lone line feed and a lone carriage return, the rest in both. A blank
    // stands before a comma as well as after one, and row 5 leaves its integer, small integer and
    // date fields empty.
    const std::string dat = "\"plain\",1.5,3,2.50,T,\"20240131\",7\r\n"
                            "\"say \"\"hi\"\"\",  +2.5d3 ,4.6,-0.125,F,,-3\r\n"
                            "\"a,b\" ,-0,-0.5,1e2,\"T\",\"\",0\n"
                            "\"cut beyond twelve\",1D-3, 2147483647 ,0,\"F\",20000101,32767\r\n"
                            "\"\",0.0,,,F,,\r\n"
                            "\"\"\"\",1e308,-2147483648,123456.789,T,, -32768\r"
                            "\"x\"\"\",0.1000000000000000055511151231257827,1E+1,-1.005,F,,2\r\n";
    // 4.6 becomes 5 and -0.5 becomes -1 in the integer column, while -0.125 becomes -0.12 with two
    // places. -1.005 gives -1.00, as the nearest double lies just short of the half. 123456.79 has
    // nine characters yet is not cut to the width of 8. Quotes inside a text come back single, and
    // empty numbers as 0.
    const std::string want[] = {
        "\"plain\"\t1.5\t3\t2.50\tT\t20240131\t7",
        "\"say \"hi\"\"\t2500\t5\t-0.12\tF\t\t-3",
        "\"a,b\"\t0\t-1\t100.00\tT\t\t0",
        "\"cut beyond t\"\t0.001\t2147483647\t0.00\tF\t20000101\t32767",
        "\"\"\t0\t0\t0.00\tF\t\t0",
        "\"\"\"\t1e308\t-2147483648\t123456.79\tT\t\t-32768",
        "\"x\"\"\t0.1000000000000000055511151231257827\t10\t-1.00\tF\t\t2",
    };
    const std::string tabFile = ReadText(path_);
    std::string tab = tabFile;
    const std::string bytes = "Bytes ";
    // The table has no map, so the first "Bytes " is the size of the rows. It has to match the
    // text put in by hand, or the open would refuse the file before reading a row.
    size_t at = tab.find(bytes);
    ASSERT_NE(at, std::string::npos) << tab;
    size_t end = tab.find_first_not_of("0123456789", at + bytes.size());
    tab.replace(at + bytes.size(), end - at - bytes.size(), std::to_string(dat.size()));
    WriteText(path_, tab);
    WriteText(dir_.File("sample.dat"), dat);
    h = TableOpen(path_.c_str(), kTableModeRead);
    ASSERT_NE(h, 0) << TableLastError();
    ASSERT_EQ(TableRowCount(h, nullptr), 7);
    for (int r = 1; r <= 7; ++r) {
        char text[kMIAttrStrSize];
        ASSERT_EQ(TableReadRow(h, r, text, nullptr), 1) << r;
        EXPECT_EQ(text, want[r - 1]) << r;
    }
    TableClose(h);
}

TEST_F(TableTest, NumbersReadTheSameWhereverTheyStandInTheFile) {
    // Each form as the only row, and again with more rows after it: the two readings give the
    // same code and the same row text.
    const ColumnDescriptor col = Col("Value", kColumnFloat);
    TableHandle h = TableCreate(path_.c_str(), &col, 1, nullptr, kTableCreateOption);
    ASSERT_NE(h, 0);
    ASSERT_EQ(TableClose(h), 1);
    const std::string tabFile = ReadText(path_);
    // The open's code, or the row count and the first row's text.
    auto read = [&](const std::string &dat) -> std::pair<std::string, int> {
        std::string tab = tabFile;
        const std::string bytes = "Bytes ";
        const size_t at = tab.find(bytes);
        const size_t end = tab.find_first_not_of("0123456789", at + bytes.size());
        tab.replace(at + bytes.size(), end - at - bytes.size(), std::to_string(dat.size()));
        WriteText(path_, tab);
        WriteText(dir_.File("sample.dat"), dat);
        TableHandle t = TableOpen(path_.c_str(), kTableModeRead);
        if (!t)
            return {"code " + std::to_string(TableLastError()), 0};
        char text[kMIAttrStrSize] = "";
        std::string got = TableReadRow(t, 1, text, nullptr) == 1 ? text : "unreadable";
        const int rows = TableRowCount(t, nullptr);
        TableClose(t);
        return {got, rows};
    };
    // The list mixes forms that are numbers with ones that are not, such as "-" and "1.2.3", and
    // surrounds the lengths of 14 to 16 digits with and without a point. What each one yields is
    // not stated, just that it does not depend on what follows.
    const char *forms[] = {"1.5", "-1.5", "0", "0.000", "-0", "-0.0", "00012", "000.000",
                           "1.", ".5", "-", "-.5", "1.2.3", "1.5x", "1,5", "\"2.5\"", "",
                           " 1.5", "1.5 ", "+1.5", "1e5", "1.5e-3", "-0.0000001", "7", "-7",
                           "123456789012345", "1234567890123456", "12345678901234.5",
                           "999999999999999.9", "0.1000000000000000055511151231257827",
                           "-12345678901234", "-1234567890123.45", "123456789012345.6",
                           "-12345678901234.5", "1.23456789012345", "1.2345678901234",
                           "0.00000000000001", "00000000000000.0"};
    // These two lines show that the helper can both read a good row and report a bad one. Without
    // them the loop could pass by comparing one failure with another.
    ASSERT_EQ(read("1.5\r\n"), std::make_pair(std::string("1.5"), 1));
    ASSERT_EQ(read("1,5\r\n").first, "code " + std::to_string(kTableDamagedRows));
    for (const char *form : forms) {
        for (const char *eol : {"\r\n", "\n", "\r"}) {
            const std::string row = std::string(form) + eol;
            auto alone = read(row);
            // The longer file has two further rows, so a count of 1 is expected to become 3. A
            // refused file has the count 0 in both readings and is left as it is.
            if (alone.second == 1)
                alone.second = 3;
            // The form stands in the first row both times; what changes is the 21 bytes behind it,
            // where before there was just the line end.
            EXPECT_EQ(read(row + "1234567890.12345\r\n2\r\n"), alone) << "\"" << form << "\"";
        }
    }
}

} // namespace
