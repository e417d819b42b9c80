// The CoordSys clause parser and writer, with the table library's datum services behind it
// (as bvterra uses them).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bvtables32.h"
#include "coordsys_clause.h"
#include "crs_data.h"
#include "ovwin/message_box.h"

namespace {

// Fixture that routes the parser's three callbacks into the table library and into reports_. gtest
// builds a new fixture for each test, so reports_ starts empty every time, while the loaded CRS
// data is shared by the whole suite.
class ClauseTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        ASSERT_TRUE(ovcrs::LoadCrsData(OV_BIN_DIR, &data(), &error)) << error;
    }
    // The function-local static is built on first use and then shared by the tests. Its datum
    // table is what Write searches, so it has to be loaded before the first clause is written.
    static ovcrs::CrsData &data() {
        static ovcrs::CrsData d;
        return d;
    }
    void SetUp() override {
        // The lambda drops the return value of DatumParameters, so the parser can learn that a
        // datum has no values only from the block, where noValues is set.
        services_.datumParameters = [](int16_t datum, DatumBlock *block) {
            DatumParameters(datum, block);
        };
        services_.completeCoordStruct = [](CoordStruct *cs) { CompleteCoordStruct(cs); };
        // Captures this, so services_ must not be handed to anything that outlives the fixture.
        services_.unhandled = [this](const char *text) { reports_.push_back(text); };
    }
    int32_t Parse(const char *text, CoordStruct *cs) {
        return ovcrs::ParseCoordClause(text, cs, services_);
    }
    // The buffer is filled with 'x' so that a missing terminator shows up as trailing x's in the
    // returned string. The forced zero in the last byte keeps that string inside the array even
    // then.
    std::string Write(const CoordStruct &cs) {
        char out[256];
        std::memset(out, 'x', sizeof out);
        out[255] = '\0';
        EXPECT_EQ(ovcrs::WriteCoordClause(&cs, out, data().DatumTable(), services_), 1);
        return out;
    }

    ovcrs::ClauseServices services_;
    std::vector<std::string> reports_;
};

