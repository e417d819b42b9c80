/*
 * Checks two ways of getting at table data: single fields of a TAB-separated attribute string, and
 * the vertices of line objects in a table. The string tests work on plain character buffers,
 * reading or replacing one numbered field and then comparing the whole text, so that damage to a
 * neighbouring field shows. The vertex test writes a small table into a temporary folder and reads
 * its rows back by number. Both halves check the status code along with what the output arguments
 * hold after a refused call or a repeated one.
 */
#include "line_vertices.h"
#include "terra_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Field numbers start at 1, and 0 reads field 1 too. A final TAB opens one more, empty field:
// "a\t" has a field 2 that reads as 0, while field 3 gives 280. Text that is no number also reads
// as 0 with status 0, so only the status tells a missing field from a zero.
TEST(AttributeStrings, ReadsNumbersAndFields) {
    struct Case {
        const char *text;
        int field;
        int32_t result;
        double value;
    } cases[] = {
        {"12.5\tx", 0, 0, 12.5},
        {"12.5\tx", 1, 0, 12.5},
        {"12.5\tx", 2, 0, 0.0},
        {"12.5\tx", 3, 280, -1},
        {"a\t", 2, 0, 0.0},
        {"a\t", 3, 280, -1},
        {"1\t  -2.5e3\t", 2, 0, -2500.0},
        {"\"Mt Wood\"\t7", 1, 0, 0.0},
        {"1d2", 1, 0, 100.0},
        {"", 1, 0, 0.0},
        {"x\t\t5", 2, 0, 0.0}, // an empty field is not the next one
    };
    for (const Case &c : cases) {
        // Starts at -1 so that the rows with result 280 prove the value is left alone when the
        // field does not exist.
        double value = -1;
        EXPECT_EQ(ovGetValueFromMIAttrStr(c.text, c.field, &value), c.result) << c.text << c.field;
        EXPECT_EQ(value, c.value) << c.text << " field " << c.field;
    }

    char out[kMIAttrStrSize] = "unchanged";
    EXPECT_EQ(ovGetFieldFromMIAttrStr("\"Mt Wood\"\t7", 1, out), 0);
    EXPECT_STREQ(out, "Mt Wood");
    EXPECT_EQ(ovGetFieldFromMIAttrStr("\"Mt Wood\"\t7", 2, out), 0);
    EXPECT_STREQ(out, "7");
    // A field that is a lone quote comes out empty, but a quote with text after it and no closing
    // partner is kept as it stands.
    EXPECT_EQ(ovGetFieldFromMIAttrStr("a\t\"\t", 2, out), 0);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(ovGetFieldFromMIAttrStr("a\t\"half", 2, out), 0);
    EXPECT_STREQ(out, "\"half");
    // Depends on the call before it: out must still hold the half-quoted text, which shows that a
    // refused read writes nothing.
    EXPECT_EQ(ovGetFieldFromMIAttrStr("a", 2, out), 280);
    EXPECT_STREQ(out, "\"half");
}

// Numbers carry at most seven significant digits, a point even when whole, and three exponent
// digits. -1234567 still fits plainly, 12345678 goes to exponent form, and 9999999.5 rounds up
// into it. On the small side 0.1 stays plain and 0.05 does not.
TEST(AttributeStrings, NumberForms) {
    struct Case {
        double value;
        const char *text;
    } cases[] = {
        {5, "5."},
        {0.125, "0.125"},
        {12345678, "1.234568e+007"},
        {0.05, "5.e-002"},
        {-1234567, "-1234567."},
        {0, "0."},
        {9999999.5, "1.e+007"},
        {0.1, "0.1"},
        {-3.25e-10, "-3.25e-010"},
        {1e100, "1.e+100"},
    };
    for (const Case &c : cases) {
        // The middle field is the target, so the comparison also catches a lost TAB or a changed
        // neighbour on either side.
        char text[kMIAttrStrSize] = "a\tb\tc";
        ASSERT_EQ(ovPutdValueToMIAttrStr(text, 2, c.value), 0) << c.text;
        EXPECT_EQ(std::string(text), std::string("a\t") + c.text + "\tc");
    }
}

TEST(AttributeStrings, WritesFieldsInPlace) {
    char text[kMIAttrStrSize] = "a\tb\t";
    EXPECT_EQ(ovPutdValueToMIAttrStr(text, 3, 7), 0); // the empty last field
    EXPECT_STREQ(text, "a\tb\t7.");
    EXPECT_EQ(ovPutdValueToMIAttrStr(text, 0, 1), 0); // field numbers below 2 mean field 1
    EXPECT_STREQ(text, "1.\tb\t7.");
    // The limit counts characters, not fields: the text is seven characters long, so field 9 is
    // refused with 11. Further down, field 5 of a nine-character row with three fields is accepted
    // and the gap filled with TABs.
    EXPECT_EQ(ovPutdValueToMIAttrStr(text, 9, 1), 11); // beyond the text's length
    EXPECT_STREQ(text, "1.\tb\t7.");

    char row[kMIAttrStrSize] = "\"x\"\t2\t";
    EXPECT_EQ(ovPutStrValueToMIAttrStr(row, 2, "Peak"), 0);
    EXPECT_STREQ(row, "\"x\"\tPeak\t"); // no quotes added, the final TAB kept
    // Fields the text does not have yet are added empty.
    EXPECT_EQ(ovPutStrValueToMIAttrStr(row, 5, "e"), 0);
    EXPECT_STREQ(row, "\"x\"\tPeak\t\t\te");
    EXPECT_EQ(ovPutdValueToMIAttrStr(row, 7, 2.5), 0);
    EXPECT_STREQ(row, "\"x\"\tPeak\t\t\te\t\t2.5");
}

