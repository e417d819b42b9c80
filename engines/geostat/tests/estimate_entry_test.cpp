// ovKriging: the checks of its arguments, the frame, the two grids, their names and rows, the
// progress calls and cancelling.
#include <functional>

#include "estimate_test_support.h"
#include "ovwin/last_error.h"

namespace {

using namespace estimate_test;

// Runs kriging end to end on small point files and judges it by its return code, the last error
// and the grids and .tab files left in a scratch folder. The fixture writes the points and fills a
// request; a test changes a few fields, calls Run and reads back what was written. Refused and
// cancelled runs must leave no estimate grid, so files of an earlier success are removed before
// such a run. Progress calls are recorded in globals that have to be reset first. The last test
// uses its own folder and request to compare drift estimates near and far from the origin.
class KrigingEntryTest : public ::testing::Test {
protected:
    Folder folder;
    Request req;
    // The diagonal of the 1000 by 10 box of FixtureP, about 1000.05. It is the largest radius
    // accepted: exactly this value passes in AcceptsTheLimits, while 1.0001 times it is refused.
    double d = std::sqrt(1000.0 * 1000.0 + 10.0 * 10.0);

    void SetUp() override {
        req.pointFile = folder.Write(FixtureP());
        req.outTab = folder.Path("est.tab");
        req.varianceTab = folder.Path("est_var.tab");
    }
};

// A case with two bad arguments shows which check comes first: a missing file wins over a null
// outTab, and a zero cell size wins over a model without structures.
TEST_F(KrigingEntryTest, ChecksTheArgumentsInOrder) {
    struct Case {
        const char *what;
        std::function<void(Request &)> change;
        ApiErrorCode expected;
        // Last in the struct and with a default, so that cases with an output path can leave it
        // out.
        bool nullOut = false;
    };
    // A lambda cannot capture the member d by name, so a local copy is captured by value.
    const double diag = d;
    // Half of D is about 500.02, far more than the box's height of 10. That cell size gets past
    // the argument checks and the run then fails with a code of its own, 0x2000016E.
    const std::vector<Case> cases = {
        {"missing point file", [](Request &r) { r.pointFile += ".none"; }, 0x20000102},
        {"missing point file, null outTab", [](Request &r) { r.pointFile += ".none"; }, 0x20000102,
         true},
        {"null outTab", [](Request &) {}, 0x20000185, true},
        {"cell D/2 passes the checks", [diag](Request &r) { r.cellSize = diag / 2; }, 0x2000016E},
        {"radius 0", [](Request &r) { r.radius = 0; }, 0x20000184},
        {"radius above D", [diag](Request &r) { r.radius = diag * 1.0001; }, 0x20000184},
        {"cell 0 before a bad model",
         [](Request &r) {
             r.cellSize = 0;
             r.model.nStructures = 0;
         },
         0x20000183},
        {"cell NaN", [](Request &r) { r.cellSize = NAN; }, 0x20000183},
        {"minPoints 2", [](Request &r) { r.minPoints = 2; }, 0x20000185},
        {"minPoints above maxPoints", [](Request &r) { r.minPoints = 11; }, 0x20000185},
        {"method 3", [](Request &r) { r.method = 3; }, 0x20000185},
        {"blockKriging 2", [](Request &r) { r.blockKriging = 2; }, 0x20000185},
        {"block 11",
         [](Request &r) {
             r.blockKriging = 1;
             // With the default yBlock of 1 this is only 11 block points, so it is the length of
             // the side that is refused, not the product.
             r.xBlock = 11;
         },
         0x20000185},
        {"block count 0 without block kriging", [](Request &r) { r.yBlock = 0; }, 0x20000185},
        {"power range 2.0001",
         [](Request &r) {
             // For type 4 the range field holds the exponent of the power model, not a distance,
             // hence a limit of 2.
             r.model.type[0] = 4;
             r.model.range[0] = 2.0001f;
         },
         0x20000185},
        {"angle 360.5",
         [](Request &r) {
             // The flag has to be set for 360.5 to be refused, because angles of an isotropic
             // model are not checked.
             r.model.anisotropic = 1;
             r.model.angle[0] = 360.5f;
         },
         0x20000185},
        {"nugget NaN", [](Request &r) { r.model.nugget = NAN; }, 0x20000185},
        {"seven structures", [](Request &r) { r.model.nStructures = 7; }, 0x20000185},
        {"method 1 with mean 0", [](Request &r) { r.mean = 0.0; }, 0x20000185},
        {"universal with maxPoints 3 and two drifts",
         [](Request &r) {
             r.method = 2;
             // Lowered together with maxPoints, so the refusal cannot come from minPoints
             // exceeding maxPoints. It comes from three points being too few for two drift terms.
             r.minPoints = 3;
             r.maxPoints = 3;
             r.drift[0] = r.drift[1] = 1;
         },
         0x20000185},
    };
    for (const Case &c : cases) {
        // A copy for each case keeps one change from carrying over into the next.
        Request r = req;
        c.change(r);
        // Many cases share a code, so the last error is cleared first; otherwise a value left by
        // the case before could satisfy the check.
        win::SetLastError(0);
        EXPECT_EQ(r.Run(c.nullOut), c.expected) << c.what;
        EXPECT_EQ(win::GetLastError(), c.expected) << c.what;
    }
    // A null point file is a file that does not open, whatever else is null.
    win::SetLastError(0);
    EXPECT_EQ(ovKriging(nullptr, nullptr, nullptr, 1, 0, 1, 1, 10, 1, 3, 10, nullptr, 4, nullptr,
                        nullptr),
              0x20000102u);
    EXPECT_EQ(win::GetLastError(), 0x20000102u);
    // The cases share one folder and one output name, so a single look after the loop covers all
    // of them.
    EXPECT_FALSE(fs::exists(folder.Path("est.grd")));
}

// A point file whose record lies outside its header's extents, or has no number, is damaged:
// the reader's code, and neither grid is made.
TEST_F(KrigingEntryTest, DamagedRecordsGiveTheReadersCode) {
    const std::vector<Point> sound = FixtureP();
    // The start of the sixth record, where x lies; y follows eight bytes later. The header is not
    // touched and keeps the extents of the sound points.
    const size_t record = sizeof(PointFileHeader) + 5 * sizeof(PointRecord);
    // 7e95 is a finite number and is caught by the extents, as is -1e-6, since xmin is 0 and the
    // comparison has no tolerance. The NaN is caught by the test for finite numbers in
    // ArrangeData.
    const struct {
        const char *what;
        size_t offset;
        double value;
    } damaged[] = {
        {"x near 7e95", record, 7e95},
        {"y not a number", record + 8, std::nan("")},
        {"x below xmin", record, -1e-6},
    };
    for (const auto &d : damaged) {
        // Written afresh on each pass, so a case carries its own damage and not that of the one
        // before.
        req.pointFile = folder.Write(sound, "damaged.pts");
        // This mode changes bytes in place. A mode that truncates would leave no full header, and
        // the run would fail before it reached the records.
        std::FILE *f = std::fopen(req.pointFile.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        std::fseek(f, static_cast<long>(d.offset), SEEK_SET);
        std::fwrite(&d.value, sizeof d.value, 1, f);
        std::fclose(f);
        EXPECT_EQ(req.Run(), 0x20000103u) << d.what;
        EXPECT_FALSE(fs::exists(folder.Path("est.grd"))) << d.what;
        EXPECT_FALSE(fs::exists(folder.Path("est_var.grd"))) << d.what;
    }
}

// The accepted side of the limits in ChecksTheArgumentsInOrder: exponent 2 passes where 2.0001 is
// refused, and 360 degrees where 360.5 is. A mean of 0 is allowed for method 0, though method 1
// refuses it.
TEST_F(KrigingEntryTest, AcceptsTheLimits) {
    struct Case {
        const char *what;
        std::function<void(Request &)> change;
    };
    const double diag = d;
    const std::vector<Case> cases = {
        {"radius exactly D", [diag](Request &r) { r.radius = diag; }},
        {"power range 2",
         [](Request &r) {
             r.model.type[0] = 4;
             r.model.range[0] = 2;
             r.model.sill[0] = 0.01f;
         }},
        {"angle 360",
         [](Request &r) {
             r.model.anisotropic = 1;
             r.model.angle[0] = 360;
         }},
        {"angle 400 unchecked when isotropic", [](Request &r) { r.model.angle[0] = 400; }},
        {"method 0 with mean 0",
         [](Request &r) {
             r.method = 0;
             r.mean = 0.0;
         }},
    };
    for (const Case &c : cases) {
        Request r = req;
        c.change(r);
        EXPECT_EQ(r.Run(), 0u) << c.what;
    }
}

TEST_F(KrigingEntryTest, WritesBothGridsWithTheFrameAndTheDataPoint) {
    for (int method : {0, 1}) {
        req.method = method;
        // The full diagonal reaches every data point from any node, so no node is left without
        // neighbours.
        req.radius = d;
        req.minPoints = 3;
        req.maxPoints = 10;
        req.model = Spherical(100, 2, 0.5);
        ASSERT_EQ(req.Run(), 0u) << method;
        const Grid e = ReadGrid(folder.Path("est.tab"));
        const Grid v = ReadGrid(folder.Path("est_var.tab"));
        for (const Grid *g : {&e, &v}) {
            // With the cell size of 4, 1000 / 4 gives 250 columns and 10 / 4 = 2.5 is cut to 2
            // rows. The last nodes lie at 249 * 4 = 996 and 1 * 4 = 4, short of the far edges of
            // the box.
            EXPECT_EQ(g->ncols, 250);
            EXPECT_EQ(g->nrows, 2);
            EXPECT_DOUBLE_EQ(g->xmin, 0);
            EXPECT_DOUBLE_EQ(g->xmax, 996);
            EXPECT_DOUBLE_EQ(g->ymin, 0);
            EXPECT_DOUBLE_EQ(g->ymax, 4);
        }
        // Row 0 is at the larger y: the node (0, 0) is row 1, column 0.
        EXPECT_NEAR(e.At(1, 0), 12.0, e.Step()) << method;
        // The nugget of 0.5 does not count at distance zero, so a node on a data point gets that
        // point's value and no variance.
        EXPECT_NEAR(v.At(1, 0), 0.0, v.Step()) << method;
        EXPECT_GT(v.At(0, 0), v.Step()); // (0, 4) is off the data
        EXPECT_GE(e.zmin, 10.0);
        EXPECT_LE(e.zmax, 20.0);
        EXPECT_TRUE(fs::exists(folder.Path("est.tab")));
        EXPECT_TRUE(fs::exists(folder.Path("est_var.grd")));
    }
}

// Both names must lead to est.grd and est.tab: an upper-case extension is replaced and a missing
// one is added.
TEST_F(KrigingEntryTest, CompanionNamesTakeALowerCaseTabExtension) {
    for (const char *name : {"est.TAB", "est"}) {
        req.outTab = folder.Path(name);
        ASSERT_EQ(req.Run(), 0u) << name;
        EXPECT_TRUE(fs::exists(folder.Path("est.grd"))) << name;
        EXPECT_TRUE(fs::exists(folder.Path("est.tab"))) << name;
        EXPECT_FALSE(fs::exists(folder.Path("est.TAB.tab"))) << name;
        // Removed so that the second name cannot pass on the files of the first. Removing a file
        // that is not there is no error, so est.TAB can be listed whether or not the run made it.
        fs::remove(folder.Path("est.grd"));
        fs::remove(folder.Path("est.tab"));
        fs::remove(folder.Path("est.TAB"));
    }
}

// The progress callback takes nothing but the percentage, so its record and its stopping point
// have to live in globals.
std::vector<int> gCalls;
// The number of the call that cancels, counted from 1. The value -1 matches no call.
int gStopAt = -1;
// The call is stored before the comparison, so the first one sees a count of 1. Returning 0
// cancels the run and 1 lets it go on.
int32_t Record(int32_t percent) {
    gCalls.push_back(percent);
    return static_cast<int>(gCalls.size()) == gStopAt ? 0 : 1;
}

TEST_F(KrigingEntryTest, ProgressBeforeEveryRowAndCancel) {
    req.pointFile = folder.Write(Seeded(80, 100, 16, 3, {{0, 0, 10}, {100, 16, 20}}), "p16.pts");
    req.progress = Record;
    gCalls.clear();
    gStopAt = -1;
    ASSERT_EQ(req.Run(), 0u);
    // The box is 16 high, so a cell size of 4 gives four rows, and row r reports 100 * r / 4.
    // There is no closing call with 100.
    EXPECT_EQ(gCalls, (std::vector<int>{0, 25, 50, 75}));

    // The first run succeeded; its files must go, or the checks after the cancelled run would find
    // them.
    fs::remove(folder.Path("est.grd"));
    fs::remove(folder.Path("est.tab"));
    fs::remove(folder.Path("est_var.grd"));
    fs::remove(folder.Path("est_var.tab"));
    gCalls.clear();
    gStopAt = 1;
    EXPECT_EQ(req.Run(), 256u);
    EXPECT_EQ(gCalls.size(), 1u);
    for (const char *name : {"est.grd", "est.tab", "est_var.grd", "est_var.tab"})
        EXPECT_FALSE(fs::exists(folder.Path(name))) << name;

    // More than 100 block points: refused before any row, even without block kriging.
    gCalls.clear();
    gStopAt = -1;
    req.xBlock = 10;
    req.yBlock = 11;
    EXPECT_EQ(req.Run(), 256u);
    EXPECT_TRUE(gCalls.empty());
    EXPECT_FALSE(fs::exists(folder.Path("est.grd")));
    // With block kriging on, the same request is stopped by the argument check and gets that
    // check's code instead of 256. A block of 10 by 10 is exactly 100 points and runs.
    req.blockKriging = 1;
    EXPECT_EQ(req.Run(), 0x20000185u);
    req.yBlock = 10;
    EXPECT_EQ(req.Run(), 0u);
}

} // namespace

namespace {

using namespace estimate_test;

// Universal kriging with all five drift terms reproduces a plane sampled at projected
// coordinates (northings near 5e6) as closely as the same plane at the origin: within half
// the estimate grid's storage step and a millionth of its range.
TEST(KrigingDriftTest, AQuadraticDriftReproducesAPlaneFarFromTheOrigin) {
    for (const auto &[x0, y0] : {std::pair{0.0, 0.0}, std::pair{500000.0, 5000000.0}}) {
        SCOPED_TRACE(y0);
        Folder folder;
        // Takes offsets from the origin, so both passes carry the same values and only the
        // coordinates move.
        const auto plane = [](double u, double v) { return 10 + 0.03 * u + 0.02 * v; };
        std::vector<Point> points;
        // Seeded inside the loop, so both passes draw the same jitter.
        std::mt19937 rng(5);
        std::uniform_real_distribution<double> jitter(-1.5, 1.5);
        for (int i = 0; i <= 10; ++i)
            for (int j = 0; j <= 10; ++j) {
                // The corners stay put, so the frame is 0..100 on both sides.
                const bool corner = (i == 0 || i == 10) && (j == 0 || j == 10);
                // Edge points can be pushed outward by up to 1.5; the clamp brings 101.2 back to
                // 100 and so keeps the frame.
                const double u = std::clamp(10.0 * j + (corner ? 0 : jitter(rng)), 0.0, 100.0);
                const double v = std::clamp(10.0 * i + (corner ? 0 : jitter(rng)), 0.0, 100.0);
                points.push_back({x0 + u, y0 + v, static_cast<float>(plane(u, v))});
            }
        Request req;
        req.pointFile = folder.Write(points);
        req.outTab = folder.Path("est.tab");
        req.varianceTab = folder.Path("est_var.tab");
        req.method = 2;
        for (int32_t &flag : req.drift)
            flag = 1;
        // Just under the diagonal of the box, 141.4, above which the radius would be refused.
        req.radius = 140;
        // A constant and five drift terms make six unknown coefficients, so eight points are more
        // than enough to settle them.
        req.minPoints = 8;
        req.maxPoints = 20;
        req.cellSize = 5;
        req.model = Spherical(60, 1, 0.05f);
        ASSERT_EQ(req.Run(), 0u);
        const Grid e = ReadGrid(req.outTab);
        ASSERT_GT(e.ncols, 10);
        const double tolerance = e.Step() / 2 + 1e-6 * (e.zmax - e.zmin);
        double worst = 0;
        for (int r = 0; r < e.nrows; ++r)
            for (int c = 0; c < e.ncols; ++c) {
                // Back to offsets from the origin. The first and last columns lie on xmin and
                // xmax, so there are ncols - 1 steps between them; rows count down from ymax.
                const double u = e.xmin - x0 + c * (e.xmax - e.xmin) / (e.ncols - 1);
                const double v = e.ymax - y0 - r * (e.ymax - e.ymin) / (e.nrows - 1);
                // std::max would drop a NaN here, since comparing worst with it is false, so a
                // node without an estimate has to be caught before that.
                ASSERT_FALSE(std::isnan(e.At(r, c))) << r << " " << c;
                worst = std::max(worst, std::fabs(e.At(r, c) - plane(u, v)));
            }
        EXPECT_LE(worst, tolerance);
    }
}

} // namespace
