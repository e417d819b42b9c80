// The triangles written as a MIF/MID pair beside the grid.
#include "facet_test_support.h"
#include "triangle_mif.h"

#include "ovwin/crt.h"

#include <sstream>

namespace facet_test {
namespace {

// Triangulates a square with its centre, runs a gridding call that also writes the triangles as
// text, and checks that text line by line. Run makes the point file, the triangle file and the
// grid in turn, and returns the code of the gridding call alone. Lines cuts the text up for the
// tests. The last two tests call the path and circumcentre helpers directly, without any files.
class TriangleMifTest : public FacetTest {
protected:
    // The square 0..side with its centre, triangulated; the MIF written by a linear run.
    ApiErrorCode Run(double side, const char *coordSys, const std::string &mif,
                     bool fifth = false) {
        WritePointFile(
            Path("in.pts"),
            {{0, 0, 1}, {side, 0, 2}, {side, side, 3}, {0, side, 4}, {side / 2, side / 2, 5}},
            coordSys);
        // The limit of 1.4 sides is above the longest triangle side, which is one side of the
        // square, and just below the diagonal of about 1.414 sides, the largest limit that
        // ovGetTriangles accepts. So all four triangles are kept.
        EXPECT_EQ(ovGetTriangles(Path("in.pts").c_str(), Path("in.tri").c_str(), side * 1.4, 0, 1,
                                 nullptr),
                  0u);
        const double cell = side / 5;
        return fifth ? ovCellTriAkimaRun(Path("in.tri").c_str(), Path("out.tab").c_str(), cell, 2,
                                         1, 1, mif.c_str(), nullptr)
                     : ovCellTriLinearRun(Path("in.tri").c_str(), Path("out.tab").c_str(), cell, 1,
                                          mif.c_str(), nullptr);
    }
};

// Splits at CR LF and keeps empty lines, which the header comparison relies on. Text after the
// last CR LF is not returned; it makes the size check below fail.
std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", start)) {
        lines.push_back(text.substr(start, at - start));
        start = at + 2;
    }
    EXPECT_EQ(start, text.size()) << "every line ends with CR LF";
    return lines;
}

TEST_F(TriangleMifTest, FixedNotationHeaderAndRegions) {
    ASSERT_EQ(Run(5000, kEarthCoordSys, Path("out.mif")), 0u);
    const std::vector<std::string> mif = Lines(ReadFile(Path("out.mif")));
    // The bounds reach 2000 beyond the extents 0..5000 on each side, which here equals two cells
    // of 5000 / 5 = 1000.
    const std::vector<std::string> head = {"Version 300",
                                           "Charset \"WindowsLatin1\"",
                                           "Delimiter \",\"",
                                           std::string(kEarthCoordSys) +
                                               " Bounds (-2000, -2000) (7000, 7000)",
                                           "",
                                           "Columns 2",
                                           " X_centre Float",
                                           " Y_centre Float",
                                           "Data",
                                           ""};
    // Each region takes six lines: its title, the corner count and four corners, so 10 + 4 * 6 =
    // 34 lines. This assertion guards the indexing below.
    ASSERT_GE(mif.size(), head.size() + 4 * 6);
    for (size_t i = 0; i < head.size(); ++i)
        EXPECT_EQ(mif[i], head[i]) << i;
    // Four regions of four corners each, the first repeated; 8 decimals in fields of 14.
    EXPECT_EQ(mif.size(), head.size() + 4 * 6);
    std::vector<std::string> corners;
    for (size_t r = 0; r < 4; ++r) {
        const size_t at = head.size() + 6 * r;
        EXPECT_EQ(mif[at], "Region 1");
        EXPECT_EQ(mif[at + 1], " 4");
        EXPECT_EQ(mif[at + 2], mif[at + 5]);
        // Two fields of 14 and one separator make 29 characters.
        for (size_t k = 2; k < 6; ++k)
            EXPECT_EQ(mif[at + k].size(), 29u) << mif[at + k];
        // Two of the three different corners are enough, as the search below needs the square's
        // centre from only one region.
        corners.push_back(mif[at + 2]);
        corners.push_back(mif[at + 3]);
    }
    EXPECT_NE(
        std::find(corners.begin(), corners.end(), crt::Format("% 14.8f % 14.8f", 2500.0, 2500.0)),
        corners.end());
    // Each triangle is half of a quarter: its circumcentre is the middle of a side.
    const std::vector<std::string> mid = Lines(ReadFile(Path("out.mid")));
    ASSERT_EQ(mid.size(), 4u);
    // For the corners (0, 0), (5000, 0) and (2500, 2500) the right angle is at the centre, so the
    // circumcentre is (2500, 0). The lines are searched as a whole because the order of the
    // triangles is not fixed here.
    for (const char *centre : {"2500.00000000,     0.00000000", "5000.00000000,  2500.00000000",
                               "2500.00000000,  5000.00000000", "    0.00000000,  2500.00000000"})
        EXPECT_NE(
            std::find_if(mid.begin(), mid.end(),
                         [&](const std::string &l) { return l.find(centre) != std::string::npos; }),
            mid.end())
            << centre;
}

