// ovCellTriLinearRun and ovCellTriAkimaRun: frame, values, checks, metadata, cancel.
#include "facet_test_support.h"

#include "bvterra/bvterra.h"
#include "ovwin/last_error.h"
#include "ovwin/row_pool.h"

#include <algorithm>
#include <functional>
#include <thread>

namespace facet_test {
namespace {

using Surface = std::function<double(double, double)>;

// Takes a test from points to a checked grid: MakeTin writes in.pts and triangulates it into
// in.tri, Linear or Fifth grids that into out.tab and out.grd, and Compare measures the grid that
// ReadGrid reads back. The file names are fixed, so each run meets the outputs of the one before;
// a test that asks GridLeft, or compares files between runs, must first be sure that older outputs
// are gone.
class GriddingTest : public FacetTest {
protected:
    // Points with values of the surface, triangulated into tri.
    void MakeTin(std::vector<Pt> points, const Surface &surface,
                 const char *coordSys = kPlaneCoordSys) {
        // Whatever z the points came with is replaced here, in the function's own copy.
        for (Pt &p : points)
            p.z = static_cast<float>(surface(p.x, p.y));
        WritePointFile(Path("in.pts"), points, coordSys);
        PointFileHeader h{};
        // The extents come from the file's header. Their diagonal is passed as the longest
        // triangle side, and as no two points lie further apart, no triangle is dropped for its
        // length. For the 100 x 100 square it is 141.421.
        ReadPointFile(Path("in.pts"), &h);
        const double dx = h.xmax - h.xmin, dy = h.ymax - h.ymin;
        ASSERT_EQ(ovGetTriangles(Path("in.pts").c_str(), tin_.c_str(), std::sqrt(dx * dx + dy * dy),
                                 0, 1, nullptr),
                  0u);
    }
    ApiErrorCode Linear(double cell, ProgressCallback progress = nullptr, int16_t mif = 0,
                        const std::string &mifPath = "") {
        return ovCellTriLinearRun(tin_.c_str(), tab_.c_str(), cell, mif, mifPath.c_str(), progress);
    }
    // The default factor and exponent lie inside the ranges that ArgumentChecks probes, so tests
    // of other things can leave them out.
    ApiErrorCode Fifth(double cell, ProgressCallback progress = nullptr, double factor = 2.0,
                       double exponent = 1.0, int16_t mif = 0, const std::string &mifPath = "") {
        return ovCellTriAkimaRun(tin_.c_str(), tab_.c_str(), cell, factor, exponent, mif,
                                 mifPath.c_str(), progress);
    }
    // Root mean square and largest difference from the surface over the non-null nodes.
    struct Error {
        double rms = 0, largest = 0;
        size_t nodes = 0;
    };
    // An error of 0 can also mean that no node had a value, so look at nodes as well as at the
    // differences.
    Error Compare(const Grid &g, const Surface &surface) const {
        Error e;
        double sum = 0;
        for (int r = 0; r < g.nrows; ++r)
            for (int c = 0; c < g.ncols; ++c) {
                const float v = g.At(c, r);
                // One NAN added to the sum would make the whole result NAN.
                if (std::isnan(v))
                    continue;
                const double d = v - surface(g.X(c), g.Y(r));
                sum += d * d;
                e.largest = std::max(e.largest, std::fabs(d));
                ++e.nodes;
            }
        e.rms = e.nodes ? std::sqrt(sum / e.nodes) : 0;
        return e;
    }
    // True if either file exists, so half of an output counts as a grid left behind.
    bool GridLeft() const { return fs::exists(Path("out.grd")) || fs::exists(Path("out.tab")); }

    // The base class must run first, as Path needs the folder it creates.
    void SetUp() override {
        FacetTest::SetUp();
        tin_ = Path("in.tri");
        tab_ = Path("out.tab");
    }

