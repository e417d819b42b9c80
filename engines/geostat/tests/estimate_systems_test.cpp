// The kriging systems through the record form of CallKriging: universal against ordinary
// kriging, far-off coordinates, the indexed neighbour search against a scan of every point,
// the mean of simple kriging and the model forms.
#include "estimate_test_support.h"
#include "systems.h"

#include <chrono>

namespace {

using namespace estimate_test;

// Feeds points straight to the kriging code through tables and networks held in memory, and
// compares the results with each other or with values worked out by hand. TableOf owns the
// coordinates and lends them to a TTable by pointer, so it must outlive its use and be passed by
// reference. Krige sizes the network from the table, runs CallKriging and copies the rows into a
// Result before freeing them. Other tests drive the neighbour search and the model directly, or go
// through a Request and its files.
struct TableOf {
    std::vector<double> x, y;
    std::vector<float> z;
    TTable table{};
    explicit TableOf(const std::vector<Point> &points, double dx = 0, double dy = 0) {
        for (const Point &p : points) {
            x.push_back(p.x + dx);
            y.push_back(p.y + dy);
            z.push_back(p.z);
        }
        // The pointers are taken after the loop because push_back can move the storage.
        table =
            TTable{x.data(),       y.data(), z.data(), 0, nullptr, static_cast<int32_t>(z.size()),
                   OV_TABLE_BLANK, nullptr};
    }
    double Min(const std::vector<double> &v) const { return *std::min_element(v.begin(), v.end()); }
    double Max(const std::vector<double> &v) const { return *std::max_element(v.begin(), v.end()); }
};

// When code is not 0 the other members stay empty or zero, so tests check it before they use the
// grids.
struct Result {
    int code = 0;
    int cols = 0, rows = 0;
    std::vector<float> est, var;
    float zmin = 0, zmax = 0;
};

// The list of rows ends with a null pointer, which is how the loop knows where to stop without a
// row count.
void FreeRows(float **rows) {
    if (!rows)
        return;
    for (float **r = rows; *r; ++r)
        delete[] * r;
    delete[] rows;
}

KrigControl Control(int method, float radius, int minPoints, int maxPoints, float mean = 0) {
    // Zeroing leaves the drift flags and block kriging off; a test that wants them has to set them
    // itself.
    KrigControl c{};
    c.word2 = 2;
    c.method = method;
    c.radius[0] = c.radius[1] = radius;
    c.mean[0] = c.mean[1] = mean;
    c.minPoints[0] = c.minPoints[1] = minPoints;
    c.maxPoints[0] = c.maxPoints[1] = maxPoints;
    c.xBlock[0] = c.xBlock[1] = 1;
    c.yBlock[0] = c.yBlock[1] = 1;
    return c;
}

Result Krige(TableOf &t, KrigControl c, double cell, OVD_Trans model) {
    TNet net{};
    const double xmin = t.Min(t.x), ymin = t.Min(t.y);
    // Cut to whole cells: a box of 100 with a cell size of 5 gives 20 columns.
    net.cols = static_cast<int>((t.Max(t.x) - xmin) / cell);
    net.rows = static_cast<int>((t.Max(t.y) - ymin) / cell);
    net.xmin = xmin;
    net.ymin = ymin;
    net.zmin = -3.4e38f;
    net.zmax = 3.4e38f;
    net.dx = net.dy = cell;
    net.blank = -2e37f;
    OVData heap;
    OVDSet(&heap, &model);
    Result r;
    r.code = CallKriging(&t.table, &c, &net, &heap, nullptr);
    // Released before the code is looked at, so that a failed run frees the model too.
    DelOVD(heap);
    if (r.code != 0)
        return r;
    r.cols = net.cols;
    r.rows = net.rows;
    r.zmin = net.zmin;
    r.zmax = net.zmax;
    // Stored row by row, so node (i, j) is at i * cols + j in both lists.
    for (int i = 0; i < net.rows; ++i)
        for (int j = 0; j < net.cols; ++j) {
            r.est.push_back(net.z[i][j]);
            r.var.push_back(net.second[i][j]);
        }
    // After a successful call both sets of rows are the caller's to free.
    FreeRows(net.z);
    FreeRows(net.second);
    return r;
}

// The points at two opposite corners pin the box to 100 by 100, so a cell size of 5 gives 400
// nodes.
std::vector<Point> FixtureU() {
    return Seeded(60, 100, 100, 11, {{0, 0, 15}, {100, 100, 12}});
}

TEST(KrigingSystemsTest, UniversalWithoutDriftIsOrdinaryKriging) {
    TableOf t(FixtureU());
    const OVD_Trans model = Spherical(40, 1, 0.1f);
    const Result ord = Krige(t, Control(1, 100, 3, 10, 15), 5, model);
    // Control leaves the drift flags at zero, so method 2 has no trend terms and should solve the
    // same system as method 1.
    const Result uni = Krige(t, Control(2, 100, 3, 10, 15), 5, model);
    ASSERT_EQ(ord.code, 0);
    ASSERT_EQ(uni.code, 0);
    ASSERT_EQ(ord.est.size(), 400u);
    ASSERT_EQ(uni.est.size(), ord.est.size());
    // The ceiling that KrigModel sets, 1.1 times nugget plus sill: 1.1 * (0.1 + 1) = 1.21. The
    // tolerance for the variance scales with it.
    const double cMax = 1.1 * 1.1;
    for (size_t i = 0; i < ord.est.size(); ++i) {
        EXPECT_NEAR(uni.est[i], ord.est[i], 1e-6 * 10 + 1e-5) << i;
        EXPECT_NEAR(uni.var[i], ord.var[i], 1e-6 * cMax + 1e-6) << i;
    }
}

TEST(KrigingSystemsTest, FarOffCoordinatesGiveTheSameEstimates) {
    TableOf near(FixtureU());
    // The same points moved by a constant. Kriging depends on differences between coordinates, so
    // the estimates may differ by rounding alone.
    TableOf far(FixtureU(), 500000, 5000000);
    const OVD_Trans model = Spherical(40, 1, 0.1f);
    for (int method : {0, 1, 2}) {
        const Result a = Krige(near, Control(method, 100, 3, 10, 15), 5, model);
        const Result b = Krige(far, Control(method, 100, 3, 10, 15), 5, model);
        ASSERT_EQ(a.code, 0);
        ASSERT_EQ(b.code, 0);
        ASSERT_EQ(a.est.size(), b.est.size());
        for (size_t i = 0; i < a.est.size(); ++i)
            EXPECT_NEAR(b.est[i], a.est[i], 1e-6 * std::fabs(a.est[i]) + 4e-6)
                << method << " " << i;
    }
}

// Point sets a damaged file can hold: a box of 1e-308, a box of 1e-308 by 1, points as far
// apart as the doubles reach; nodes far from them. The indexed search keeps what a scan of
// every point keeps, casts nothing that does not fit, and each search costs about its points.
TEST(KrigingSystemsTest, IndexedSearchOfBoxesAtTheEndsOfTheDoubles) {
    struct Case {
        const char *what;
        std::vector<Point> points;
        std::vector<std::pair<double, double>> nodes;
    } cases[] = {
        {"a box of 1e-308",
         {{0, 0, 1}, {1e-308, 0, 2}, {0, 1e-308, 3}},
         {{1e300, -1e300}, {0, 0}, {-5e-309, 3}}},
        {"a box of 1e-308 by 1",
         {{0, 0, 1}, {1e-308, 0.5, 2}, {0, 1, 3}, {1e-308, 0.25, 4}},
         {{1000, -1000}, {-1000, 0.5}, {1e-309, 2000}, {1e301, 1e301}}},
        {"points 1e308 apart",
         {{-1e308, -1e308, 1}, {1e308, 1e308, 2}, {1e308, -1e308, 3}},
         {{0, 0}, {-1e308, 1e308}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TableOf t(c.points);
        T_point_data data;
        ASSERT_TRUE(data.AcceptTable(t.table));
        const std::vector<uint8_t> usable(c.points.size(), 1);
        // The third argument limits how many neighbours are kept, and the arrays below are sized
        // to match it.
        estimate::NeighbourSearch search(data.points, usable, 16);
        int ia[16], ib[16];
        double da[16], db[16];
        const auto start = std::chrono::steady_clock::now();
        // With four nodes this makes 2000 * 4 * 3 * 2 = 48000 searches. One that walked through
        // empty space towards a distant node would overrun the time limit below.
        for (int repeat = 0; repeat < 2000; ++repeat)
            for (const auto &[x, y] : c.nodes) {
                for (double radius : {1e300, 1e9, 1.0}) {
                    // The two calls differ only in the fourth argument, which chooses between the
                    // index and the scan.
                    const int na = search.Find(x, y, radius, false, ia, da);
                    const int nb = search.Find(x, y, radius, true, ib, db);
                    ASSERT_EQ(na, nb) << x << "," << y << " " << radius;
                    for (int k = 0; k < na; ++k) {
                        // Order and distances must agree exactly, with no tolerance, because the
                        // same neighbours in another order could round differently in the system.
                        ASSERT_EQ(ia[k], ib[k]);
                        ASSERT_EQ(da[k], db[k]);
                    }
                }
            }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    }
}

TEST(KrigingSystemsTest, IndexedSearchKeepsTheNeighboursOfAScanOfEveryPoint) {
    // A regular lattice gives many points at equal distances, so the two searches must also break
    // ties in the same way.
    std::vector<Point> lattice;
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j)
            lattice.push_back({static_cast<double>(j), static_cast<double>(i),
                               static_cast<float>(10 + (i * 7 + j * 3) % 11)});
    TableOf t(lattice);
    T_point_data data;
    ASSERT_TRUE(data.AcceptTable(t.table));
    std::vector<uint8_t> usable(lattice.size(), 1);
    // Rows hold 20 points, so index 45 is the point (5, 2). The loop below visits a node right on
    // it.
    usable[45] = 0; // a point that may not be taken
    estimate::NeighbourSearch search(data.points, usable, 6);
    int ia[6], ib[6];
    double da[6], db[6];
    int nodes = 0;
    for (double y = 0; y <= 19; y += 0.5)
        for (double x = 0; x <= 19; x += 0.5) {
            // A radius of 1 puts lattice points exactly on the limit. A radius of 0.5 finds
            // nothing from the middle of a cell, where the nearest point is 0.707 away, so empty
            // results are compared too.
            for (double radius : {5.0, 1.0, 0.5}) {
                const int na = search.Find(x, y, radius, false, ia, da);
                const int nb = search.Find(x, y, radius, true, ib, db);
                ASSERT_EQ(na, nb) << x << "," << y;
                for (int k = 0; k < na; ++k) {
                    ASSERT_EQ(ia[k], ib[k]) << x << "," << y << " " << k;
                    ASSERT_EQ(da[k], db[k]);
                }
            }
            ++nodes;
        }
    // From 0 to 19 in steps of 0.5 makes 39 values a side, and 0.5 adds up without rounding.
    EXPECT_EQ(nodes, 39 * 39);

    // Both searches give identical grids.
    KrigParm parm;
    KrigControl c = Control(1, 5, 3, 6, 1);
    parm = &c;
    const OVD_Trans model = Spherical(8, 1, 0.2f);
    OVData heap;
    OVDSet(&heap, &model);
    const VariogramModel vm(&heap);
    // The model is used after this, so vm must not depend on heap any more.
    DelOVD(heap);
    std::vector<float> grids[2];
    for (int literal = 0; literal < 2; ++literal) {
        T_point_data d;
        ASSERT_TRUE(d.AcceptTable(t.table));
        // Frame and blank are set before InitHeight and the run. The last of 38 nodes, 0.5 apart,
        // lies at 37 * 0.5 = 18.5.
        d.UpbH(38, 38, 0.5f, 0.5f);
        d.XYminmax(0, 18.5, 0, 18.5);
        d.T_net_parm::blank = -2e37f;
        ASSERT_TRUE(d.InitHeight());
        // Kept in a local variable of its own type so that the deviation rows can be read after
        // the run.
        auto *krig = new T_net_Krig(&parm);
        d.attached = krig;
        ASSERT_EQ(estimate::RunKriging(d, vm, nullptr, literal == 1), 0);
        for (int r = 0; r < d.rows; ++r) {
            // Each row of estimates is followed by its row of deviations, so one comparison at the
            // end covers both.
            grids[literal].insert(grids[literal].end(), d.z[r], d.z[r] + d.cols);
            grids[literal].insert(grids[literal].end(), krig->deviation.z[r],
                                  krig->deviation.z[r] + d.cols);
        }
    }
    EXPECT_EQ(grids[0], grids[1]);
}

TEST(KrigingSystemsTest, SimpleKrigingUsesTheMeanItIsGiven) {
    Folder folder;
    Request req;
    req.pointFile = folder.Write({{0, 0, 10}, {100, 0, 20}, {0, 100, 30}});
    req.outTab = folder.Path("est.tab");
    req.varianceTab = folder.Path("var.tab");
    req.method = 0;
    req.radius = std::sqrt(2.0) * 100;
    req.minPoints = 3;
    req.maxPoints = 3;
    req.mean = 12;
    req.cellSize = 50;
    // A range of 1 is far below the spacing of the points, so distinct points share a covariance
    // of 1.1 - 1 = 0.1, against 1.1 at distance zero. Each weight is then 0.1 / (1.1 + 0.2) =
    // 1/13, and a node off the data gets 12 + (-2 + 8 + 18) / 13 = 180/13.
    req.model = Spherical(1, 1, 0);
    ASSERT_EQ(req.Run(), 0u);
    const Grid e = ReadGrid(req.outTab);
    ASSERT_EQ(e.ncols, 2);
    ASSERT_EQ(e.nrows, 2);
    const double step = 20.0 / 65000;
    EXPECT_NEAR(e.At(1, 0), 10.0, step);       // (0, 0): the data point
    EXPECT_NEAR(e.At(1, 1), 180.0 / 13, step); // (50, 0)
    EXPECT_NEAR(e.At(0, 0), 180.0 / 13, step); // (0, 50)
    EXPECT_NEAR(e.At(0, 1), 180.0 / 13, step); // (50, 50)
    const auto meta = Metadata(req.outTab);
    EXPECT_NE(std::find(meta.begin(), meta.end(),
                        std::make_pair(std::string("\\Ov\\Simple Kriging\\Mean Value"),
                                       std::string(" 12.000"))),
              meta.end());
    // Ordinary kriging takes the data's mean.
    req.method = 1;
    ASSERT_EQ(req.Run(), 0u);
    // The three weights are equal and must add up to 1, which gives (10 + 20 + 30) / 3 = 20
    // whatever req.mean holds.
    EXPECT_NEAR(ReadGrid(req.outTab).At(0, 1), 20.0, step);
}

TEST(KrigingSystemsTest, ModelForms) {
    VariogramModel vm;
    vm.nStructures = 1;
    vm.nugget = 0.5f;
    vm.type[0] = 1;
    vm.range[0] = 10;
    vm.sill[0] = 2;
    vm.angle[0] = 0;
    vm.ratio[0] = 1;
    const estimate::KrigModel m(vm);
    EXPECT_DOUBLE_EQ(m.cMax, 1.1 * 2.5);
    // The nugget applies between distinct points, so the variogram is 0 at distance zero.
    EXPECT_EQ(m.KrigVariogram(0, 0), 0.0);
    // Half the range: 0.5 + 2 * 0.6875 = 1.875.
    EXPECT_DOUBLE_EQ(m.KrigVariogram(5, 0), 0.5 + 2 * 0.5 * (1.5 - 0.5 * 0.25));
    // The distance is 50, beyond the range of 10, so the value is nugget plus sill.
    EXPECT_DOUBLE_EQ(m.KrigVariogram(30, 40), 2.5);
    EXPECT_DOUBLE_EQ(m.KrigCovariance(0, 0), m.cMax);
    EXPECT_DOUBLE_EQ(m.KrigCovariance(30, 40), m.cMax - 2.5);
    // A structure of type 0 gives Cmax - nugget between distinct points.
    vm.type[0] = 0;
    // The ceiling is a stored member, so a changed vm needs a new KrigModel.
    const estimate::KrigModel none(vm);
    EXPECT_DOUBLE_EQ(none.KrigCovariance(3, 0), none.cMax - 0.5);
    // A power structure counts 9999 into the ceiling.
    vm.type[0] = 4;
    vm.range[0] = 1.5f;
    EXPECT_DOUBLE_EQ(estimate::KrigModel(vm).cMax, 1.1 * (0.5 + 9999));
    struct Case {
        int type;
        double h, expected;
    };
    // Type 4 takes its range as an exponent, here 4 to the power 1.5, which is 8, times the sill
    // of 2. Types 2 and 3 are taken at the range itself, where both have risen to 1 - 1/e of the
    // sill. Type 9 names no model and adds 0.
    const Case cases[] = {{1, 20, 2},
                          {2, 10, 2 * (1 - std::exp(-1.0))},
                          {3, 10, 2 * (1 - std::exp(-1.0))},
                          {4, 4, 2 * std::pow(4.0, 1.5)},
                          {5, 0, 0},
                          {6, 5, 2 * (1 - 0.25)},
                          {7, 10, 1},
                          {9, 3, 0}};
    for (const Case &c : cases)
        EXPECT_NEAR(estimate::StructureValue(c.type, c.type == 4 ? 1.5 : 10, 2, c.h), c.expected,
                    1e-12)
            << c.type;
    // An anisotropic structure: along the major axis (azimuth 90, the x axis) the range holds,
    // across it the ratio shortens it.
    vm.type[0] = 1;
    vm.range[0] = 10;
    vm.anisotropic = 1;
    vm.angle[0] = 90;
    vm.ratio[0] = 0.5f;
    const estimate::KrigModel anis(vm);
    // The distance is stretched across the axis: 4 / 0.5 = 8, squared 64, against 16 along it. The
    // small tolerance allows for rounding in the rotation by 90 degrees.
    EXPECT_NEAR(anis.AnisDistance2(4, 0, 0), 16, 1e-9);
    EXPECT_NEAR(anis.AnisDistance2(0, 4, 0), 64, 1e-9);
}

} // namespace