TEST_F(TriangleMifTest, ExponentNotationAndNonEarthHeader) {
    // A side of 0.05 gives cells of 0.01. The lower bounds move from 0 to -0.02 to make room,
    // while the upper ones stay at 1, which already lies beyond the points.
    ASSERT_EQ(Run(0.05, "CoordSys NonEarth Units \"m\" Bounds (0, 0) (1, 1)", Path("small.mif")),
              0u);
    const std::vector<std::string> mif = Lines(ReadFile(Path("small.mif")));
    // The NonEarth clause carries its own bounds: no Bounds line follows it.
    EXPECT_EQ(mif[3].rfind("CoordSys NonEarth Units \"m\" Bounds( -0.02, -0.02 ) ( 1, 1 )", 0), 0u)
        << mif[3];
    EXPECT_EQ(mif[4], "Columns 2");
    EXPECT_EQ(mif[10], " 4");
    // 9 decimals in fields of 16, which the three-digit exponent overflows by one.
    EXPECT_EQ(mif[11].size(), 35u) << mif[11];
    EXPECT_NE(mif[11].find("E-002"), std::string::npos) << mif[11];
    EXPECT_NE(ReadFile(Path("small.mid")).find("E-002, "), std::string::npos);
}

TEST_F(TriangleMifTest, AMifThatCannotBeWritten) {
    // The linear run still makes its grid; the fifth order fails before making one.
    EXPECT_EQ(Run(100, kEarthCoordSys, Path("no/such/folder/t.mif")), 0u);
    EXPECT_TRUE(fs::exists(Path("out.grd")));
    // The first run's grid has to go, or the checks after the second run would find the old files.
    fs::remove(Path("out.grd"));
    fs::remove(Path("out.tab"));
    EXPECT_EQ(Run(100, kEarthCoordSys, Path("no/such/folder/t.mif"), true), 0x2025A102u);
    EXPECT_FALSE(fs::exists(Path("out.grd")));
    EXPECT_FALSE(fs::exists(Path("out.tab")));
    EXPECT_EQ(TempFileCount(), 0u);
}

// Only the last extension is replaced, and a dot in a folder name does not count as one:
// "/data.v2/out" gains ".mid" at its end.
TEST(TriangleMifPaths, MidBesideMif) {
    EXPECT_EQ(facet::MidPathOf("/data/out.mif"), "/data/out.mid");
    EXPECT_EQ(facet::MidPathOf("/data/out"), "/data/out.mid");
    EXPECT_EQ(facet::MidPathOf("/data.v2/out"), "/data.v2/out.mid");
    EXPECT_EQ(facet::MidPathOf("out.tri.mif"), "out.tri.mid");
}

TEST(TriangleMifCentres, CircumcentresAndTheMissingCentre) {
    // The right angle is at (0, 0), so the centre is the middle of the side from (2, 0) to (0, 2).
    const facet::XY right = facet::MifCircumcentre({0, 0}, {2, 0}, {0, 2});
    EXPECT_NEAR(right.x, 1, 1e-12);
    EXPECT_NEAR(right.y, 1, 1e-12);
    // A vertical side has the horizontal line through its middle as bisector.
    const facet::XY steep = facet::MifCircumcentre({0, 0}, {0, 2}, {2, 2});
    EXPECT_NEAR(steep.x, 1, 1e-12);
    EXPECT_NEAR(steep.y, 1, 1e-12);
    // Points on one line have no circumcentre. The helper then answers with a fixed x of 200, and
    // here with y = 0.5, the first corner's; a vertical line gets the same x.
    const facet::XY line = facet::MifCircumcentre({0, 0.5}, {1, 1}, {2, 1.5});
    EXPECT_EQ(line.x, 200.0);
    EXPECT_EQ(line.y, 0.5);
    const facet::XY upright = facet::MifCircumcentre({0, 0}, {0, 1}, {0, 3});
    EXPECT_EQ(upright.x, 200.0);
}

} // namespace
} // namespace facet_test