    std::string tin_, tab_;
};

// Flat triangles reproduce this surface up to rounding, so any larger difference comes from the
// gridding itself. Over the 100 x 100 square it runs from 0 to 500.
double Plane(double x, double y) {
    return 2 * x + 3 * y;
}

// The four corners fix the extents at 0..100 and make the hull the whole square, so a test can
// tell which nodes must have values.
std::vector<Pt> SquareWithInside(size_t inside, uint32_t seed) {
    std::vector<Pt> points = {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}};
    for (const Pt &p : RandomPoints(inside, 100, seed))
        points.push_back(p);
    return points;
}

// Points of a 16 x 16 lattice over 0..100, moved at random by up to a third of the spacing
// (along the sides of the square only along them), as survey points often lie.
std::vector<Pt> JitteredLattice(int side, uint32_t seed) {
    // Two neighbours can approach each other by two thirds of a step at most, so points neither
    // meet nor change order. With 16 a side the step is 100 / 15 = 6.67 and the shift at most
    // 2.22.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> jitter(-1.0 / 3, 1.0 / 3);
    const double step = 100.0 / (side - 1);
    std::vector<Pt> points;
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) {
            // Points on the left and right sides keep their x and those on the other two their y,
            // so the corners stay put and the hull remains the full square.
            const double dx = (i == 0 || i == side - 1) ? 0 : jitter(random);
            const double dy = (j == 0 || j == side - 1) ? 0 : jitter(random);
            points.push_back({(i + dx) * step, (j + dy) * step, 0});
        }
    return points;
}

// Cells of 10 over 0..100 need 11 nodes, and two spare cells on each side make 15, from -20 to
// 120.
TEST_F(GriddingTest, FrameHasTwoSpareCellsRoundTheExtents) {
    MakeTin(SquareWithInside(20, 1), Plane);
    for (int method = 0; method < 2; ++method) {
        ASSERT_EQ(method ? Fifth(10) : Linear(10), 0u);
        const Grid g = ReadGrid(tab_);
        EXPECT_EQ(g.ncols, 15);
        EXPECT_EQ(g.nrows, 15);
        EXPECT_DOUBLE_EQ(g.xmin, -20);
        EXPECT_DOUBLE_EQ(g.xmax, 120);
        EXPECT_DOUBLE_EQ(g.ymin, -20);
        EXPECT_DOUBLE_EQ(g.ymax, 120);
        // Nodes outside the data's square are null, those inside have values.
        for (int r = 0; r < g.nrows; ++r)
            for (int c = 0; c < g.ncols; ++c) {
                // The sides belong to the inside: a node exactly on the hull must have a value.
                const bool inside = g.X(c) >= 0 && g.X(c) <= 100 && g.Y(r) >= 0 && g.Y(r) <= 100;
                EXPECT_EQ(std::isnan(g.At(c, r)), !inside) << c << " " << r << " " << method;
            }
    }
}

// With cells of 1 the square has 101 * 101 = 10201 nodes. The random points have no corners among
// them, so their hull is smaller and the test asks for 7000.
TEST_F(GriddingTest, BothMethodsReproduceAPlane) {
    MakeTin(RandomPoints(200, 100, 5), Plane);
    ASSERT_EQ(Linear(1), 0u);
    Grid g = ReadGrid(tab_);
    Error e = Compare(g, Plane);
    EXPECT_GT(e.nodes, 7000u); // most of the square lies inside the hull
    EXPECT_LT(e.largest, 0.01);
    // The grid's range covers the data's with a margin of 0.00001 of it on either side.
    const float zmin = ReadTin(tin_).head.zmin, range = ReadTin(tin_).head.zRange;
    // The tolerance is below the margin it checks: a range of 400 has a margin of 0.004 against
    // 0.001, so a grid without the margin would fail.
    EXPECT_NEAR(g.zmin, zmin - 0.00001 * range, 1e-3);
    EXPECT_NEAR(g.zmax, zmin + 1.00001 * range, 1e-3);

    ASSERT_EQ(Fifth(1), 0u);
    e = Compare(ReadGrid(tab_), Plane);
    EXPECT_GT(e.nodes, 7000u);
    EXPECT_LT(e.largest, 0.01);
}