TEST_F(ClauseTest, TransverseMercatorParsesAndWritesBackTheSameText) {
    // Spelt exactly as the writer spells it, with one blank after each comma, because the test
    // later compares the written text with it byte for byte.
    const char *text = "CoordSys Earth Projection 8, 104, \"m\", -96, 0, 0.9996, 500000, 0";
    CoordStruct cs;
    ASSERT_EQ(Parse(text, &cs), 1);
    EXPECT_EQ(cs.type, 8);
    EXPECT_EQ(cs.units, 7);
    EXPECT_EQ(cs.u.datum.ellipsoid, 28);
    EXPECT_EQ(cs.u.datum.dx, 0);
    // The text gives five parameters for projection 8. The sixth expected value is 0 because the
    // parser must clear the slots a projection does not use.
    const double params[6] = {-96, 0, 0.9996, 500000, 0, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(cs.params[i], params[i]) << i;
    EXPECT_EQ(cs.completion.completed, 1u);
    EXPECT_EQ(cs.completion.datumNumber, 104);
    EXPECT_EQ(cs.completion.semiMajorAxis, 6378137);
    // The completed parameters hold angles in radians: -96 degrees becomes about -1.6755.
    EXPECT_DOUBLE_EQ(cs.completion.paramsSI[0], -96 * M_PI / 180);
    // Without a Bounds part a projected system gets 0 here, whereas longitude/latitude gets a
    // default extent starting at -360.
    EXPECT_EQ(cs.xmin, 0);
    EXPECT_EQ(Write(cs), text);

    // The completion depends on the parsed fields alone: letter case, blanks and number
    // forms do not change the record.
    CoordStruct again;
    // 9.996e-1 must give the same double as 0.9996, and 5D5 is 500000 with D as the exponent
    // letter. The record is left uninitialised on purpose: the byte comparison below passes only
    // if Parse sets every byte, padding included.
    ASSERT_EQ(Parse("coordsys  earth projection 8,104,\"M\",-96.0,0,9.996e-1,5D5,0", &again), 1);
    EXPECT_EQ(std::memcmp(&cs, &again, sizeof cs), 0);
}

TEST_F(ClauseTest, NonEarthInLowerCaseAndBoundsWithSixDigits) {
    CoordStruct cs;
    ASSERT_EQ(Parse("coordsys nonearth units \"KM\" bounds(-1.5,2)(1234567.89,4)", &cs), 1);
    EXPECT_EQ(cs.type, 0);
    EXPECT_EQ(cs.u.nonEarth.units, 1);
    EXPECT_EQ(cs.u.nonEarth.marker8, 1);
    EXPECT_EQ(cs.u.nonEarth.marker10, 1);
    EXPECT_EQ(cs.u.nonEarth.marker14, 1);
    EXPECT_EQ(cs.xmax, 1234567.89);
    std::string written = Write(cs);
    // Bounds are written with six significant digits and a three-digit exponent, so 1234567.89
    // comes back as 1234570. Bounds therefore do not survive a round trip, unlike projection
    // parameters, which FormatReal writes with up to 15 digits.
    EXPECT_EQ(written, "CoordSys NonEarth Units \"km\" Bounds(-1.5, 2) (1.23457e+006, 4)");
    CoordStruct again;
    ASSERT_EQ(Parse(written.c_str(), &again), 1);
    EXPECT_EQ(again.xmax, 1234570);

    // Unknown units read as 999 and are written as an empty keyword.
    ASSERT_EQ(Parse("CoordSys NonEarth Units \"furlong\" Bounds (0, 0) (1, 1)", &cs), 1);
    EXPECT_EQ(cs.u.nonEarth.units, 999);
    // The two blanks after Units are the separators on either side of the empty keyword.
    EXPECT_EQ(Write(cs), "CoordSys NonEarth Units  Bounds(0, 0) (1, 1)");
}

TEST_F(ClauseTest, TextsThatAreNoClause) {
    CoordStruct cs;
    // Each text breaks the grammar in one place: a longer first word, missing or unclosed bounds,
    // unquoted or unclosed units, no Projection keyword, a missing comma, no units for a projected
    // system, or four parameters where projection 8 needs five.
    const char *refused[] = {
        "",
        "Coordsystem Earth Projection 1, 104",
        "CoordSys NonEarth Units \"m\"",
        "CoordSys NonEarth Units \"m\" Bounds (0, 0) (1, 1",
        "CoordSys NonEarth Units m Bounds (0, 0) (1, 1)",
        "CoordSys NonEarth Units \"m Bounds (0, 0) (1, 1)",
        "CoordSys Earth 1, 104",
        "CoordSys Earth Projection 1 104",
        "CoordSys Earth Projection 8, 104, -96, 0, 0.9996, 500000, 0",
        "CoordSys Earth Projection 8, 104, \"m\", -96, 0, 0.9996, 500000",
        "CoordSys Earth Projection 1, 999 12, 1, 2, 3",
    };
    for (const char *text : refused)
        EXPECT_EQ(Parse(text, &cs), 0) << text;
}

TEST_F(ClauseTest, OtherWordsAndUnknownTypes) {
    CoordStruct cs;
    // The fill pattern proves that Parse clears the record itself: a Layout clause returns 1 with
    // every byte zero, and is not reported as unhandled.
    std::memset(&cs, 0x5A, sizeof cs);
    ASSERT_EQ(Parse("CoordSys Layout Units \"in\"", &cs), 1);
    CoordStruct zero{};
    EXPECT_EQ(std::memcmp(&cs, &zero, sizeof cs), 0);
    EXPECT_TRUE(reports_.empty());

    // An unknown projection number still returns 1 and keeps its type, but the datum is not filled
    // in: ellipsoid stays 0, where datum 104 would give 28. The report is the sign that something
    // was skipped.
    ASSERT_EQ(Parse("CoordSys Earth Projection 28, 104, \"m\", 1", &cs), 1);
    EXPECT_EQ(cs.type, 28);
    EXPECT_EQ(cs.u.datum.ellipsoid, 0);
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_EQ(reports_[0], "Unhandled coordsys string in CoordString2CoordStruct");

    // For a type it cannot write, the writer also returns 1 and leaves the buffer untouched. A
    // caller that needs to notice this must watch the unhandled callback or preset the buffer.
    char out[256] = "left alone";
    EXPECT_EQ(ovcrs::WriteCoordClause(&cs, out, data().DatumTable(), services_), 1);
    EXPECT_STREQ(out, "left alone");
    ASSERT_EQ(reports_.size(), 2u);
    EXPECT_EQ(reports_[1], "Unhandled CoordSys in CoordStruct2CoordString");
}

TEST_F(ClauseTest, CustomDatumsAndTheDatumTheWriterFinds) {
    CoordStruct cs;
    // After 999 come the ellipsoid and three shifts, here 12 and 1, 2, 3. Rotations, scale and
    // prime meridian need the longer 9999 form.
    const char *shifts = "CoordSys Earth Projection 1, 999, 12, 1, 2, 3";
    ASSERT_EQ(Parse(shifts, &cs), 1);
    EXPECT_EQ(cs.u.datum.ellipsoid, 12);
    EXPECT_EQ(cs.u.datum.dx, 1);
    EXPECT_EQ(cs.u.datum.dy, 2);
    EXPECT_EQ(cs.u.datum.dz, 3);
    EXPECT_EQ(cs.xmin, -360);
    EXPECT_EQ(cs.ymax, 90);
    EXPECT_EQ(Write(cs), shifts);

    // After 9999 come the ellipsoid, three shifts, three rotations, the scale and the prime
    // meridian. Then follow the units and the six parameters of projection 3, so the final 0 lands
    // in params[5].
    const char *full = "CoordSys Earth Projection 3, 9999, 3, 24, -123, -94, -0.02, 0.25, 0.13, "
                       "1.1, 0, \"m\", 15, 52, 51, 53, 500000, 0";
    ASSERT_EQ(Parse(full, &cs), 1);
    EXPECT_EQ(cs.u.datum.scale, 1.1);
    EXPECT_EQ(cs.params[5], 0);
    // Values below 0.1 take the exponent form.
    std::string written = Write(cs);
    std::string expected = full;
    expected.replace(expected.find("-0.02"), 5, "-2.e-002");
    EXPECT_EQ(written, expected);
    CoordStruct again;
    ASSERT_EQ(Parse(written.c_str(), &again), 1);
    EXPECT_EQ(std::memcmp(&cs, &again, sizeof cs), 0);

    // 33 carries the same values as 74, which stands first in the table.
    ASSERT_EQ(Parse("CoordSys Earth Projection 1, 33", &cs), 1);
    EXPECT_EQ(Write(cs), "CoordSys Earth Projection 1, 74");
    // A block that is no entry, with shifts only, is written as 999.
    cs.u.datum.dx = 7.5;
    // Only the block was changed since the parse, yet the number is gone from the text: the writer
    // identifies the datum by the block's values and not by a number remembered from parsing.
    EXPECT_EQ(Write(cs), "CoordSys Earth Projection 1, 999, 0, 7.5, 0, 0");
    // A numbered datum whose values the project lacks keeps its number.
    ASSERT_EQ(Parse("CoordSys Earth Projection 1, 40", &cs), 1);
    EXPECT_EQ(cs.u.datum.noValues, kDatumNoValues);
    // A block without values carries its number in dx, here 40, and noValues marks that dx is not
    // a shift. That is how the writer can still give the number back.
    EXPECT_EQ(Write(cs), "CoordSys Earth Projection 1, 40");
}

// Clauses the writer gives back as they were read; the text written parses to the same record.
TEST_F(ClauseTest, ClausesRoundTrip) {
    // The numbers are in the writer's own form, for instance 1.e-005 and not 0.00001, since the
    // texts are compared literally. A new clause in another spelling would fail here even if it
    // parsed correctly.
    const char *clauses[] = {
        // Custom datums on ellipsoids of every kind, 255 (which no ellipsoid row has) among
        // them: none reads as a numbered datum, whatever its first shift says.
        "CoordSys Earth Projection 1, 999, 255, 7, 0, 0",
        "CoordSys Earth Projection 1, 999, 255, 40, 0, 0",
        "CoordSys Earth Projection 1, 999, 255, -8, 160, 176",
        "CoordSys Earth Projection 1, 999, 255, 7.5, 0, 0",
        "CoordSys Earth Projection 1, 999, 0, 7, 0, 0",
        "CoordSys Earth Projection 1, 999, 28, 1, 2, 3",
        "CoordSys Earth Projection 1, 999, 103, -8, 160, 177",
        "CoordSys Earth Projection 1, 999, 254, 7.25, -0.5, 1.e-005",
        "CoordSys Earth Projection 8, 999, 255, 9, 0, 0, \"m\", -99, 0, 0.9996, 500000, 0",
        "CoordSys Earth Projection 3, 999, 101, -87, -98, -120, \"m\", 3, 46.5, 44, 49, 700000, "
        "6600000",
        "CoordSys Earth Projection 1, 9999, 255, 7, 0, 0, 0, 0, 0, 1, 0",
        "CoordSys Earth Projection 1, 9999, 255, 40, 0, 0, 0, 0, 0, 0, 2.5",
        "CoordSys Earth Projection 1, 9999, 0, 1, 2, 3, 0.1, 0.2, 0.3, 0.4, 0",
        "CoordSys Earth Projection 1, 9999, 10, 582, 105, 414, -1.04, -0.35, 3.08, 8.4, 0",
        "CoordSys Earth Projection 8, 9999, 255, 62, 0, 0, 0, 0, 0, 1, 0, \"m\", -99, 0, 0.9996, "
        "500000, 0",
        // Numbered datums with values, without values, and the regional NAD 27 rows, each its
        // own datum.
        "CoordSys Earth Projection 1, 1",
        "CoordSys Earth Projection 1, 40",
        "CoordSys Earth Projection 1, 62",
        "CoordSys Earth Projection 1, 63",
        "CoordSys Earth Projection 1, 66",
        "CoordSys Earth Projection 1, 72",
        "CoordSys Earth Projection 1, 73",
        "CoordSys Earth Projection 8, 63, \"m\", -147, 0, 0.9996, 500000, 0",
        "CoordSys Earth Projection 8, 66, \"m\", -123, 0, 0.9996, 500000, 0",
        "CoordSys Earth Projection 3, 70, \"m\", -81, 22.35, 21.7, 23, 500000, 280296.016",
        "CoordSys Earth Projection 8, 73, \"survey ft\", -85.75, 41.5, 0.999909091, 500000, 0",
    };
    for (const char *text : clauses) {
        CoordStruct cs;
        ASSERT_EQ(Parse(text, &cs), 1) << text;
        std::string written = Write(cs);
        EXPECT_EQ(written, text);
        CoordStruct again;
        ASSERT_EQ(Parse(written.c_str(), &again), 1) << written;
        EXPECT_EQ(std::memcmp(&cs, &again, sizeof cs), 0) << text;
    }
}

// Every number of the datum table is written back as itself, for longitude/latitude and for a
// projection, except 33, whose values 74 carries first.
TEST_F(ClauseTest, EveryDatumNumberRoundTrips) {
    // Numbers that stand twice in the table, such as 1002, come up twice here. Both passes parse
    // the same text and so get the values of the first row, which answers for the number.
    for (const ovcrs::DatumRow &row : data().datums) {
        int number = row.entry.number;
        std::string expected = std::to_string(number == 33 ? 74 : number);
        CoordStruct cs;
        std::string text = "CoordSys Earth Projection 1, " + std::to_string(number);
        // Parsing succeeds for rows without values too, although DatumParameters returns 0 for
        // them. The next check ties noValues to the row's known flag.
        ASSERT_EQ(Parse(text.c_str(), &cs), 1) << text;
        EXPECT_EQ(cs.u.datum.noValues == kDatumNoValues, !row.entry.known) << text;
        EXPECT_EQ(Write(cs), "CoordSys Earth Projection 1, " + expected);
        text = "CoordSys Earth Projection 10, " + std::to_string(number) + ", \"m\", 15";
        ASSERT_EQ(Parse(text.c_str(), &cs), 1) << text;
        // The completion finds its datum number by value as well, so a clause with 33 is completed
        // as 74, in line with what the writer gives back.
        EXPECT_EQ(cs.completion.datumNumber, number == 33 ? 74 : number) << text;
        EXPECT_EQ(Write(cs), "CoordSys Earth Projection 10, " + expected + ", \"m\", 15");
    }
}

// A custom datum and the numbered datum its first shift names are different systems; so are
// two regional rows of one datum.
TEST_F(ClauseTest, CustomAndRegionalDatumsAreTheirOwnSystems) {
    const struct {
        const char *a;
        const char *b;
    } pairs[] = {
        {"CoordSys Earth Projection 1, 40", "CoordSys Earth Projection 1, 999, 255, 40, 0, 0"},
        {"CoordSys Earth Projection 1, 40",
         "CoordSys Earth Projection 1, 9999, 255, 40, 0, 0, 0, 0, 0, 0, 0"},
        {"CoordSys Earth Projection 1, 7", "CoordSys Earth Projection 1, 999, 255, 7, 0, 0"},
        {"CoordSys Earth Projection 8, 40, \"m\", -99, 0, 0.9996, 500000, 0",
         "CoordSys Earth Projection 8, 999, 255, 40, 0, 0, \"m\", -99, 0, 0.9996, 500000, 0"},
        {"CoordSys Earth Projection 1, 62", "CoordSys Earth Projection 1, 66"},
        {"CoordSys Earth Projection 1, 50", "CoordSys Earth Projection 1, 51"},
        {"CoordSys Earth Projection 1, 58", "CoordSys Earth Projection 1, 60"},
    };
    for (const auto &p : pairs) {
        CoordStruct a, b;
        ASSERT_EQ(Parse(p.a, &a), 1);
        ASSERT_EQ(Parse(p.b, &b), 1);
        // Equal bytes would make the two systems indistinguishable. For 40 against a custom datum
        // with first shift 40, both records have 40 in dx, so other fields such as noValues must
        // keep them apart.
        EXPECT_NE(std::memcmp(&a, &b, sizeof a), 0) << p.a << " / " << p.b;
    }
    // Each regional NAD 27 row with values has its own block, on Clarke 1866 throughout.
    std::vector<DatumBlock> blocks;
    // Eleven numbers, each compared with all the blocks before it, which makes 55 pairs. The
    // assertion also requires that every one of these rows has values.
    for (int number = 62; number <= 72; ++number) {
        DatumBlock block;
        ASSERT_EQ(DatumParameters(static_cast<int16_t>(number), &block), 1) << number;
        for (const DatumBlock &earlier : blocks)
            EXPECT_NE(std::memcmp(&earlier, &block, sizeof block), 0) << number;
        blocks.push_back(block);
    }
    for (const DatumBlock &block : blocks)
        EXPECT_EQ(block.ellipsoid, blocks.front().ellipsoid);
    // A custom datum that equals a row is written as that row's number.
    CoordStruct cs;
    ASSERT_EQ(Parse("CoordSys Earth Projection 1, 63", &cs), 1);
    // Rebuilds datum 63 as a 999 clause from its own parsed ellipsoid and shifts, so the test
    // needs no copy of the table's figures.
    std::string alaska = "CoordSys Earth Projection 1, 999, " +
                         ovcrs::FormatReal(cs.u.datum.ellipsoid) + ", " +
                         ovcrs::FormatReal(cs.u.datum.dx) + ", " +
                         ovcrs::FormatReal(cs.u.datum.dy) + ", " + ovcrs::FormatReal(cs.u.datum.dz);
    ASSERT_EQ(Parse(alaska.c_str(), &cs), 1);
    EXPECT_EQ(Write(cs), "CoordSys Earth Projection 1, 63");
}

TEST_F(ClauseTest, ClausesOverTheBufferAreRefused) {
    // Projection 3 with a full custom datum writes eight datum values and six parameters. At 22
    // characters each, such as -1.23456789012345e-100, they need 308 characters before any
    // separators, more than the 256 bytes the other tests give the writer.
    CoordStruct cs{};
    cs.type = 3;
    cs.units = 8;
    cs.u.datum.ellipsoid = 3;
    double *values[8] = {&cs.u.datum.dx,    &cs.u.datum.dy,           &cs.u.datum.dz,
                         &cs.u.datum.rx,    &cs.u.datum.ry,           &cs.u.datum.rz,
                         &cs.u.datum.scale, &cs.u.datum.primeMeridian};
    for (double *v : values)
        *v = -1.23456789012345e-100;
    for (double &p : cs.params)
        p = -9.87654321098765e+200;
    char out[300];
    std::memset(out, 'x', sizeof out);
    // A clause that is too long gives 0 and an empty string, unlike an unknown type, which gives 1
    // and leaves the buffer alone.
    EXPECT_EQ(ovcrs::WriteCoordClause(&cs, out, data().DatumTable(), services_), 0);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(out[1], 'x'); // nothing written past the text
    std::string s;
    // The string overload refuses the same clause, although a std::string could have held it.
    EXPECT_FALSE(ovcrs::WriteCoordClause(cs, &s, data().DatumTable()));
}

TEST_F(ClauseTest, PrefixesOfAClauseNeverReadPastTheirEnd) {
    const std::string text = "CoordSys Earth Projection 3, 9999, 3, 24, -123, -94, -0.02, 0.25, "
                             "0.13, 1.1, 0, \"survey ft\", 15, 52, 51, 53, 500000, 0";
    // Results are not checked, because a cut text may or may not be a clause. What matters is that
    // Parse stops at the terminator wherever the cut falls, including inside the quoted units or a
    // number.
    for (size_t n = 0; n < text.size(); ++n) {
        // Each prefix in a buffer of its own, so the sanitizer sees any read past the end.
        std::unique_ptr<char[]> copy(new char[n + 1]);
        std::memcpy(copy.get(), text.data(), n);
        copy[n] = '\0';
        CoordStruct cs;
        Parse(copy.get(), &cs);
    }
}

// The cases fix the number format: at most 15 significant digits, no trailing zeros, exponent form
// below 0.1 with at least three exponent digits, and a point kept after a single digit, as in
// 5.e-002. Large numbers stay plain, as 1e20 shows.
TEST(ClauseNumbers, FormatReal) {
    const struct {
        double value;
        const char *text;
    } cases[] = {
        {500000, "500000"},
        {-96, "-96"},
        {0.9996, "0.9996"},
        {0.05, "5.e-002"},
        {123456.789, "123456.789"},
        {1.2345e-5, "1.2345e-005"},
        {-0.25, "-0.25"},
        {1e20, "100000000000000000000"},
        {2.337229166667, "2.337229166667"},
        {1.0 / 3, "0.333333333333333"},
        {123456789012345.6, "123456789012346"},
        {6.02214076e-23, "6.02214076e-023"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ovcrs::FormatReal(c.value), c.text) << c.value;
        const char *end = nullptr;
        // The text needs a name because ScanReal leaves end pointing into it, and end is read on a
        // later line. A temporary string would already be gone by then.
        std::string text = ovcrs::FormatReal(c.value);
        double back = ovcrs::ScanReal(text.c_str(), &end);
        EXPECT_EQ(*end, '\0');
        // Rounding to 15 digits can shift a value by up to 5e-15 of its size, so the comparison
        // allows 1e-14 instead of asking for equality. 1.0 / 3 is one case that does not read back
        // exactly.
        EXPECT_NEAR(back, c.value, std::abs(c.value) * 1e-14) << text;
    }
}

TEST(ClauseNumbers, Scanners) {
    const char *end = nullptr;
    // Leading blanks and tabs are skipped and D counts as an exponent letter, so -1.5D+2 is -150.
    // The end pointer stops at the first character that is not part of the number.
    EXPECT_EQ(ovcrs::ScanReal(" \t-1.5D+2xyz", &end), -150);
    EXPECT_STREQ(end, "xyz");
    // Without a number the result is 0 and end stays at the start, which is how a caller tells
    // this from a real 0.
    EXPECT_EQ(ovcrs::ScanReal("abc", &end), 0);
    EXPECT_STREQ(end, "abc");
    // An exponent letter without digits is consumed but has no effect: the value is 1 and nothing
    // is left over.
    EXPECT_EQ(ovcrs::ScanReal("1e", &end), 1);
    EXPECT_STREQ(end, "");
    EXPECT_EQ(ovcrs::ScanReal("+.5,", &end), 0.5);
    EXPECT_STREQ(end, ",");
    // The integer scanner stops at the point and does not round, leaving .7 for the caller. Values
    // out of range, as in the last case, are capped at INT32_MAX instead of wrapping.
    EXPECT_EQ(ovcrs::ScanInteger(" -42.7", &end), -42);
    EXPECT_STREQ(end, ".7");
    EXPECT_EQ(ovcrs::ScanInteger("99999999999", &end), INT32_MAX);
}

TEST(ClauseNumbers, UnitsKeywordsAndClassifications) {
    // Keywords are passed and returned with their double quotes. Letter case is ignored, an
    // unknown keyword gives 999, and a code without a keyword gives an empty string.
    EXPECT_EQ(ovcrs::UnitsCodeFromKeyword("\"survey ft\""), 8);
    EXPECT_EQ(ovcrs::UnitsCodeFromKeyword("\"NMI\""), 9);
    EXPECT_EQ(ovcrs::UnitsCodeFromKeyword("\"degree\""), 999);
    EXPECT_STREQ(ovcrs::UnitsKeyword(32), "\"rd\"");
    EXPECT_STREQ(ovcrs::UnitsKeyword(64), "");

    const char *mercator = "CoordSys Earth Projection 10, 104, \"m\", 0";
    const char *latlong = "CoordSys Earth Projection 1, 104";
    EXPECT_EQ(ovcrs::IsCoordSysProjectedEarth(mercator), 1);
    EXPECT_EQ(ovcrs::IsCoordSysProjectedEarth(latlong), 0);
    EXPECT_EQ(ovcrs::IsCoordSysLatLong(mercator), 0);
    EXPECT_EQ(ovcrs::IsCoordSysLatLong(latlong), 1);
}

TEST_F(ClauseTest, DatumParametersFromTheDataFiles) {
    DatumBlock b;
    ASSERT_EQ(DatumParameters(1, &b), 1);
    EXPECT_EQ(b.ellipsoid, 6);
    EXPECT_EQ(b.dx, -162);
    EXPECT_EQ(b.dy, -12);
    EXPECT_EQ(b.dz, 206);
    EXPECT_EQ(b.rx, 0);
    EXPECT_EQ(b.primeMeridian, 0);

    ASSERT_EQ(DatumParameters(0, &b), 1);
    EXPECT_EQ(b.ellipsoid, 29);
    DatumBlock zeros{};
    zeros.ellipsoid = 29;
    EXPECT_EQ(std::memcmp(&b, &zeros, sizeof b), 0);

    ASSERT_EQ(DatumParameters(1000, &b), 1);
    EXPECT_EQ(b.ellipsoid, 10);
    const double dhdn[8] = {582, 105, 414, -1.04, -0.35, 3.08, 8.3, 0};
    // Reads eight doubles starting at dx, so it relies on DatumBlock keeping the shifts,
    // rotations, scale and primeMeridian next to each other in that order.
    const double *got = &b.dx;
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(got[i], dhdn[i]) << i;

    // The first of the two rows of 1002 answers; both are in the table, in order.
    ASSERT_EQ(DatumParameters(1002, &b), 1);
    // The second row of 1002 has 2.337229166667, so this value shows that the lookup by number
    // takes the first row.
    EXPECT_EQ(b.primeMeridian, 2.33722917);
    // 9999 introduces a custom datum in a clause but is no table entry. The call fails and sets
    // the last error, yet still fills the block: no values, no ellipsoid, and the number asked for
    // in dx.
    EXPECT_EQ(DatumParameters(9999, &b), 0);
    EXPECT_EQ(TableLastError(), kTableUnknownDatum);
    EXPECT_EQ(b.noValues, kDatumNoValues);
    EXPECT_EQ(b.ellipsoid, kEllipsoidNone);
    EXPECT_EQ(b.dx, 9999);
    // A row of the table has values or is open as a whole.
    ASSERT_EQ(DatumParameters(40, &b), 0);
    DatumBlock open{};
    open.noValues = kDatumNoValues;
    open.ellipsoid = kEllipsoidNone;
    open.dx = 40;
    // Comparing the whole block shows that the remaining shifts, rotations and scale are zero too,
    // so no partial values of an open row can leak out.
    EXPECT_EQ(std::memcmp(&b, &open, sizeof b), 0);
}

// The order is part of the behaviour, because lookups by number and by value both take the first
// match. Moving 33 ahead of 74, or swapping the two rows of 1002, would change what is parsed or
// written.
TEST_F(ClauseTest, TheDatumTableHoldsTheEntriesInOrder) {
    const auto &rows = data().datums;
    // An assertion, not an expectation, because the fixed indexes below, up to 118, must not be
    // used on a shorter table.
    ASSERT_EQ(rows.size(), 121u);
    EXPECT_EQ(rows.front().entry.number, 0);
    EXPECT_EQ(rows[14].entry.number, 110);
    EXPECT_EQ(rows[35].entry.number, 74);
    EXPECT_EQ(rows[36].entry.number, 33);
    EXPECT_EQ(rows[89].entry.number, 36);
    EXPECT_EQ(rows[113].entry.number, 104);
    ASSERT_EQ(rows[116].entry.number, 1002);
    ASSERT_EQ(rows[117].entry.number, 1002);
    EXPECT_EQ(rows[116].entry.block.primeMeridian, 2.33722917);
    EXPECT_EQ(rows[117].entry.block.primeMeridian, 2.337229166667);
    EXPECT_EQ(rows[117].entry.block.dz, 320);
    EXPECT_EQ(rows[118].entry.number, 1000);
    EXPECT_EQ(rows.back().entry.number, 1003);
    // 36 stands twice with the same values.
    EXPECT_EQ(std::memcmp(&rows[39].entry.block, &rows[89].entry.block, sizeof(DatumBlock)), 0);
    // 104 is the first entry with its values, so the writer gives 104 back.
    EXPECT_EQ(ovcrs::FindDatumNumber(rows[113].entry.block, data().DatumTable()), 104);
}

} // namespace
