// Point-to-point intervisibility over generated ground (after the library frame's tests,
// which need the first start of the program): flat and curved lines of sight, the
// heights that clear or block them, the profile, and the profile table and line layer files.
#include "terrain_fixture.h"

#include <regex>

namespace {

using terratest::kMetres;
using terratest::ReadFile;

constexpr const char *kUtm = "CoordSys Earth Projection 8, 104, \"m\", -93, 0, 0.9996, 500000, 0";

struct Sight {
    ApiErrorCode rc = 0;
    uint32_t visible = 99;
    double obstruction = 0, toAdjust = 0, fromAdjust = 0;
    std::vector<VisibilityProfileSample> profile;
};

class InterVisibility : public terratest::TerrainFixture {
protected:
    void SetUp() override {
        TerrainFixture::SetUp();
        ASSERT_EQ(ovInit(nullptr, 0), 0);
    }
    void TearDown() override {
        TerrainFixture::TearDown();
        ovTerm();
    }

    // 101 x 3 nodes of 10 m from (0, 20), the middle row at y = 10, ground from height(c).
    GridHeader *Line(const std::string &name, const std::function<float(int)> &height,
                     uint8_t zUnits = kMetres) {
        return Terrain(name, 101, 3, 10, 0, 20, [&](int c, int) { return height(c); },
                       terratest::kPlane, zUnits);
    }

    Sight Look(GridHeader *grid, double x0, double y0, double h0, double x1, double y1, double h1,
               double k, uint32_t n, const std::string &profile = "",
               const std::string &line = "") {
        Sight s;
        s.profile.resize(n);
        uint32_t count = n;
        s.rc = ovInterVisibility(grid, profile.c_str(), line.c_str(), &x0, &y0, &h0, &x1, &y1,
                                 &h1, &k, 0, &s.visible, &s.obstruction, &s.toAdjust,
                                 &s.fromAdjust, &count, s.profile.data());
        return s;
    }
};

std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = text.find("\r\n"); end != std::string::npos;
         start = end + 2, end = text.find("\r\n", start))
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "every line ends in CR LF";
    return lines;
}

TEST_F(InterVisibility, FlatGroundAndARidge) {
    GridHeader *flat = Line("flat", [](int) { return 0.f; });
    GridHeader *ridge = Line("ridge", [](int c) { return c == 50 ? 15.f : 0.f; });
    ASSERT_NE(flat, nullptr);
    ASSERT_NE(ridge, nullptr);

    Sight clear = Look(flat, 0, 10, 10, 1000, 10, 10, 0, 101);
    ASSERT_EQ(clear.rc, 0u);
    EXPECT_EQ(clear.visible, 1u);
    EXPECT_NEAR(clear.obstruction, 10, 1e-9);
    EXPECT_NEAR(clear.toAdjust, 10, 1e-9);
    EXPECT_NEAR(clear.fromAdjust, 10, 1e-9);
    for (uint32_t i = 0; i < 101; ++i) {
        const VisibilityProfileSample &p = clear.profile[i];
        ASSERT_NEAR(p.distance, 10.0 * i, 1e-9);
        ASSERT_EQ(p.viewableElevation, p.surfaceElevation);
        ASSERT_EQ(p.relativeViewableElevation, p.relativeElevation);
    }

    // The ridge stands 5 above the direct line at 10; over its top the far end must rise 10
    // to be seen, and likewise the near end from the far one.
    Sight blocked = Look(ridge, 0, 10, 10, 1000, 10, 10, 0, 101);
    ASSERT_EQ(blocked.rc, 0u);
    EXPECT_EQ(blocked.visible, 0u);
    EXPECT_NEAR(blocked.obstruction, 5, 1e-9);
    EXPECT_NEAR(blocked.toAdjust, 10, 1e-9);
    EXPECT_NEAR(blocked.fromAdjust, 10, 1e-9);
    // Beyond the ridge the lowest line of sight, less the To height, is hidden ground's.
    const VisibilityProfileSample &behind = blocked.profile[60];
    EXPECT_NEAR(behind.relativeViewableElevation, 10 + 600 * 0.01 - 10, 1e-9);
    EXPECT_NEAR(behind.viewableElevation, behind.relativeViewableElevation, 1e-9);
}