TEST_F(GriddingTest, FifthOrderFollowsACurvedSurfaceBetterThanLinear) {
    // The surface bends by the same amount everywhere, with a second derivative of 0.04 along x
    // and along y. A straight line between points 6.67 apart misses it by up to 0.04 * 6.67 * 6.67
    // / 8 = 0.22, which is the error that the fifth order has to reduce.
    const Surface bowl = [](double x, double y) {
        return 0.02 * ((x - 40) * (x - 40) + (y - 60) * (y - 60)) + x;
    };
    MakeTin(JitteredLattice(16, 9), bowl);
    ASSERT_EQ(Linear(1), 0u);
    const Error linear = Compare(ReadGrid(tab_), bowl);
    ASSERT_EQ(Fifth(1), 0u);
    const Error fifth = Compare(ReadGrid(tab_), bowl);
    // Both methods must fill the same nodes, or the two error figures would be taken over
    // different places.
    EXPECT_EQ(fifth.nodes, linear.nodes);
    EXPECT_LT(fifth.rms, 0.5 * linear.rms) << "linear " << linear.rms << " fifth " << fifth.rms;
    EXPECT_LT(fifth.largest, linear.largest);
}

TEST_F(GriddingTest, ArgumentChecks) {
    MakeTin(SquareWithInside(10, 2), Plane);
    // NAN is among the sizes because it is neither above nor below 0, so a plain test for cell <=
    // 0 would let it through.
    for (double cell : {0.0, -1.0, double{NAN}}) {
        EXPECT_EQ(Linear(cell), 0x20000183u);
        EXPECT_EQ(win::GetLastError(), 0x20000183u);
        EXPECT_EQ(Fifth(cell, nullptr, 0.5, 25), 0x20000183u); // cell size is checked first
    }
    // The factor must lie strictly between 1 and 100 and the exponent strictly between 0 and 20.
    // The limits themselves are refused, and so is NAN.
    struct Case {
        double factor, exponent;
    } refused[] = {{1, 1}, {100, 1}, {0.5, 1}, {NAN, 1}, {2, 0}, {2, 20}, {2, -1}, {2, NAN}};
    for (const Case &c : refused)
        EXPECT_EQ(Fifth(10, nullptr, c.factor, c.exponent), 0x20000185u)
            << c.factor << " " << c.exponent;
    // Has to come before the runs below, which succeed and leave a grid.
    EXPECT_FALSE(GridLeft());
    // Just inside the ranges; 1.0005 is used as 1.001.
    EXPECT_EQ(Fifth(10, nullptr, 1.0005, 19.9), 0u);
    EXPECT_EQ(Fifth(10, nullptr, 99.9, 0.01), 0u);
    // A frame of more than 65535 nodes across is refused.
    EXPECT_EQ(Linear(0.001), 0x20000183u);
}

TEST_F(GriddingTest, DamagedTinFilesAreRefused) {
    MakeTin(SquareWithInside(10, 4), Plane);
    const std::string good = ReadFile(tin_);
    // Byte 127 of the head holds the point count, here 4 corners + 10 = 14.
    const uint32_t n = At<uint32_t>(good, 127);
    // The triangle count lies here, at 1024 + 20 * 14 = 1304, and the corner indices start 4 bytes
    // further on.
    const size_t trianglesAt = 1024 + 20 * n;
    // Each case spoils one thing in a good file. The triangle count 0x40000000 times 12 bytes is 0
    // in 32-bit arithmetic, so the size has to be worked out in more bits. The index case puts n
    // into the second corner of the first triangle, one past the last valid index.
    struct Case {
        const char *what;
        std::function<void(std::string &)> damage;
        // The two methods report the same damage with codes of their own; a file without triangles
        // gives one code for both.
        ApiErrorCode linear, fifth;
    } cases[] = {
        {"short", [](std::string &b) { b.resize(1000); }, 0x201F4104, 0x2026F104},
        {"magic", [](std::string &b) { b[4] = '3'; }, 0x201F4104, 0x2026F104},
        {"point count", [](std::string &b) { Put<uint32_t>(b, 127, 0xFFFFFFFFu); }, 0x201F4104,
         0x2026F104},
        {"points cut", [&](std::string &b) { b.resize(trianglesAt - 10); }, 0x201F4104, 0x2026F104},
        {"triangles cut", [](std::string &b) { b.resize(b.size() - 12); }, 0x201F4104, 0x2026F104},
        {"triangle count", [&](std::string &b) { Put<uint32_t>(b, trianglesAt, 0x40000000u); },
         0x201F4104, 0x2026F104},
        {"index", [&](std::string &b) { Put<uint32_t>(b, trianglesAt + 8, n); }, 0x201F4104,
         0x2026F104},
        {"extents", [](std::string &b) { Put<double>(b, 9, NAN); }, 0x201F4104, 0x2026F104},
        {"scale", [](std::string &b) { Put<double>(b, 49, INFINITY); }, 0x201F4104, 0x2026F104},
        {"no triangles",
         [&](std::string &b) {
             // The file ends right after a count of 0, so its size and its counts agree. That is
             // why it gets a different code from the damaged ones.
             b.resize(trianglesAt + 4);
             Put<uint32_t>(b, trianglesAt, 0);
         },
         0x2000015D, 0x2000015D},
    };
    for (const Case &c : cases) {
        // Every case starts again from the good file, so damage does not add up.
        std::string bytes = good;
        c.damage(bytes);
        WriteFile(tin_, bytes);
        EXPECT_EQ(Linear(10), c.linear) << c.what;
        EXPECT_EQ(Fifth(10), c.fifth) << c.what;
        EXPECT_FALSE(GridLeft()) << c.what;
    }
    // A file that is missing gives other codes than one that is damaged.
    fs::remove(tin_);
    EXPECT_EQ(Linear(10), 0x201F5102u);
    EXPECT_EQ(Fifth(10), 0x20259102u);
    EXPECT_EQ(TempFileCount(), 0u);
}

