// Slope and aspect of planes and ramps whose elevations the 16-bit codes hold exactly (whole
// numbers over the range 0 to 65534), so that the tilts are those of the planes.
#include "terrain_fixture.h"

#include "ovwin/last_error.h"

namespace {

using terratest::kMetres;
using terratest::MetadataValue;
using terratest::OpenedGrid;

constexpr double kWhole = 65534;
constexpr double kAspectStep = 360 / 65534.0;

// The callbacks are plain function pointers and cannot capture, so their counts live in globals
// that a test resets before the run it measures.
int32_t gReports = 0;
int32_t RefuseFirst(int32_t) {
    ++gReports;
    return 0;
}

// RecordProgress and CancelAtForty both append here, so it has to be cleared before each run or
// the lists of two runs would join.
std::vector<int32_t> gProgress;
int32_t RecordProgress(int32_t percent) {
    gProgress.push_back(percent);
    return 1;
}
// The value is recorded before the decision, so the percentage that stops the run is itself the
// last entry of gProgress.
int32_t CancelAtForty(int32_t percent) {
    gProgress.push_back(percent);
    return percent < 40;
}

// Each run writes to the same slope and aspect names in the test's directory. A test that needs
// the results of two runs must read the first before it starts the second.
class SlopeAspect : public terratest::TerrainFixture {
protected:
    // 11 x 11 nodes of 1 m from (0, 10) with whole-number elevations.
    GridHeader *Plane(const std::string &name, const std::function<float(int, int)> &z,
                      const char *coordSys = terratest::kPlane) {
        // Rows count downward from y = 10, so a height that grows with r falls toward +y. Over 0
        // to kWhole one code step is exactly 1, which keeps whole heights exact.
        return Terrain(name, 11, 11, 1, 0, 10, z, coordSys, kMetres, 0, kWhole);
    }
    // In outputs, bit 1 asks for the slope and bit 2 for the aspect, so 3 gives both. The .tab
    // paths are passed in, and the grids are found beside them as .grd.
    ApiErrorCode Run(GridHeader *grid, int32_t outputs, int32_t percent = 0, int32_t north = 0,
                     ProgressCallback progress = nullptr) {
        return ovCalcSlopeAspectVarA(grid, dir_.File("slope.tab").c_str(),
                                     dir_.File("aspect.tab").c_str(), "slope", "aspect", north,
                                     percent, outputs, progress);
    }
    // The value at node (c, r) of an output.
    static float At(const OpenedGrid &out, int c, int r) { return out.Row(r)[c]; }
};

// Aspect is the downhill direction, clockwise from north: ground rising toward +x faces west, 270.
// Flat ground has no direction, and its 270 follows from the formula: atan2 of two negative zeros
// is -180 degrees, and 90 + 180 = 270.
TEST_F(SlopeAspect, PlanesFaceTheirDirections) {
    const struct {
        const char *name;
        std::function<float(int, int)> z;
        double slope, aspect;
    } planes[] = {
        {"flat", [](int, int) { return 100.f; }, 0, 270},
        {"east", [](int c, int) { return 100.f + c; }, 45, 270},   // rising toward +x
        {"north", [](int, int r) { return 100.f - r; }, 45, 180},  // rising toward +y
        {"south", [](int, int r) { return 100.f + r; }, 45, 0},    // falling toward +y
        {"west", [](int c, int) { return 100.f - c; }, 45, 90},    // rising toward -x
    };
    for (const auto &p : planes) {
        GridHeader *grid = Plane(p.name, p.z);
        ASSERT_NE(grid, nullptr);
        ASSERT_EQ(Run(grid, 3), 0u) << p.name;
        OpenedGrid slope(dir_.File("slope.grd")), aspect(dir_.File("aspect.grd"));
        ASSERT_TRUE(slope && aspect) << p.name;
        // The centre, two opposite corners and a node on the left edge. An inner node has eight
        // triangles around it, the edge node four and a corner two, and on a plane all of them
        // must give the same tilt.
        for (auto [c, r] : {std::pair{5, 5}, {0, 0}, {10, 10}, {0, 7}}) {
            EXPECT_NEAR(At(slope, c, r), p.slope, 1e-3 + slope.Tolerance()) << p.name << c << r;
            // Directions compare round the circle: due north comes out as 360, the factor to
            // degrees being a hair above 180 / pi.
            const double turn = std::fmod(At(aspect, c, r) - p.aspect + 540, 360) - 180;
            // For the south plane a computed 360 against an expected 0 gives 900, which leaves 180
            // modulo 360, and 180 - 180 = 0. Without the wrap it would count as a whole turn of
            // error.
            EXPECT_NEAR(turn, 0, kAspectStep) << p.name << c << r;
        }
        EXPECT_EQ(+slope->numericInfo->zUnitsCode, 64);
        EXPECT_STREQ(slope->numericInfo->zUnitsText, "Degrees");
        EXPECT_EQ(+aspect->numericInfo->zUnitsCode, 64);
        EXPECT_DOUBLE_EQ(+aspect->numericInfo->zMin, 0);
        EXPECT_DOUBLE_EQ(+aspect->numericInfo->zMax, 360);
        EXPECT_EQ(+aspect->numericInfo->inflectionCount, 10);
        EXPECT_EQ(+slope->numericInfo->inflectionCount, 8);
        const std::string tab = terratest::ReadFile(dir_.File("slope.tab"));
        EXPECT_EQ(MetadataValue(tab, "\\Ov\\Creation Method"), "Slope and Aspect (3.0)");
        EXPECT_EQ(MetadataValue(tab, "\\Ov\\Source File"), std::string(grid->path));
        EXPECT_EQ(MetadataValue(terratest::ReadFile(dir_.File("aspect.tab")), "\\Ov\\Source File"),
                  std::string(grid->path));
        EXPECT_EQ(+grid->fileHandle, 0);
    }
}

// The tilts of each of the up to eight triangles around a node, as the plane through its
// three corners gives them.
void LiteralSlopeAspect(const std::vector<std::vector<float>> &z, int c, int r, double s,
                        double *slope, double *aspect) {
    // The eight neighbours clockwise from the upper left. The first is repeated at the end, so
    // that entries t and t + 1 bound a triangle for each t from 0 to 7.
    const int dc[9] = {-1, 0, 1, 1, 1, 0, -1, -1, -1}, dr[9] = {-1, -1, -1, 0, 1, 1, 1, 0, -1};
    const int rows = static_cast<int>(z.size()), cols = static_cast<int>(z[0].size());
    // The bounds are tested before the height is read, so offsets outside the grid never index z.
    // Heights at or below -1e30 count as null.
    auto valid = [&](int cc, int rr) {
        return cc >= 0 && rr >= 0 && cc < cols && rr < rows && z[rr][cc] > -1e30f;
    };
    double ax = 0, ay = 0;
    // The caller must pass a node that has a height itself and at least one complete triangle. The
    // centre is not checked here, and with n = 0 the averages would be 0 / 0.
    int n = 0;
    for (int t = 0; t < 8; ++t) {
        const int c1 = c + dc[t], r1 = r + dr[t], c2 = c + dc[t + 1], r2 = r + dr[t + 1];
        if (!valid(c1, r1) || !valid(c2, r2))
            continue;
        // Offsets from the centre to the two corners. The sign of dr is turned because rows run
        // downward while y runs upward.
        const double a1 = dc[t] * s, b1 = -dr[t] * s, k1 = z[r1][c1] - z[r][c];
        const double a2 = dc[t + 1] * s, b2 = -dr[t + 1] * s, k2 = z[r2][c2] - z[r][c];
        // The cross product of the two edges, so nx / d is the rise per unit of x and ny / d that
        // of y. The clockwise order makes d equal to s * s, never zero. With z = c, s = 1 and t =
        // 0: k1 = -1, k2 = 0, nx = 1, ny = 0, d = 1, a tilt of 45 degrees along x.
        const double nx = b1 * k2 - k1 * b2, ny = k1 * a2 - k2 * a1, d = b1 * a2 - b2 * a1;
        // The angles are summed, not the gradients. On rough ground the mean of the arctangents
        // differs from the arctangent of the mean, so the order matters for the comparison.
        ax += std::atan(nx / d);
        ay += std::atan(ny / d);
        ++n;
    }
    ax /= n;
    ay /= n;
    *slope = std::acos(std::cos(ax) * std::cos(ay)) * 57.295780181884766;
    *aspect = 90 - std::atan2(-std::cos(ax) * std::sin(ay), -std::sin(ax) * std::cos(ay)) *
                       57.295780181884766;
    // Taking the atan2 angle from 90 turns an angle counted anticlockwise from +x into a bearing,
    // between about -90 and 270. The negative ones, facing between west and north, move up by a
    // full turn.
    if (*aspect < 0)
        *aspect += 360;
}

TEST_F(SlopeAspect, SharedEdgeTiltsAgreeWithEachTriangle) {
    // Whole heights from 0 to 28 with a null at one node in each run of eleven along a row, so
    // that many nodes have lost some of their triangles.
    std::vector<std::vector<float>> z(17, std::vector<float>(23));
    for (int r = 0; r < 17; ++r)
        for (int c = 0; c < 23; ++c)
            z[r][c] = (c * 7 + r * 13) % 11 == 0 ? terratest::kNullCell
                                                   : static_cast<float>((c * c * 3 + r * 17 + c * r) % 29);
    GridHeader *grid = Terrain("rough", 23, 17, 2, 0, 32, [&](int c, int r) { return z[r][c]; },
                               terratest::kPlane, kMetres, 0, kWhole);
    ASSERT_EQ(Run(grid, 3), 0u);
    OpenedGrid slope(dir_.File("slope.grd")), aspect(dir_.File("aspect.grd"));
    ASSERT_TRUE(slope && aspect);
    int compared = 0;
    for (int r = 0; r < 17; ++r) {
        const std::vector<float> s = slope.Row(r), a = aspect.Row(r);
        for (int c = 0; c < 23; ++c) {
            // Nodes that came out null are passed over before the reference is computed, since it
            // has no answer for a node without a height or a triangle.
            if (s[c] < -1e30f)
                continue;
            double ws, wa;
            LiteralSlopeAspect(z, c, r, 2, &ws, &wa);
            ASSERT_NEAR(s[c], ws, slope.Tolerance()) << c << ", " << r;
            ASSERT_NEAR(a[c], wa, aspect.Tolerance()) << c << ", " << r;
            ++compared;
        }
    }
    // Guards against a pass with hardly any comparisons: 36 of the 391 nodes are null in the
    // source, which leaves 355 that can be compared.
    EXPECT_GT(compared, 300);
}

TEST_F(SlopeAspect, PercentGradeFeetAndTheSlopeRange) {
    GridHeader *ramp = Plane("ramp", [](int c, int) { return 100.f + c; });
    // Percent grade is 100 times the tangent, so the 45 degree ramp is expected to read 100.
    ASSERT_EQ(Run(ramp, 1, 1), 0u);
    {
        // The block ends the life of this opened grid before the later runs write slope.grd again.
        OpenedGrid slope(dir_.File("slope.grd"));
        ASSERT_TRUE(slope);
        EXPECT_NEAR(At(slope, 5, 5), 100, 1e-3 + slope.Tolerance());
        EXPECT_EQ(+slope->numericInfo->zUnitsCode, 65);
        EXPECT_STREQ(slope->numericInfo->zUnitsText, "% Grade");
    }
    EXPECT_FALSE(Exists("aspect.grd") || Exists("aspect.tab"));

    // Feet across, metres up: 0.3048 m of rise per foot is 45 degrees. 100 ft cells, z in
    // whole metres: 30.48 m per cell over a range whose codes step by 0.01.
    GridHeader *feet = Terrain("feet", 11, 11, 100, 0, 1000,
                               [](int c, int) { return 30.48f * c; },
                               "CoordSys NonEarth Units \"ft\" Bounds (-1e5, -1e5) (1e5, 1e5)",
                               kMetres, 0, 655.34);
    ASSERT_EQ(Run(feet, 2 | 1), 0u);
    {
        OpenedGrid slope(dir_.File("slope.grd"));
        // Were the feet not converted, 30.48 over 100 would come out at about 17 degrees.
        EXPECT_NEAR(At(slope, 5, 5), 45, 0.01);
    }

    // Slopes of 2 and 12 percent on either side of x = 50: the range is widened by 1e-5 of
    // itself.
    GridHeader *two = Terrain("two", 101, 5, 100, 0, 400, [](int c, int) {
        // Both branches give 100 at c = 50, so the profile bends there without a step, and the
        // node on the bend lies between the two grades.
        return static_cast<float>(c <= 50 ? 2 * c : 100 + 12 * (c - 50));
    }, terratest::kPlane, kMetres, 0, kWhole);
    ASSERT_EQ(Run(two, 1, 1), 0u);
    OpenedGrid slope(dir_.File("slope.grd"));
    // The slopes span 12 - 2 = 10, and 10 * 1e-5 = 1e-4 is added at each end.
    EXPECT_NEAR(+slope->numericInfo->zMin, 2 - 1e-4, 1e-6);
    EXPECT_NEAR(+slope->numericInfo->zMax, 12 + 1e-4, 1e-6);
}

TEST_F(SlopeAspect, TrueNorthOnAProjectedGrid) {
    // A UTM grid far east of its central meridian, where grid north and true north part.
    GridHeader *grid = Terrain("utm", 21, 21, 100, 700000, 5002000,
                               [](int c, int r) { return static_cast<float>(1000 + c + 2 * r); },
                               "CoordSys Earth Projection 8, 104, \"m\", -93, 0, 0.9996, 500000, 0",
                               kMetres, 0, kWhole);
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(Run(grid, 2, 0, 0), 0u);
    std::vector<float> axis;
    {
        OpenedGrid aspect(dir_.File("aspect.grd"));
        // The row is copied out here because the run with true north replaces aspect.grd.
        axis = aspect.Row(10);
    }
    ASSERT_EQ(Run(grid, 2, 0, 1), 0u);
    OpenedGrid aspect(dir_.File("aspect.grd"));
    // Turning toward true north must not push a direction out of the circle's range.
    for (int r = 0; r < 21; ++r)
        for (float v : aspect.Row(r)) {
            EXPECT_GE(v, 0);
            EXPECT_LE(v, 360);
        }
    // The meridians lean by about two degrees here.
    const double shift = axis[10] - aspect.Row(10)[10];
    // The plane rises by 1 per column eastward and 2 per row southward, so it faces about 333
    // degrees. A turn of a few degrees cannot cross north there, and the plain difference needs no
    // wrap. Its sign is left open.
    EXPECT_GT(std::fabs(shift), 1);
    EXPECT_LT(std::fabs(shift), 4);
}

TEST_F(SlopeAspect, Refusals) {
    GridHeader *grid = Plane("plane", [](int c, int) { return 100.f + c; });
    ASSERT_NE(grid, nullptr);
    // Run after most of the refusals: neither an output nor a temporary file may remain.
    auto nothing = [&] {
        EXPECT_FALSE(Exists("slope.grd") || Exists("slope.tab") || Exists("aspect.grd") ||
                     Exists("aspect.tab"));
        EXPECT_TRUE(TemporaryFiles().empty());
    };
    // Cleared first, so that the 0 read after the call shows that this refusal leaves the last
    // error alone, unlike the unit refusal further down.
    win::SetLastError(0);
    EXPECT_EQ(Run(grid, 0), 0x2000810Bu);
    EXPECT_EQ(win::GetLastError(), 0u);
    nothing();

    gReports = 0;
    EXPECT_EQ(Run(grid, 3, 0, 0, RefuseFirst), 0x28000100u);
    // Exactly one report: the run stops at the first 0 and does not ask again.
    EXPECT_EQ(gReports, 1);
    nothing();

    // 65 is the code the percent grade output carries, which is no unit of height. It is set in
    // the open header alone and put back after the check.
    grid->numericInfo->zUnitsCode = 65;
    EXPECT_EQ(Run(grid, 3), 0x28041178u);
    EXPECT_EQ(win::GetLastError(), 0x28041178u);
    grid->numericInfo->zUnitsCode = kMetres;
    nothing();

    GridHeader *classes = Classified("classes", 0, 2, 1, {"a"}, {{1, 1}, {1, 1}});
    EXPECT_EQ(Run(classes, 3), 0x20000104u);

    // A grid file cut short.
    GridHeader *cut = Plane("cut", [](int c, int) { return 100.f + c; });
    ASSERT_NE(cut, nullptr);
    // Keeps the 1024 bytes ahead of the rows and five rows of 11 two-byte codes, 1134 bytes in
    // all. The cut comes after opening, so the failure is met while rows are read.
    ASSERT_EQ(truncate(cut->path, 1024 + 11 * 2 * 5), 0);
    EXPECT_EQ(Run(cut, 3), 0x20000103u);
    nothing();
}

// Everything a run leaves: its code, the progress values, and each output's grid file and
// .tab (without its date), or that it is missing.
struct RunOutcome {
    ApiErrorCode code = 0;
    std::vector<int32_t> progress;
    std::vector<std::string> files;
    // Compares code, progress and file contents member by member, so a difference in any of them
    // makes two runs unequal.
    bool operator==(const RunOutcome &) const = default;
};

std::string WithoutDate(const std::string &tab) {
    std::string kept;
    size_t at = 0;
    while (at < tab.size()) {
        size_t end = tab.find('\n', at);
        // The newline stays with its line, so the kept text is unchanged byte for byte. A last
        // line without a newline runs to the end of the text.
        end = end == std::string::npos ? tab.size() : end + 1;
        const std::string line = tab.substr(at, end - at);
        if (line.find("\\Ov\\Date") == std::string::npos)
            kept += line;
        at = end;
    }
    return kept;
}

TEST_F(SlopeAspect, EveryThreadCountGivesTheSameFilesCodesAndProgress) {
    // Hills with gaps, a band of missing rows and a missing column run, on a UTM grid so that
    // true north applies.
    auto height = [](int c, int r) {
        // Null at scattered nodes, in the whole of row 17, and in column 30 except where the row
        // is a multiple of 3.
        if ((c * 7 + r * 13) % 23 == 0 || r == 17 || (c == 30 && r % 3))
            return terratest::kNullCell;
        return static_cast<float>(300 + 90 * std::sin(c / 6.0) * std::cos(r / 9.0) + 3 * c - r);
    };
    const char *utm = "CoordSys Earth Projection 8, 104, \"m\", -93, 0, 0.9996, 500000, 0";
    GridHeader *grid = Terrain("hills", 41, 57, 30, 700000, 5002000, height, utm);
    GridHeader *cut = Terrain("cut", 41, 57, 30, 700000, 5002000, height, utm);
    ASSERT_TRUE(grid && cut);
    // Rows 0 .. 32 whole and a part of row 33.
    ASSERT_EQ(truncate(cut->path, 1024 + 41 * 2 * 33 + 7), 0);
    // The reports column is the number of progress calls. A full run makes one per row, 57.
    // CancelAtForty stops at the 23rd, since 22 of 57 rows are 38.6 percent and 23 are 40.4.
    const struct {
        const char *name;
        GridHeader *grid;
        int32_t outputs, percent, north;
        ProgressCallback progress;
        ApiErrorCode code;
        size_t reports;
    } cases[] = {
        {"degrees, both", grid, 3, 0, 0, RecordProgress, 0, 57},
        {"percent, true north", grid, 3, 1, 1, RecordProgress, 0, 57},
        {"slope alone", grid, 1, 0, 0, RecordProgress, 0, 57},
        {"aspect alone, true north", grid, 2, 0, 1, RecordProgress, 0, 57},
        {"cancelled", grid, 3, 0, 0, CancelAtForty, 0x28000100u, 23},
        // Row 32 needs row 33, which cannot be read.
        {"cut short", cut, 3, 1, 0, RecordProgress, 0x20000103u, 32},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<RunOutcome> outcomes;
        for (const char *threads : {"1", "2", "3", ""}) {
            SCOPED_TRACE(threads);
            terratest::ScopedEnv env("OVRELLE_THREADS", threads);
            // The last entry means no setting at all, so the variable is removed and the library
            // picks its own thread count.
            if (!*threads)
                unsetenv("OVRELLE_THREADS");
            gProgress.clear();
            RunOutcome out;
            out.code = Run(k.grid, k.outputs, k.percent, k.north, k.progress);
            out.progress = gProgress;
            for (const char *name : {"slope.grd", "slope.tab", "aspect.grd", "aspect.tab"}) {
                // The marker keeps a file that was not written apart from one that was written
                // empty.
                const std::string bytes = Exists(name) ? terratest::ReadFile(dir_.File(name))
                                                       : std::string("(none)");
                out.files.push_back(std::string(name).ends_with(".tab") ? WithoutDate(bytes)
                                                                        : bytes);
                // Removed so that files of this run cannot be taken for those of the next.
                // Removing a file that does not exist is no error.
                std::filesystem::remove(dir_.File(name));
            }
            EXPECT_TRUE(TemporaryFiles().empty());
            outcomes.push_back(out);
        }
        // Absolute values are checked for the single-threaded run alone. The other runs are held
        // to them by being equal to it.
        EXPECT_EQ(outcomes[0].code, k.code);
        EXPECT_EQ(outcomes[0].progress.size(), k.reports);
        for (size_t i = 1; i < outcomes.size(); ++i)
            EXPECT_TRUE(outcomes[i] == outcomes[0]) << "run " << i;
    }
}

} // namespace
