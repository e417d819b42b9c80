// ovGetTriangles and the TinFile it writes.
#include "facet_test_support.h"

#include "ovwin/crt.h"
#include "ovwin/last_error.h"

#include <algorithm>
#include <map>
#include <set>

namespace facet_test {
namespace {

class TriangulationTest : public FacetTest {
protected:
    // A maxSide below 0 stands for the diagonal of the extents.
    ApiErrorCode Triangulate(const std::vector<Pt> &points, double maxSide = -1,
                             double distance = 0, int32_t statistic = 1,
                             ProgressCallback progress = nullptr) {
        WritePointFile(Path("in.pts"), points);
        if (maxSide < 0) {
            PointFileHeader h{};
            ReadPointFile(Path("in.pts"), &h);
            const double dx = h.xmax - h.xmin, dy = h.ymax - h.ymin;
            maxSide = std::sqrt(dx * dx + dy * dy);
        }
        return ovGetTriangles(Path("in.pts").c_str(), Path("out.tri").c_str(), maxSide, distance,
                              statistic, progress);
    }
};

// Checks that the triangles tile a region without overlaps: every triangle clockwise, every
// edge used once in each direction at most, and the total area that of the convex hull.
void ExpectValidTiling(const Tin &tin, double hullArea) {
    std::set<std::pair<uint32_t, uint32_t>> directed;
    double area = 0;
    for (const auto &t : tin.triangles) {
        const double a = ClockwiseArea(tin.points[t[0]], tin.points[t[1]], tin.points[t[2]]);
        ASSERT_GT(a, 0.0);
        area += a;
        for (int e = 0; e < 3; ++e)
            ASSERT_TRUE(directed.insert({t[e], t[(e + 1) % 3]}).second) << "edge used twice";
    }
    const double s = tin.head.scale;
    EXPECT_NEAR(area * s * s, hullArea, 1e-6 * hullArea);
}

// No point lies strictly inside the circumcircle of a triangle (normalised coordinates).
void ExpectDelaunay(const Tin &tin) {
    for (const auto &t : tin.triangles) {
        const PointRecord &a = tin.points[t[0]], &b = tin.points[t[1]], &c = tin.points[t[2]];
        const long double bx = b.x - a.x, by = b.y - a.y, cx = c.x - a.x, cy = c.y - a.y;
        const long double d = 2 * (bx * cy - by * cx);
        const long double ux = (cy * (bx * bx + by * by) - by * (cx * cx + cy * cy)) / d;
        const long double uy = (bx * (cx * cx + cy * cy) - cx * (bx * bx + by * by)) / d;
        const long double r2 = ux * ux + uy * uy;
        for (const PointRecord &p : tin.points) {
            const long double dx = p.x - a.x - ux, dy = p.y - a.y - uy;
            ASSERT_GE(dx * dx + dy * dy, r2 * (1 - 1e-9L));
        }
    }
}

TEST_F(TriangulationTest, SquareWithCentreGivesFourTriangles) {
    ASSERT_EQ(Triangulate({{0, 0, 1}, {2, 0, 2}, {2, 2, 3}, {0, 2, 4}, {1, 1, 5}}), 0u);
    const std::string bytes = ReadFile(Path("out.tri"));
    ASSERT_EQ(bytes.size(), 1176u);
    EXPECT_EQ(bytes.substr(0, 5), "DOZE2");
    EXPECT_EQ(At<float>(bytes, 5), 2.0f);
    EXPECT_EQ(At<uint32_t>(bytes, 127), 5u);
    EXPECT_EQ(At<uint32_t>(bytes, 1024 + 100), 4u);
    const Tin tin = ReadTin(Path("out.tri"));
    ASSERT_EQ(tin.triangles.size(), 4u);
    for (const auto &t : tin.triangles)
        EXPECT_GT(ClockwiseArea(tin.points[t[0]], tin.points[t[1]], tin.points[t[2]]), 0.0);
    // Every triangle has the centre as a corner.
    for (const auto &t : tin.triangles)
        EXPECT_TRUE(t[0] == 4 || t[1] == 4 || t[2] == 4);
}

TEST_F(TriangulationTest, HeadRestoresThePoints) {
    const std::vector<Pt> in = {{1000, 2000, 5}, {1100, 2000, 7}, {1050, 2080, 9}, {1040, 2030, 6}};
    ASSERT_EQ(Triangulate(in, -1, 0.5, kCoincidentMaximum), 0u);
    const Tin tin = ReadTin(Path("out.tri"));
    const TinFileHead &h = tin.head;
    // The head is packed: its fields are compared by value.
    EXPECT_DOUBLE_EQ(h.xmin, 1000.0);
    EXPECT_DOUBLE_EQ(h.xmax, 1100.0);
    EXPECT_DOUBLE_EQ(h.ymax, 2080.0);
    EXPECT_FLOAT_EQ(h.zmin, 5.0f);
    EXPECT_FLOAT_EQ(h.zRange, 4.0f);
    EXPECT_EQ(static_cast<int>(h.statistic), kCoincidentMaximum);
    EXPECT_DOUBLE_EQ(h.coincidentDistance, 0.5);
    EXPECT_STREQ(h.tablePath, "/data/spots.tab");
    EXPECT_STREQ(h.zColumn, "Height");
    EXPECT_EQ(static_cast<int>(h.zUnitCode), 7);
    ASSERT_EQ(tin.points.size(), 4u);
    for (size_t i = 0; i < in.size(); ++i) {
        EXPECT_NEAR(tin.points[i].x * h.scale + h.centreX, in[i].x, 1e-9);
        EXPECT_NEAR(tin.points[i].y * h.scale + h.centreY, in[i].y, 1e-9);
        EXPECT_NEAR(tin.points[i].z * h.zRange + h.zmin, in[i].z, 1e-5);
    }
    // The frame holds the points with a margin.
    EXPECT_LT(double{h.frameXmin}, double{tin.points[0].x});
    EXPECT_GT(double{h.frameYmax}, double{tin.points[2].y});
    EXPECT_EQ(tin.size, 1028u + 20 * 4 + 12 * tin.triangles.size());
}

TEST_F(TriangulationTest, InputsWithoutATriangle) {
    EXPECT_EQ(Triangulate({{0, 0, 1}, {1, 1, 2}, {2, 2, 3}}), 0x145u);
    EXPECT_EQ(win::GetLastError(), 0x145u);
    EXPECT_FALSE(fs::exists(Path("out.tri")));
    EXPECT_EQ(Triangulate({{0, 0, 1}, {1, 1, 2}, {1.2, 1.2, 3}}, -1, 0.5), 0x24148154u);
    EXPECT_EQ(Triangulate({{0, 0, 1}, {1, 1, 2}, {0, 1, 3}, {1, 1, 4}}), 0x2800011Cu | (2u << 12));
}

TEST_F(TriangulationTest, ArgumentChecks) {
    const std::vector<Pt> in = {{0, 0, 1}, {3, 0, 2}, {0, 4, 3}};
    struct Case {
        double maxSide, distance;
        int32_t statistic;
        ApiErrorCode code;
    } cases[] = {{5, 0, 0, 0},
                 {5, 5, 5, 0x24148154},
                 {0, 0, 1, 0x20000185},
                 {5.0001, 0, 1, 0x20000185},
                 {5, -1, 1, 0x20000185},
                 {5, 5.1, 1, 0x20000185},
                 {5, 0, -1, 0x20000185},
                 {5, 0, 6, 0x20000185},
                 {NAN, 0, 1, 0x20000185},
                 {5, NAN, 1, 0x20000185}};
    for (const Case &c : cases)
        EXPECT_EQ(Triangulate(in, c.maxSide, c.distance, c.statistic), c.code)
            << c.maxSide << " " << c.distance << " " << c.statistic;
    // (A distance equal to the diagonal passes the check and merges every point.)
    // The arguments are checked before the magic.
    std::string bytes = ReadFile(Path("in.pts"));
    bytes[4] = 'X';
    WriteFile(Path("bad.pts"), bytes);
    EXPECT_EQ(ovGetTriangles(Path("bad.pts").c_str(), Path("o.tri").c_str(), 0, 0, 0, nullptr),
              0x20000185u);
    EXPECT_EQ(ovGetTriangles(Path("bad.pts").c_str(), Path("o.tri").c_str(), 5, 0, 0, nullptr),
              0x20000104u);
    EXPECT_EQ(ovGetTriangles(Path("none.pts").c_str(), Path("o.tri").c_str(), 5, 0, 0, nullptr),
              0x20000102u);
    // A count larger than the file is refused before anything is allocated.
    Put<int32_t>(bytes, 49, 0x7FFFFFFF);
    bytes[4] = '.';
    WriteFile(Path("big.pts"), bytes);
    EXPECT_EQ(ovGetTriangles(Path("big.pts").c_str(), Path("o.tri").c_str(), 5, 0, 0, nullptr),
              0x20000103u);
    EXPECT_EQ(
        ovGetTriangles(Path("in.pts").c_str(), Path("nofolder/o.tri").c_str(), 5, 0, 0, nullptr),
        0x2012D102u);
}

TEST_F(TriangulationTest, RandomPointsGiveTheDelaunayTriangulation) {
    std::vector<Pt> in = RandomPoints(400, 1000, 7);
    // Values by position, so that merging and normalising can be followed.
    for (Pt &p : in)
        p.z = static_cast<float>(p.x + p.y);
    ASSERT_EQ(Triangulate(in), 0u);
    const Tin tin = ReadTin(Path("out.tri"));
    ASSERT_EQ(tin.points.size(), 400u);
    ExpectDelaunay(tin);
    // Euler: 2n - h - 2 triangles for h hull points; at least the interior is all there.
    EXPECT_GE(tin.triangles.size(), 2 * 400u - 2 - 40u);
    EXPECT_LE(tin.triangles.size(), 2 * 400u - 5u);
}

TEST_F(TriangulationTest, RegularGridsAndCirclesStayValid) {
    // Every quadruple of a lattice is cocircular.
    std::vector<Pt> grid;
    for (int i = 0; i < 30; ++i)
        for (int j = 0; j < 20; ++j)
            grid.push_back({i * 10.0, j * 10.0, static_cast<float>(i * j)});
    ASSERT_EQ(Triangulate(grid), 0u);
    Tin tin = ReadTin(Path("out.tri"));
    EXPECT_EQ(tin.triangles.size(), 2u * 29 * 19);
    ExpectValidTiling(tin, 290.0 * 190.0);

    // All points on one circle, and the centre.
    std::vector<Pt> circle = {{0, 0, 0}};
    for (int k = 0; k < 64; ++k)
        circle.push_back({100 * std::cos(k * M_PI / 32), 100 * std::sin(k * M_PI / 32), 1});
    ASSERT_EQ(Triangulate(circle), 0u);
    tin = ReadTin(Path("out.tri"));
    EXPECT_EQ(tin.triangles.size(), 64u);
    ExpectValidTiling(tin, 0.5 * 64 * 100 * 100 * std::sin(M_PI / 32));
}

TEST_F(TriangulationTest, NearlyCollinearPointsNeitherLoopNorCrash) {
    // Points a few units in the last place off one line, and two off it.
    std::vector<Pt> in;
    for (int i = 0; i < 300; ++i) {
        const double x = 0.1 + i * 0.37;
        in.push_back({x, x * 0.5 + ((i % 3) - 1) * 1e-14, 1});
    }
    in.push_back({50, -20, 2});
    in.push_back({50, 60, 3});
    ASSERT_EQ(Triangulate(in), 0u);
    const Tin tin = ReadTin(Path("out.tri"));
    for (const auto &t : tin.triangles)
        EXPECT_GT(ClockwiseArea(tin.points[t[0]], tin.points[t[1]], tin.points[t[2]]), 0.0);
    EXPECT_GT(tin.triangles.size(), 290u);
}

TEST_F(TriangulationTest, LongSidesAreDropped) {
    const std::vector<Pt> in = {{0, 0, 1}, {2, 0, 2}, {2, 2, 3}, {0, 2, 4}, {1, 1, 5}};
    ASSERT_EQ(Triangulate(in, std::sqrt(2.0)), 0u); // the sides to the centre, and not more
    EXPECT_EQ(ReadTin(Path("out.tri")).triangles.size(), 0u);
    EXPECT_EQ(fs::file_size(Path("out.tri")), 1028u + 100);
    ASSERT_EQ(Triangulate(in, 2.0), 0u); // a side exactly as long as the limit is kept
    EXPECT_EQ(ReadTin(Path("out.tri")).triangles.size(), 4u);
}

TEST_F(TriangulationTest, NonEarthBoundsAreWidenedToTheFrame) {
    const std::vector<Pt> in = {{0, 0, 1}, {100, 0, 2}, {100, 100, 3}, {0, 100, 4}};
    WritePointFile(Path("in.pts"), in, "CoordSys NonEarth Units \"m\" Bounds (10, 10) (50, 50)");
    ASSERT_EQ(ovGetTriangles(Path("in.pts").c_str(), Path("out.tri").c_str(), 141, 0, 1, nullptr),
              0u);
    const Tin tin = ReadTin(Path("out.tri"));
    const double s = tin.head.scale;
    const std::string expected = crt::Format(
        "( %g, %g ) ( %g, %g )", tin.head.frameXmin * s + tin.head.centreX,
        tin.head.frameYmin * s + tin.head.centreY, tin.head.frameXmax * s + tin.head.centreX,
        tin.head.frameYmax * s + tin.head.centreY);
    EXPECT_EQ(tin.coordSys, "CoordSys NonEarth Units \"m\" Bounds" + expected);

    WritePointFile(Path("in.pts"), in,
                   "CoordSys NonEarth Units \"m\" Bounds (-1e6, -1e6) (1e6, 1e6)");
    ASSERT_EQ(ovGetTriangles(Path("in.pts").c_str(), Path("out.tri").c_str(), 141, 0, 1, nullptr),
              0u);
    EXPECT_EQ(ReadTin(Path("out.tri")).coordSys,
              "CoordSys NonEarth Units \"m\" Bounds( -1e+006, -1e+006 ) ( 1e+006, 1e+006 )");

    WritePointFile(Path("in.pts"), in, kEarthCoordSys);
    ASSERT_EQ(ovGetTriangles(Path("in.pts").c_str(), Path("out.tri").c_str(), 141, 0, 1, nullptr),
              0u);
    EXPECT_EQ(ReadTin(Path("out.tri")).coordSys, kEarthCoordSys);
}

// FNV-1a over a file's bytes.
uint64_t Fingerprint(const std::string &bytes) {
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : bytes)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

// Points for the byte checks: random over 1000 x 1000 with values by position; with pairs,
// every seventh point has a partner 0.01 away with another value.
std::vector<Pt> FingerprintPoints(bool pairs) {
    std::vector<Pt> in = RandomPoints(20000, 1000, 23);
    for (Pt &p : in)
        p.z = static_cast<float>(std::sin(p.x / 97) * std::cos(p.y / 61) * 50 + p.x / 10);
    if (pairs) {
        const size_t n = in.size();
        for (size_t i = 0; i < n; i += 7)
            in.push_back({in[i].x + 0.01, in[i].y - 0.01, in[i].z + 3});
    }
    return in;
}

// The triangle files of fixed inputs keep every byte: plain points, points merged by each
// kind of statistic, and long sides left out.
TEST_F(TriangulationTest, TriangleFilesKeepTheirBytes) {
    struct Case {
        bool pairs;
        double maxSide, distance;
        int32_t statistic;
        uint64_t fingerprint;
    };
    const Case cases[] = {
        {false, -1, 0, 1, 0xaee0b11b0e6e481full},   {true, -1, 0.05, 1, 0xf7e532eb8a30919dull},
        {true, -1, 0.05, 3, 0x31834ecf3e29e0fdull}, {true, -1, 0.05, 4, 0x085bff402e0c478aull},
        {false, 25, 0, 1, 0x28c7280aaf93320cull},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(Triangulate(FingerprintPoints(c.pairs), c.maxSide, c.distance, c.statistic), 0u);
        EXPECT_EQ(Fingerprint(ReadFile(Path("out.tri"))), c.fingerprint)
            << "pairs " << c.pairs << " maxSide " << c.maxSide << " statistic " << c.statistic;
    }
}

std::vector<int32_t> seen;
int32_t Record(int32_t value) {
    seen.push_back(value);
    return 1;
}
int32_t CancelAtFirst(int32_t value) {
    seen.push_back(value);
    return 0;
}
int32_t CancelAfterMerging(int32_t value) {
    seen.push_back(value);
    return value <= 50 ? 1 : 0;
}

TEST_F(TriangulationTest, ProgressRisesToAHundredAndCancels) {
    const std::vector<Pt> in = RandomPoints(3000, 100, 11);
    seen.clear();
    ASSERT_EQ(Triangulate(in, -1, 0, 1, Record), 0u);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 100);
    const auto firstTriangulating =
        std::find_if(seen.begin(), seen.end(), [](int v) { return v > 50; });
    EXPECT_TRUE(std::is_sorted(firstTriangulating, seen.end()));
    EXPECT_TRUE(std::adjacent_find(firstTriangulating, seen.end()) == seen.end());

    for (ProgressCallback cancel : {CancelAtFirst, CancelAfterMerging}) {
        seen.clear();
        fs::remove(Path("out.tri"));
        EXPECT_EQ(Triangulate(in, -1, 0, 1, cancel), 0x28000100u);
        EXPECT_FALSE(fs::exists(Path("out.tri")));
    }
    EXPECT_GT(seen.back(), 50);
}

} // namespace
} // namespace facet_test