// Everything from the metadata's start to the end of the .tab, or an empty string if there is
// none, in which a later find for a key finds nothing.
std::string MetadataOf(const std::string &tab) {
    const std::string text = ReadFile(tab);
    const size_t from = text.find("begin_metadata");
    return from == std::string::npos ? "" : text.substr(from);
}

TEST_F(GriddingTest, MetadataDescribesTheRun) {
    // Set before the run, as the Created By line is expected to carry this name.
    setenv("USERNAME", "surveyor", 1);
    MakeTin(SquareWithInside(10, 4), Plane);
    // The factor has to appear in the metadata as it was passed, 1.0005. The longest side expected
    // there, 141.421, is the diagonal that MakeTin passed on.
    ASSERT_EQ(Fifth(10, nullptr, 1.0005, 2.5), 0u);
    const std::string meta = MetadataOf(tab_);
    for (const char *line :
         {"\"\\Ov\\Creation Method\" = \"TIN Interpolator (3.0)\"",
          "\"\\Ov\\Source File\" = \"/data/spots.tab\"", "\"\\Ov\\Z_Column\" = \"Height\"",
          "\"\\Ov\\Solution Method\" = \"5th Order\"", "\"\\Ov\\Cell Size\" = \"10\"",
          "\"\\Ov\\Max Triangle Side Length\" = \"141.421\"",
          "\"\\Ov\\Coincident Point Method\" = \"Average\"",
          "\"\\Ov\\Weighting Factor\" = \"1.0005\"", "\"\\Ov\\Weighting Exponent\" = \"2.5\"",
          "\"\\Ov\\Created By\" = \"surveyor\"", "\"\\Ov\\Date\" = \""})
        EXPECT_NE(meta.find(line), std::string::npos) << line << "\n" << meta;
    // The distance in effect is the smallest the frame allows.
    EXPECT_NE(meta.find("\"\\Ov\\Coincident Point Distance\" = \"5.10249e-006\""),
              std::string::npos)
        << meta;
    // The order of the lines matters too, not just their presence.
    EXPECT_LT(meta.find("Creation Method"), meta.find("Created By"));

    ASSERT_EQ(Linear(10), 0u);
    // Read after the linear run has written the same .tab again, so the missing weighting lines
    // also show that nothing of the fifth-order metadata stayed behind.
    const std::string linear = MetadataOf(tab_);
    EXPECT_NE(linear.find("\"\\Ov\\Solution Method\" = \"Linear Solution\""), std::string::npos);
    EXPECT_EQ(linear.find("Weighting"), std::string::npos);
    unsetenv("USERNAME");
}