TEST(AttributeStrings, WrittenTextCannotShiftFields) {
    char row[kMIAttrStrSize] = "a\tb\tc";
    // TAB, carriage return and line feed each turn into one space, hence two spaces before
    // "three". A TAB let through would make "two" the third field, which the read below would
    // show.
    EXPECT_EQ(ovPutStrValueToMIAttrStr(row, 2, "one\ttwo\r\nthree"), 0);
    EXPECT_STREQ(row, "a\tone two  three\tc");
    char third[kMIAttrStrSize];
    EXPECT_EQ(ovGetFieldFromMIAttrStr(row, 3, third), 0);
    EXPECT_STREQ(third, "c");
}

TEST(AttributeStrings, RefusesResultsBeyondTheRowBuffer) {
    std::string full(3990, 'x');
    char row[kMIAttrStrSize];
    std::snprintf(row, sizeof row, "%s\t1", full.c_str());
    // The new length decides: 3990 + 1 + 16 = 4007 characters are refused with the row unchanged,
    // while 3990 + 1 + 8 = 3999 are written.
    EXPECT_EQ(ovPutStrValueToMIAttrStr(row, 2, "0123456789abcdef"), 11);
    EXPECT_EQ(std::string(row), full + "\t1");
    EXPECT_EQ(ovPutStrValueToMIAttrStr(row, 2, "12345678"), 0);
    EXPECT_EQ(std::strlen(row), 3999u);
}

TEST(LineVertices, EveryLineKindInSectionOrder) {
    terratest::TempDir dir;
    const char *utm = "CoordSys Earth Projection 8, 104, \"m\", -99, 0, 0.9996, 500000, 0";
    // The points of the three sections run on from (0, 0) to (8, 8), so in the right order each
    // vertex has its own index as both coordinates. The parts only point into these vectors, which
    // must outlive the MakeTable call.
    std::vector<double> a = {0, 0, 1, 1}, b = {2, 2, 3, 3, 4, 4}, c = {5, 5, 6, 6, 7, 7, 8, 8};
    TablePart parts[3] = {{2, 0, a.data()}, {3, 0, b.data()}, {4, 0, c.data()}};
    TableObject multi{};
    multi.kind = kObjectMultiPolyline;
    multi.multiPolyline.sectionCount = 3;
    multi.multiPolyline.sections = parts;
    TableObject line{};
    line.kind = kObjectLine;
    line.line.x1 = 10;
    line.line.y1 = 20;
    line.line.x2 = 30;
    line.line.y2 = 40;
    TableObject single{};
    single.kind = kObjectPolyline;
    single.polyline.count = 3;
    single.polyline.points = b.data();
    std::string path = dir.File("lines.tab");
    ASSERT_TRUE(terratest::MakeTable(
        path, {terratest::Column("Name", kColumnChar, 8)}, utm,
        {{"\"m\"", multi}, {"\"l\"", line}, {"\"s\"", single}, {"\"p\"", terratest::Point(1, 2)}}));

    std::vector<terra::LineVertex> v;
    CoordStruct cs;
    ASSERT_EQ(terra::ReadLineVertices(path.c_str(), 1, &v, &cs), 0u);
    ASSERT_EQ(v.size(), 9u);
    for (size_t i = 0; i < v.size(); ++i) {
        EXPECT_EQ(v[i].x, static_cast<double>(i)) << i;
        EXPECT_EQ(v[i].y, static_cast<double>(i)) << i;
    }
    EXPECT_EQ(cs.type, 8);
    EXPECT_EQ(cs.params[0], -99);

    // The same vector is passed again: its size going from 9 to 2 and then to 3 shows that a read
    // replaces the earlier vertices instead of adding to them.
    ASSERT_EQ(terra::ReadLineVertices(path.c_str(), 2, &v, &cs), 0u);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[1].x, 30);
    EXPECT_EQ(v[1].y, 40);
    ASSERT_EQ(terra::ReadLineVertices(path.c_str(), 3, &v, &cs), 0u);
    EXPECT_EQ(v.size(), 3u);

    EXPECT_EQ(terra::ReadLineVertices(path.c_str(), 4, &v, &cs), 0x2000011du); // a point
    // The table has rows 1 to 4, so 5 and 0 lie just outside. Only the low 12 bits are compared
    // here; the missing file below shows a table status carried in the bits above them.
    EXPECT_EQ((terra::ReadLineVertices(path.c_str(), 5, &v, &cs) & 0xFFF), 0x191u);
    EXPECT_EQ((terra::ReadLineVertices(path.c_str(), 0, &v, &cs) & 0xFFF), 0x191u);
    EXPECT_EQ(terra::ReadLineVertices(dir.File("none.tab").c_str(), 1, &v, &cs),
              (static_cast<uint32_t>(kTableNotFound) << 12) | 0x20000191u);
}

} // namespace