TEST_F(InterVisibility, ProfileTableAndLineLayer) {
    // A ridge at x = 300, hidden ground after it, high ground again from x = 800.
    GridHeader *grid = Line("ground", [](int c) {
        return c == 30 ? 14.f : (c >= 80 ? 30.f : 0.f);
    });
    ASSERT_NE(grid, nullptr);
    const std::string table = dir_.File("profile.mif"), layer = dir_.File("sight.mif");
    Sight s = Look(grid, 0, 10, 10, 1000, 10, 10, 0, 101, table, layer);
    ASSERT_EQ(s.rc, 0u);

    const std::vector<std::string> mif = Lines(ReadFile(table));
    ASSERT_GE(mif.size(), 12u);
    EXPECT_EQ(mif[0], "Version 300");
    EXPECT_EQ(mif[1], "charset \"WindowsLatin1\"");
    EXPECT_EQ(mif[2], "Delimiter \",\"");
    EXPECT_EQ(mif[3], "Columns 5");
    EXPECT_EQ(mif[4], "  Distance Float");
    EXPECT_EQ(mif[5], "\tViewable_Elevation  Float");
    EXPECT_EQ(mif[6], " \tSurface_Elevation Float");
    EXPECT_EQ(mif[9], "Data");
    EXPECT_EQ(mif.size(), 11u + 101u);
    EXPECT_EQ(mif.back(), "none");
    const std::vector<std::string> mid = Lines(ReadFile(dir_.File("profile.mid")));
    ASSERT_EQ(mid.size(), 101u);
    EXPECT_EQ(mid[0], "          0,           0,           0,           0,           0");
    // The ridge's top, as its 16-bit code holds it.
    std::smatch m;
    ASSERT_TRUE(std::regex_match(mid[30], m, std::regex("        300,   (14\\.\\d+), .*")));
    EXPECT_NEAR(std::stod(m[1]), 14, 30 / 65534.0);

    const std::vector<std::string> lines = Lines(ReadFile(layer));
    const std::vector<std::string> head(lines.begin(), lines.begin() + 8);
    EXPECT_EQ(head, (std::vector<std::string>{"Version 300", "charset \"WindowsLatin1\"",
                                              "Delimiter \",\"", terratest::kPlane, "Columns 1",
                                              "  Visible Logical", "Data", ""}));
    const std::vector<std::string> objects(lines.begin() + 8, lines.end());
    ASSERT_EQ(objects.size(), 6u);
    EXPECT_EQ(objects[0], "Line           0          10         310          10");
    EXPECT_EQ(objects[1], "    Pen (3,2,65280)");
    EXPECT_EQ(objects[2], "Line         310          10         800          10");
    EXPECT_EQ(objects[3], "    Pen (3,2,16711680)");
    EXPECT_EQ(objects[4], "Line         800          10        1000          10");
    EXPECT_EQ(objects[5], "    Pen (3,2,65280)");
    EXPECT_EQ(ReadFile(dir_.File("sight.mid")), "T\r\nF\r\nT\r\n");

    // A clear line is one green object; a path of one character asks for no file.
    GridHeader *flat = Line("flat", [](int) { return 0.f; });
    ASSERT_EQ(Look(flat, 0, 10, 10, 1000, 10, 10, 0, 11, "x", dir_.File("clear.mif")).rc, 0u);
    EXPECT_EQ(ReadFile(dir_.File("clear.mid")), "T\r\n");
    EXPECT_NE(ReadFile(dir_.File("clear.mif")).find("Line           0          10        1000"
                                                     "          10\r\n    Pen (3,2,65280)\r\n"),
              std::string::npos);
    EXPECT_FALSE(Exists("x") || Exists("x.mid"));
}