TEST_F(GriddingTest, NonEarthBoundsGrowToTheGrid) {
    // The clause's bounds end at 50 while the points reach 100, so it cannot be taken over
    // unchanged.
    MakeTin(SquareWithInside(10, 4), Plane, "CoordSys NonEarth Units \"m\" Bounds (0, 0) (50, 50)");
    ASSERT_EQ(Linear(10), 0u);
    // Compared as a whole string, so the spacing inside the brackets counts as well.
    EXPECT_EQ(ReadGrid(tab_).coordSys,
              "CoordSys NonEarth Units \"m\" Bounds( -20, -20 ) ( 120, 120 )");
}

TEST_F(GriddingTest, NonEarthClausesOfTheTinAndItsGridParseWithTheirWidenedBounds) {
    // The spatial library writes "Bounds(" from a table's system and "Bounds (" where it adds
    // bounds itself; either way the triangle file and the grid keep a clause it parses, with
    // the bounds grown to the triangle frame and then to the grid (printed to six digits).
    for (const char *clause : {"CoordSys NonEarth Units \"m\" Bounds(0, 0) (100, 100)",
                               "CoordSys NonEarth Units \"m\" Bounds (0, 0) (100, 100)"}) {
        // The triangle goes beyond the clause's 0..100 on all four sides, so each bound has to
        // move.
        MakeTin({{-20, -10, 0}, {120, -10, 0}, {50, 130, 0}}, Plane, clause);
        const Tin tin = ReadTin(tin_);
        CoordStruct tinSystem;
        ASSERT_NE(ovCoordString2CoordStruct(tin.coordSys.c_str(), &tinSystem), 0) << tin.coordSys;
        // The head keeps the triangle frame in scaled units about a centre; times the scale plus
        // the centre gives map units again.
        const double s = tin.head.scale;
        EXPECT_NEAR(tinSystem.xmin, tin.head.frameXmin * s + tin.head.centreX, 1e-3);
        EXPECT_NEAR(tinSystem.ymin, tin.head.frameYmin * s + tin.head.centreY, 1e-3);
        EXPECT_NEAR(tinSystem.xmax, tin.head.frameXmax * s + tin.head.centreX, 1e-3);
        EXPECT_NEAR(tinSystem.ymax, tin.head.frameYmax * s + tin.head.centreY, 1e-3);
        // Strictly beyond the outermost points, as the triangle frame is wider than the data.
        EXPECT_LT(tinSystem.xmin, -20);
        EXPECT_GT(tinSystem.ymax, 130);

        ASSERT_EQ(Linear(10), 0u) << clause;
        const Grid grid = ReadGrid(tab_);
        CoordStruct gridSystem;
        ASSERT_NE(ovCoordString2CoordStruct(grid.coordSys.c_str(), &gridSystem), 0)
            << grid.coordSys;
        // The grid's bounds are the union of the triangle file's and the grid's own extents: they
        // may grow but not shrink.
        EXPECT_NEAR(gridSystem.xmin, std::min(tinSystem.xmin, grid.xmin), 1e-3);
        EXPECT_NEAR(gridSystem.ymin, std::min(tinSystem.ymin, grid.ymin), 1e-3);
        EXPECT_NEAR(gridSystem.xmax, std::max(tinSystem.xmax, grid.xmax), 1e-3);
        EXPECT_NEAR(gridSystem.ymax, std::max(tinSystem.ymax, grid.ymax), 1e-3);
    }
}

// The callback is a plain function that receives just the value, so its limit and its record are
// globals. Set cancelAt and clear reported before a run, or the values of the last one are still
// there.
int32_t cancelAt = 0;
std::vector<int32_t> reported;
// Returns 0 to cancel and 1 to go on. The value is recorded first, so the one that cancels is the
// last in the list.
int32_t CancelAtValue(int32_t value) {
    reported.push_back(value);
    return value >= cancelAt ? 0 : 1;
}

