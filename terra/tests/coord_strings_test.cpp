/*
 * Turns coordinate system clauses into CoordStruct records and back, and checks the text, codes
 * and parameters that come out. RoundTrip carries the first three tests: it parses a clause,
 * writes the record into a buffer and returns the text, so an expected string that differs from
 * the input shows what the pair normalises. The last test asks for a classification straight from
 * the text, with no record between.
 */
#include "bvterra/bvterra.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string RoundTrip(const char* clause) {
    CoordStruct cs;
    EXPECT_EQ(ovCoordString2CoordStruct(clause, &cs), 1) << clause;
    // The buffer starts with other text, so a writer that returned 1 without writing would be seen
    // in the comparison.
    char out[256] = "unchanged";
    EXPECT_EQ(CoordStruct2CoordString(&cs, out), 1);
    return out;
}

TEST(CoordStrings, ParsesAndWritesBack) {
    const char* utm = "CoordSys Earth Projection 8, 104, \"m\", -96, 0, 0.9996, 500000, 0";
    CoordStruct cs;
    ASSERT_EQ(ovCoordString2CoordStruct(utm, &cs), 1);
    EXPECT_EQ(cs.type, 8);
    EXPECT_EQ(cs.units, 7);
    const double expected[5] = {-96, 0, 0.9996, 500000, 0};
    for (int i = 0; i < 5; ++i)
        EXPECT_DOUBLE_EQ(cs.params[i], expected[i]) << i;
    EXPECT_EQ(RoundTrip(utm), utm);
    // Numbers are written with six significant digits and a three-digit exponent: 1234567.89
    // becomes 1.23457e+006. Keywords, spacing and the unit's letter case are normalised as well.
    EXPECT_EQ(RoundTrip("coordsys nonearth units \"M\" bounds(1234567.89,0)(2000000,10)"),
              "CoordSys NonEarth Units \"m\" Bounds(1.23457e+006, 0) (2e+006, 10)");
    EXPECT_EQ(RoundTrip("CoordSys Earth Projection 1, 999, 12, 1, 2, 3"),
              "CoordSys Earth Projection 1, 999, 12, 1, 2, 3");
    EXPECT_EQ(ovCoordString2CoordStruct("CoordSys NonEarth Units \"m\"", &cs), 0);
    EXPECT_EQ(ovCoordString2CoordStruct(nullptr, &cs), 0);
}

TEST(CoordStrings, DatumTableOrderDecidesTheNumberWritten) {
    // 33 and 74 share their values; 74 stands first in the table.
    EXPECT_EQ(RoundTrip("CoordSys Earth Projection 1, 33"), "CoordSys Earth Projection 1, 74");
    // Both rows of 1002 are in the table, each with its own prime meridian.
    for (const char* meridian : {"2.33722917", "2.337229166667"}) {
        // The meridian is spliced in as text because std::to_string would cut both values to
        // 2.337229.
        std::string clause = std::string("CoordSys Earth Projection 1, 9999, 30, -168, -60, 320, "
                                         "0, 0, 0, 0, ") + meridian;
        EXPECT_EQ(RoundTrip(clause.c_str()), "CoordSys Earth Projection 1, 1002") << meridian;
    }
}

TEST(CoordStrings, CustomAndRegionalDatumsKeepTheirNumbers) {
    const char* clauses[] = {
        "CoordSys Earth Projection 1, 999, 255, 7, 0, 0",
        "CoordSys Earth Projection 1, 999, 255, 101, 0, 0",
        "CoordSys Earth Projection 1, 999, 0, 7, 0, 0",
        "CoordSys Earth Projection 1, 999, 103, 1, 2, 3",
        "CoordSys Earth Projection 1, 9999, 255, 7, 0, 0, 0, 0, 0, 1, 0",
        "CoordSys Earth Projection 1, 9999, 3, 24, -123, -94, -0.2, 0.25, 0.13, 1.1, 0",
        "CoordSys Earth Projection 8, 999, 255, 62, 0, 0, \"m\", -99, 0, 0.9996, 500000, 0",
        "CoordSys Earth Projection 1, 101",
    };
    for (const char* clause : clauses)
        EXPECT_EQ(RoundTrip(clause), clause);
    // Unlike 33, none of these twelve numbers may be folded into another; each has to come back
    // under both projections.
    for (int datum = 62; datum <= 73; ++datum) {
        std::string lonlat = "CoordSys Earth Projection 1, " + std::to_string(datum);
        EXPECT_EQ(RoundTrip(lonlat.c_str()), lonlat);
        std::string utm = "CoordSys Earth Projection 8, " + std::to_string(datum) +
                          ", \"m\", -93, 0, 0.9996, 500000, 0";
        EXPECT_EQ(RoundTrip(utm.c_str()), utm);
    }
}

TEST(CoordStrings, QuickClassifications) {
    // Projections 10 and 1 begin with the same digit, so the whole number has to be read to tell
    // them apart.
    const char* conic = "CoordSys Earth Projection 10, 104, \"m\", 0";
    const char* lonlat = "CoordSys Earth Projection 1, 104";
    EXPECT_EQ(IsCoordSysProjectedEarth(conic), 1);
    EXPECT_EQ(IsCoordSysProjectedEarth(lonlat), 0);
    EXPECT_EQ(IsCoordSysLatLong(conic), 0);
    EXPECT_EQ(IsCoordSysLatLong(lonlat), 1);
    EXPECT_EQ(IsCoordSysProjectedEarth("CoordSys Nonearth Units \"m\" Projection"), 0);
}

}  // namespace