TEST_F(InterVisibility, CurvedEarthOnAProjectedGrid) {
    // 221 x 3 nodes of 100 m, flat ground at 0, the middle row at y = 5000100.
    GridHeader *grid = Terrain("utm", 221, 3, 100, 490000, 5000200,
                               [](int, int) { return 0.f; }, kUtm);
    ASSERT_NE(grid, nullptr);
    // The line clears while 4 sqrt(R k) (about 10.1 km at k = 1, 11.7 km at k = 4/3) is
    // longer than the distance between two 2 m eyes.
    const struct {
        double distance, k;
        uint32_t visible;
    } cases[] = {{20000, 1, 0}, {11000, 1, 0}, {11000, 4.0 / 3, 1}, {9000, 1, 1}};
    for (const auto &c : cases) {
        Sight s = Look(grid, 490500, 5000100, 2, 490500 + c.distance, 5000100, 2, c.k, 201);
        ASSERT_EQ(s.rc, 0u) << c.distance;
        EXPECT_EQ(s.visible, c.visible) << c.distance << " k " << c.k;
        // Measured on the sphere of the From point's radius, a few parts in a thousand short
        // of the grid's east-west distance at 45 degrees north.
        EXPECT_NEAR(s.profile.back().distance, c.distance, c.distance * 5e-3);
        // The far ground sinks below the chord by the curvature drop.
        const double drop = s.profile.back().surfaceElevation - s.profile.back().relativeElevation;
        EXPECT_NEAR(drop, c.distance * c.distance / (2 * 6367000 * c.k), 0.05 * drop);
    }

    // Heights in feet: the layer's stretches still break where the samples lie, about 10 km
    // out where a target with a 2 m mast sinks below a 2 m eye's horizon.
    GridHeader *feet = Terrain("utmfeet", 221, 3, 100, 490000, 5000200,
                               [](int, int) { return 0.f; }, kUtm, 3);
    ASSERT_NE(feet, nullptr);
    const std::string layer = dir_.File("feet.mif");
    Sight s = Look(feet, 490500, 5000100, 2 / 0.3048, 510500, 5000100, 2 / 0.3048, 1, 201, "",
                   layer);
    ASSERT_EQ(s.rc, 0u);
    EXPECT_EQ(s.visible, 0u);
    const std::string text = ReadFile(layer);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m, std::regex("Line +(\\S+) +(\\S+) +(\\S+) +(\\S+)\r\n")));
    EXPECT_NEAR(std::stod(m[1]), 490500, 1e-3);
    EXPECT_NEAR(std::stod(m[2]), 5000100, 1e-3);
    EXPECT_GT(std::stod(m[3]), 490500 + 9500);
    EXPECT_LT(std::stod(m[3]), 490500 + 11000);
    EXPECT_NEAR(std::stod(m[4]), 5000100, 1);
    EXPECT_EQ(ReadFile(dir_.File("feet.mid")), "T\r\nF\r\n");
}

TEST_F(InterVisibility, Refusals) {
    GridHeader *grid = Line("holed", [](int c) { return c == 70 ? terratest::kNullCell : 0.f; });
    ASSERT_NE(grid, nullptr);
    Sight s = Look(grid, 0, 10, 2, 1000, 10, 2, 0, 101);
    EXPECT_EQ(s.rc, 0x208AF1DFu); // a null on the line
    EXPECT_EQ(s.visible, 0xF1DFu);
    EXPECT_EQ(Look(grid, 0, 10, 2, 1500, 10, 2, 0, 11).rc, 0x208AF1DFu); // off the grid
    EXPECT_EQ(Look(grid, 0, 10, 2, 600, 10, 2, 0, 1).rc, 0x2000016Eu);

    double x0 = 0, y0 = 10, h = 2, x1 = 600, y1 = 10, k = 0, out = 0;
    uint32_t visible = 0, n = 5;
    EXPECT_EQ(ovInterVisibility(grid, "", "", &x0, &y0, &h, &x1, &y1, &h, &k, 0, &visible, &out,
                                &out, &out, &n, nullptr),
              0x208A51DFu);
    EXPECT_EQ(visible, 0x51DFu);

    // Files that cannot be made, and a system clause that would break the layer's lines.
    EXPECT_EQ(Look(grid, 0, 10, 2, 600, 10, 2, 0, 11, dir_.File("none/p.mif")).rc, 0x2089A102u);
    std::strcpy(grid->coordSys, "CoordSys NonEarth Units \"m\"\nBounds (0, 0) (1, 1)");
    EXPECT_EQ(Look(grid, 0, 10, 2, 600, 10, 2, 0, 11, dir_.File("p.mif"), dir_.File("l.mif")).rc,
              0x2000016Eu);
    EXPECT_FALSE(Exists("p.mif") || Exists("l.mif") || Exists("l.mid"));
}

} // namespace