TEST_F(GriddingTest, ProgressValuesOfBothMethods) {
    MakeTin(SquareWithInside(200, 8), Plane);
    // Progress ends at 100, so a limit of 1000 lets the run finish.
    cancelAt = 1000;
    reported.clear();
    ASSERT_EQ(Linear(1, CancelAtValue), 0u);
    EXPECT_EQ(std::vector<int32_t>(reported.begin(), reported.begin() + 3),
              (std::vector<int32_t>{2, 4, 6}));
    EXPECT_EQ(reported.back(), 100);
    // Equal neighbours are allowed; a value below the one before it is not.
    EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
    reported.clear();
    ASSERT_EQ(Fifth(1, CancelAtValue), 0u);
    EXPECT_EQ(std::vector<int32_t>(reported.begin(), reported.begin() + 3),
              (std::vector<int32_t>{1, 2, 4}));
    EXPECT_EQ(reported.back(), 100);
    EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
    // A new stage starts just above each of these values, so 11, 16, 21 and 91 must turn up. The
    // cancel tests pick their values from between these limits.
    for (int32_t stage : {10, 15, 20, 90})
        EXPECT_NE(std::find(reported.begin(), reported.end(), stage + 1), reported.end()) << stage;
}

TEST_F(GriddingTest, CancelLeavesWhatEachMethodPromises) {
    MakeTin(SquareWithInside(200, 8), Plane);
    // Linear: a cancel while reading or filling leaves no grid and no temporary file.
    for (int32_t at : {2, 8, 50, 100}) {
        cancelAt = at;
        EXPECT_EQ(Linear(1, CancelAtValue), 0x28000100u) << at;
        EXPECT_EQ(win::GetLastError(), 0x28000100u);
        EXPECT_FALSE(GridLeft()) << at;
        EXPECT_EQ(TempFileCount(), 0u) << at;
    }
    // Fifth order: before the grid is written nothing is left either.
    for (int32_t at : {1, 12, 17, 50, 90}) {
        cancelAt = at;
        EXPECT_EQ(Fifth(1, CancelAtValue), 0x28000100u) << at;
        EXPECT_FALSE(GridLeft()) << at;
        EXPECT_EQ(TempFileCount(), 0u) << at;
    }
    // While it is written the grid is finished as far as it got, without metadata.
    cancelAt = 95;
    EXPECT_EQ(Fifth(1, CancelAtValue), 0x28000100u);
    EXPECT_TRUE(fs::exists(Path("out.grd")));
    ASSERT_TRUE(fs::exists(tab_));
    EXPECT_EQ(MetadataOf(tab_).find("Creation Method"), std::string::npos);
    EXPECT_EQ(TempFileCount(), 0u);
    // Rows are written from the top. With 105 rows from y = 102 down to -2, the first node is at y
    // = 7 and the second at y = 92, both at x = 50. Both lie inside the square, so the null one is
    // due to the cancel and not to the hull.
    const Grid g = ReadGrid(tab_);
    EXPECT_TRUE(std::isnan(g.At(g.ncols / 2, g.nrows - 10))); // rows past the cancel are null
    EXPECT_FALSE(std::isnan(g.At(g.ncols / 2, 10)));
}

// Windows are rasterised in bands on several threads, and the fifth order's measures,
// derivatives and read-back run in chunks: the grid file and the progress are the same for
// any number of threads, and the callback is only called on the calling thread.
std::thread::id callingThread;
size_t otherThreadCalls = 0;
// Counts calls from other threads and leaves the check to the end of the test, then records and
// answers as CancelAtValue does.
int32_t CancelOnCallingThread(int32_t value) {
    if (std::this_thread::get_id() != callingThread)
        ++otherThreadCalls;
    return CancelAtValue(value);
}

TEST_F(GriddingTest, EveryThreadCountWritesTheSameGridAndReportsTheSameProgress) {
    callingThread = std::this_thread::get_id();
    otherThreadCalls = 0;
    // A small run, and one of several chunks of vertices and of triangles.
    for (size_t inside : {size_t{1500}, size_t{9000}}) {
        SCOPED_TRACE(inside);
        MakeTin(SquareWithInside(inside, 17),
                [](double x, double y) { return 30 * std::sin(x / 9) * std::cos(y / 13) + x; });
        for (bool fifth : {false, true}) {
            SCOPED_TRACE(fifth ? "fifth order" : "linear");
            std::string first;
            std::vector<int32_t> firstProgress;
            for (unsigned threads : {1u, 2u, 8u}) {
                SCOPED_TRACE(threads);
                cancelAt = 1000;
                reported.clear();
                win::OverrideRowThreads(threads);
                const ApiErrorCode rc =
                    fifth ? Fifth(0.4, CancelOnCallingThread) : Linear(0.4, CancelOnCallingThread);
                // Put back before the ASSERT below, which leaves the test on failure and would
                // pass the override on to later tests.
                win::OverrideRowThreads(0);
                ASSERT_EQ(rc, 0u);
                const std::string bytes = ReadFile(Path("out.grd"));
                // Cells of 0.4 give 251 + 4 = 255 nodes a side, so at two bytes or more a node the
                // file must be larger than this. It keeps the comparison from passing on two empty
                // files.
                ASSERT_GT(bytes.size(), 250u * 250u * 2);
                if (threads == 1) {
                    first = bytes;
                    firstProgress = reported;
                } else {
                    // Compared inside EXPECT_TRUE so that a failure does not print two binary
                    // files.
                    EXPECT_TRUE(bytes == first);
                    if (threads == 8) {
                        EXPECT_EQ(reported, firstProgress);
                    }
                }
                // Removed so that the next run cannot be judged by this one's files.
                fs::remove(Path("out.grd"));
                fs::remove(tab_);
            }
        }
    }
    // Cancelled in each stage of the fifth order: the same values up to the cancel, the same
    // code, and where a grid stays, the same grid.
    for (int32_t at : {7, 12, 17, 50, 95}) {
        SCOPED_TRACE(at);
        std::vector<int32_t> firstProgress;
        std::string first;
        for (unsigned threads : {1u, 8u}) {
            cancelAt = at;
            reported.clear();
            win::OverrideRowThreads(threads);
            EXPECT_EQ(Fifth(0.4, CancelOnCallingThread), 0x28000100u);
            win::OverrideRowThreads(0);
            // An empty string stands for no grid, so the runs must also agree on whether one is
            // left.
            const std::string bytes = fs::exists(Path("out.grd")) ? ReadFile(Path("out.grd")) : "";
            if (threads == 1) {
                firstProgress = reported;
                first = bytes;
            } else {
                EXPECT_EQ(reported, firstProgress);
                EXPECT_TRUE(bytes == first);
            }
            // The run must stop asking after the refusal, and each chosen value must itself be
            // reported, not stepped over.
            EXPECT_EQ(reported.back(), at);
            fs::remove(Path("out.grd"));
            fs::remove(tab_);
        }
    }
    EXPECT_EQ(otherThreadCalls, 0u);
}

// The .tab without its date line.
std::string WithoutDate(const std::string &tab) {
    std::string kept;
    size_t at = 0;
    while (at < tab.size()) {
        size_t end = tab.find('\n', at);
        // Moves past the line break, or to the end of the text if the last line has none, so every
        // round advances and the loop ends.
        end = end == std::string::npos ? tab.size() : end + 1;
        // The key with its quotes is 10 characters long and has to stand at the start of the line.
        if (tab.compare(at, 10, "\"\\Ov\\Date\"") != 0)
            kept += tab.substr(at, end - at);
        at = end;
    }
    return kept;
}

TEST_F(GriddingTest, OvrelleThreadsChangesNeitherFilesNorCodesNorProgress) {
    MakeTin(SquareWithInside(9000, 23),
            [](double x, double y) { return 20 * std::cos(x / 7) * std::sin(y / 11) + y; });
    struct Outcome {
        ApiErrorCode code;
        std::vector<int32_t> progress;
        std::string grid, tab;
        // Compares all four members, so one == covers the code, the progress and both files.
        bool operator==(const Outcome &) const = default;
    };
    const struct {
        const char *name;
        bool fifth;
        // 1000 lies beyond the last progress value and means no cancel. 60 falls while the linear
        // grid is being filled, 95 while the fifth order writes its rows.
        int32_t cancel;
    } cases[] = {{"linear", false, 1000}, {"fifth order", true, 1000},
                 {"linear, cancelled", false, 60}, {"fifth order, cancelled", true, 95}};
    const char *before = getenv("OVRELLE_THREADS");
    // Copied because the text getenv points to may change once setenv is called.
    const std::string saved = before ? before : "";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Outcome> outcomes;
        // The empty entry removes the variable, which brings in the engine's own choice of thread
        // count.
        for (const char *threads : {"1", "2", "3", ""}) {
            if (*threads)
                setenv("OVRELLE_THREADS", threads, 1);
            else
                unsetenv("OVRELLE_THREADS");
            cancelAt = c.cancel;
            reported.clear();
            Outcome out;
            out.code = c.fifth ? Fifth(0.35, CancelAtValue) : Linear(0.35, CancelAtValue);
            out.progress = reported;
            // A marker in place of the contents, so a missing file differs from an empty one.
            out.grid = fs::exists(Path("out.grd")) ? ReadFile(Path("out.grd")) : "(none)";
            out.tab = fs::exists(tab_) ? WithoutDate(ReadFile(tab_)) : "(none)";
            outcomes.push_back(out);
            fs::remove(Path("out.grd"));
            fs::remove(tab_);
        }
        // The first outcome, from one thread, is checked by itself; the others then have to equal
        // it.
        EXPECT_EQ(outcomes[0].code, c.cancel < 100 ? 0x28000100u : 0u);
        // A cancelled linear run leaves no grid; a fifth-order one cancelled while its rows
        // are written keeps the rows written so far.
        if (!c.fifth && c.cancel < 100)
            EXPECT_EQ(outcomes[0].grid, "(none)");
        else
            EXPECT_GT(outcomes[0].grid.size(), 1024u);
        for (size_t i = 1; i < outcomes.size(); ++i)
            EXPECT_TRUE(outcomes[i] == outcomes[0]) << "run " << i;
    }
    // Later tests in the same process see this variable, so it gets its old value back, or is
    // removed if it had none.
    if (before)
        setenv("OVRELLE_THREADS", saved.c_str(), 1);
    else
        unsetenv("OVRELLE_THREADS");
}

} // namespace
} // namespace facet_test

namespace facet_test {
namespace {

// Files damaged at random places are read without faults: each run ends with a code, and
// a failing one leaves no grid.
TEST_F(GriddingTest, RandomlyDamagedTinFilesNeverFault) {
    MakeTin(SquareWithInside(30, 6), Plane);
    const std::string good = ReadFile(tin_);
    // The seed is fixed, so a failing round can be repeated.
    std::mt19937 random(77);
    std::uniform_int_distribution<size_t> place(0, good.size() - 1);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 60; ++round) {
        std::string bytes = good;
        // Mostly the head and the triangle indices, where the counts and references are; not
        // the extents, which would only ask for (valid) grids of any size.
        for (int k = 0; k < 4; ++k) {
            // Of the four picks, the first and third are aimed: in every third round at bytes 41
            // to 487 of the head, otherwise at the last 200 bytes of the file. The second and
            // fourth may fall anywhere.
            size_t at = place(random);
            if (k % 2 == 0)
                at = round % 3 == 0 ? 41 + at % (488 - 41) : good.size() - 1 - at % 200;
            // The extents are four doubles in bytes 9 to 40. A pick that falls there is dropped,
            // so a round may change fewer than four bytes.
            if (at >= 9 && at < 41)
                continue;
            bytes[at] = static_cast<char>(byte(random));
        }
        // In rounds 4, 9, 14 and so on the file is also cut, to a random length that may be 0 and
        // is below the full size.
        if (round % 5 == 4)
            bytes.resize(place(random));
        WriteFile(tin_, bytes);
        for (int method = 0; method < 2; ++method) {
            const ApiErrorCode code = method ? Fifth(10) : Linear(10);
            // Success is allowed as well, as a changed byte may leave the file valid. The rule is
            // just that a failing run leaves no grid.
            if (code != 0) {
                EXPECT_FALSE(GridLeft()) << round << " " << method << " " << std::hex << code;
            }
            // Cleared after each method, so GridLeft judges the run just made. Removing a file
            // that does not exist is no error.
            fs::remove(Path("out.grd"));
            fs::remove(tab_);
        }
    }
    EXPECT_EQ(TempFileCount(), 0u);
}

} // namespace
} // namespace facet_test
