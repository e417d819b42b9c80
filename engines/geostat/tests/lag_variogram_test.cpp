// Experimental variograms: the pair binning against an independent computation, the grid
// walk, the lag conversion and progress.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "lag_test_support.h"
#include "records.h"

namespace {

// Compares the pair binning of scattered points with a slow recomputation, and checks the grid
// walk, the lag conversion and the progress callback against values worked out by hand. Table owns
// the coordinates and values while its table member only points into them, so a copied Table would
// still point into the source's arrays. The same Table goes to VariogramBuilder and to BruteForce,
// whose counts and values are then matched class by class. Arrays returned by the free builder
// functions belong to the test, which releases them with FreeVarArray.
struct Table {
    explicit Table(const std::vector<lag_test::Point> &points) {
        for (const auto &p : points) {
            x.push_back(p.x);
            y.push_back(p.y);
            z.push_back(p.z);
        }
        // The pointers are taken only after the vectors are filled, because push_back can move
        // their storage.
        table =
            TTable{x.data(),   y.data(), z.data(), 0, nullptr, static_cast<int32_t>(points.size()),
                   -999999.0f, nullptr};
    }
    std::vector<double> x, y;
    std::vector<float> z;
    TTable table;
};

// The classes of the binning rules, pair by ordered pair, for one measure: counts and values.
struct Reference {
    std::vector<std::vector<int>> count;    // [direction][class]
    std::vector<std::vector<double>> value; // [direction][class]
};

Reference BruteForce(const Table &t, double lag, const std::vector<double> &azimuth,
                     const std::vector<double> &tolerance, int measure) {
    const int n = t.table.count;
    double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
    for (int i = 0; i < n; ++i) {
        x0 = std::min(x0, t.x[i]);
        x1 = std::max(x1, t.x[i]);
        y0 = std::min(y0, t.y[i]);
        y1 = std::max(y1, t.y[i]);
    }
    const double diagonal = std::hypot(x1 - x0, y1 - y0);
    // The classes reach half the diagonal of the extent: 99 by 99 has the diagonal 140.007, which
    // at lag 7 gives 140.007 x 0.5 / 7 + 1 = 11.0005, so 11 classes and a cutoff of 70.
    const int nLags = static_cast<int>(diagonal * 0.5 / lag + 1);
    const size_t nd = azimuth.size();
    struct Sums {
        int n = 0;
        double s1 = 0, s2 = 0, q1 = 0, q2 = 0, term = 0;
    };
    std::vector<std::vector<Sums>> sums(nd, std::vector<Sums>(static_cast<size_t>(nLags)));
    const float cutoff = static_cast<float>((nLags - 1) * lag);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const float dx = static_cast<float>(t.x[j] - t.x[i]);
            const float dy = static_cast<float>(t.y[j] - t.y[i]);
            const float d2 = dx * dx + dy * dy;
            // A pair exactly at the cutoff stays in: with cutoff 70 and distance 70, 4900 is not
            // above 4900, and at lag 7 the pair lands in class 10, the last.
            if (d2 > cutoff * cutoff)
                continue;
            const double dist = std::sqrt(d2);
            // Classes are centred on multiples of the lag: at lag 7 a distance of 10 gives 1.93
            // and class 1, while 11 gives 2.07 and class 2. Distances under half a lag share class
            // 0 with the self pairs.
            const int k = dist > 1e-5 ? static_cast<int>(dist / lag + 0.5) : 0;
            const double z1 = t.z[i], z2 = t.z[j];
            double term = 0;
            if (measure == 1)
                term = (z1 - z2) * (z1 - z2);
            else if (measure == 4)
                term = z1 * z2;
            else
                term = std::sqrt(std::fabs(z1 - z2));
            for (size_t a = 0; a < nd; ++a) {
                // Class 0 is taken by each direction without an angle test, which also keeps a
                // zero dist out of the division below.
                bool take = k == 0;
                if (!take) {
                    // Azimuths run clockwise from the y axis, so they are turned into angles from
                    // the x axis: 90 becomes 0 and 30 becomes 60 degrees.
                    const double phi = M_PI / 2 - azimuth[a] * M_PI / 180;
                    const double c = (dx * std::cos(phi) + dy * std::sin(phi)) / dist;
                    // The cosine keeps its sign, so a pair and its reverse are tested separately,
                    // and a tolerance under 90 takes at most one of them.
                    take = c >= std::cos(tolerance[a] * M_PI / 180);
                }
                if (!take)
                    continue;
                Sums &s = sums[a][static_cast<size_t>(k)];
                ++s.n;
                s.s1 += z1;
                s.s2 += z2;
                s.q1 += z1 * z1;
                s.q2 += z2 * z2;
                s.term += term;
                if (k > 0)
                    break; // the first direction that takes it keeps it
            }
        }
    Reference r;
    for (size_t a = 0; a < nd; ++a) {
        r.count.emplace_back();
        r.value.emplace_back();
        for (const Sums &s : sums[a]) {
            r.count.back().push_back(s.n);
            double v = 0;
            if (s.n > 0) {
                const double m1 = s.s1 / s.n, m2 = s.s2 / s.n;
                if (measure == 4) {
                    // Rounding can push the variance of equal values slightly below zero, so it is
                    // held at 0 before the root.
                    const double sd1 = std::sqrt(std::max(s.q1 / s.n - m1 * m1, 0.0));
                    const double sd2 = std::sqrt(std::max(s.q2 / s.n - m2 * m2, 0.0));
                    v = sd1 * sd2 < 1e-5 ? 0 : (s.term / s.n - m1 * m2) / (sd1 * sd2);
                } else {
                    v = s.term / s.n / 2;
                }
            }
            r.value.back().push_back(v);
        }
        // The tail without a value.
        for (int k = nLags - 1; k >= 0; --k) {
            // Only the run of classes at the end is marked; an empty class before the last nonzero
            // value keeps 0.
            if (r.count[a][static_cast<size_t>(k)] > 0 && r.value[a][static_cast<size_t>(k)] != 0)
                break;
            r.value[a][static_cast<size_t>(k)] = -100000;
        }
    }
    return r;
}

TEST(PairBinningTest, AgreesWithABruteForceComputation) {
    std::mt19937 random(2026);
    std::uniform_int_distribution<int> coordinate(0, 99), value(0, 50);
    // The two corners fix the extent at 99 by 99, so the number of classes does not depend on the
    // random points.
    std::vector<lag_test::Point> points = {{0, 0, 10}, {99, 99, 40}};
    while (points.size() < 80)
        points.push_back({static_cast<double>(coordinate(random)),
                          static_cast<double>(coordinate(random)),
                          static_cast<float>(value(random))});
    Table t(points);
    const int measures[] = {1, 4, 8};
    VariogramIrregularly variogram(2, 3, 7.0f, measures);
    const float azimuths[] = {30, 120}, tolerances[] = {45, 45};
    variogram.SetAzimuths(azimuths);
    variogram.SetTolerances(tolerances);
    variogram.SetTrimmingLimits(-1e10f, 1e10f);
    ASSERT_GT(variogram.VariogramBuilder(t.table, nullptr), 0);
    for (int v = 0; v < 3; ++v) {
        const Reference r = BruteForce(t, 7.0, {30, 120}, {45, 45}, measures[v]);
        const int nLags = static_cast<int>(r.count[0].size());
        for (int d = 0; d < 2; ++d)
            for (int k = 0; k < nLags; ++k) {
                EXPECT_EQ(variogram.counts[d][k],
                          r.count[static_cast<size_t>(d)][static_cast<size_t>(k)])
                    << "direction " << d << " class " << k;
                const double ref = r.value[static_cast<size_t>(d)][static_cast<size_t>(k)];
                EXPECT_NEAR(variogram.results[v][d][k], ref, 1e-4 * std::max(std::fabs(ref), 1.0))
                    << "measure " << measures[v] << " direction " << d << " class " << k;
            }
    }
}

TEST(PairBinningTest, TwoPointsAndTrimming) {
    // Two points 1 apart (a third far off sets the extent); one direction of tolerance 180
    // takes both orientations.
    Table two({{0, 0, 1}, {1, 0, 5}, {4, 0, 0}});
    VariogramIrregularly all(1, 1, 1.0f, nullptr);
    ASSERT_EQ(all.tolerance[0], 180.0f);
    // The cutoff is 2, so the far point, at distances 3 and 4, pairs only with itself.
    ASSERT_EQ(all.VariogramBuilder(two.table, nullptr), 2); // D 4: classes 0 to 2
    EXPECT_EQ(all.counts[0][0], 3);                         // the self pairs
    EXPECT_EQ(all.counts[0][1], 2);                         // the pair from both ends
    EXPECT_FLOAT_EQ(all.results[0][0][1], 16 * 2 / 4.0f);
    EXPECT_EQ(all.results[0][0][2], -100000.0f);

    Table line({{0, 0, 1}, {1, 0, 3}, {2, 0, 2}, {3, 0, 50}, {4, 0, 4}});
    VariogramIrregularly both(1, 1, 1.0f, nullptr);
    ASSERT_GT(both.VariogramBuilder(line.table, nullptr), 1);
    EXPECT_EQ(both.counts[0][1], 8); // four neighbouring pairs, each from both ends
    VariogramIrregularly trimmed(1, 1, 1.0f, nullptr);
    trimmed.SetTrimmingLimits(-10, 10); // the value 50 loses all its pairs
    ASSERT_GT(trimmed.VariogramBuilder(line.table, nullptr), 1);
    EXPECT_EQ(trimmed.counts[0][1], 4);
    EXPECT_EQ(trimmed.counts[0][0], 4);
    // The differences 2 and 1 are left, each seen from both ends: (4 + 1) x 2 over twice the 4
    // pairs gives 1.25.
    EXPECT_FLOAT_EQ(trimmed.results[0][0][1], (4 + 1) * 2 / 8.0f);
}

TEST(PairBinningTest, DefaultLagFromThePoints) {
    Table t({{0, 5, 1}, {99, 5, 2}, {50, 5, 3}});
    VCData data;
    VCDInitOrto(&data);
    data.nDirections = 1;
    data.azimuth[0] = 90;
    data.tolerance[0] = 90;
    float ***results = VariogramIrregularlyBuilder(&t.table, &data, nullptr);
    ASSERT_NE(results, nullptr);
    // No lag was set after VCDInitOrto, so the builder picks one and writes it back: 99 / 50 =
    // 1.98.
    EXPECT_NEAR(data.lag, 1.98, 1e-6);
    FreeVarArray(results, data.nDirections);
    DelVCD(&data);
}

std::vector<int> g_seen;
int g_stopAt = -1;
// Returns 0 to stop at the call whose zero-based number equals g_stopAt; with -1 no call matches.
// g_seen has to be cleared before a run, since its size gives the call number.
int32_t Watch(int32_t percent) {
    g_seen.push_back(percent);
    return static_cast<int>(g_seen.size()) - 1 == g_stopAt ? 0 : 1;
}

TEST(PairBinningTest, ProgressForEveryPointAndCancel) {
    Table t({{0, 0, 1}, {1, 0, 2}, {2, 0, 3}, {3, 0, 4}});
    g_seen.clear();
    g_stopAt = -1;
    VariogramIrregularly variogram(1, 1, 1.0f, nullptr);
    ASSERT_GT(variogram.VariogramBuilder(t.table, Watch), 0);
    EXPECT_EQ(g_seen, (std::vector<int>{0, 25, 50, 75}));
    g_seen.clear();
    g_stopAt = 2;
    // A cancelled run returns -1 and drops the results of the earlier run as well.
    EXPECT_EQ(variogram.VariogramBuilder(t.table, Watch), -1);
    EXPECT_EQ(variogram.results, nullptr);
}

TEST(GridVariogramTest, WalksAlongTheRows) {
    // 3 rows x 10 columns, every row 0, 1, ..., 9.
    std::vector<std::vector<float>> cells(3, std::vector<float>(10));
    std::vector<float *> rows;
    for (auto &row : cells) {
        for (int c = 0; c < 10; ++c)
            row[static_cast<size_t>(c)] = static_cast<float>(c);
        rows.push_back(row.data());
    }
    rows.push_back(nullptr);
    TNet net{rows.data(), nullptr, 10, 3, 0, 0, 0, 9, 1, 1, -1};
    VCData data;
    VCDInitOrto(&data);
    data.nDirections = 1;
    data.azimuth[0] = 90;
    data.measure = new float[1]{1};
    float ***results = VariogramGriddedBuilder(&net, &data);
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(data.nLags, 10);
    ASSERT_NE(data.lagPerDirection, nullptr);
    EXPECT_FLOAT_EQ(data.lagPerDirection[0], 1.0f);
    // Unlike the point binning, the grid walk leaves class 0 without a value.
    EXPECT_EQ(results[0][0][0], -100000.0f);
    // Cells k columns apart differ by k, so half the squared difference is k^2 / 2, for example
    // 4.5 at k 3.
    for (int k = 1; k <= 9; ++k)
        EXPECT_FLOAT_EQ(results[0][0][k], k * k / 2.0f) << k;
    FreeVarArray(results, 1);
    // The builder allocates lagPerDirection for the caller, so it is released and nulled before
    // the next run.
    delete[] data.lagPerDirection;
    data.lagPerDirection = nullptr;

    // Northward (toward larger rows) the cells of a column are all equal: 0 up to row 2.
    data.azimuth[0] = 0;
    results = VariogramGriddedBuilder(&net, &data);
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(results[0][0][1], 0.0f);
    EXPECT_EQ(results[0][0][2], 0.0f);
    EXPECT_EQ(results[0][0][3], -100000.0f);
    // Diagonally (azimuth 45: a column and a row per step) the difference is k.
    FreeVarArray(results, 1);
    delete[] data.lagPerDirection;
    data.lagPerDirection = nullptr;
    data.azimuth[0] = 45;
    results = VariogramGriddedBuilder(&net, &data);
    ASSERT_NE(results, nullptr);
    EXPECT_FLOAT_EQ(results[0][0][2], 2.0f);
    EXPECT_NEAR(data.lagPerDirection[0], std::sqrt(2.0f), 1e-6);
    FreeVarArray(results, 1);
    delete[] data.lagPerDirection;
    data.lagPerDirection = nullptr;
    DelVCD(&data);
}

TEST(CastVarArrayTest, OntoTheSmallestLag) {
    float ***values = new float **[2]();
    values[0] = new float *[2];
    values[0][0] = new float[3]{1, 2, 3};
    values[0][1] = new float[3]{10, 20, 30};
    float lags[] = {1, 2};
    int nLags = 3;
    values = CastVarArray(values, lags, 1, 2, nLags);
    // The coarser direction reaches 2 x 2 = 4, which at lag 1 takes classes 0 to 4; its new class
    // 1 lies halfway between 10 and 20 and becomes 15.
    ASSERT_EQ(nLags, 5);
    EXPECT_EQ(lags[0], 1.0f);
    const std::vector<float> a(values[0][0], values[0][0] + 5), b(values[0][1], values[0][1] + 5);
    EXPECT_EQ(a, (std::vector<float>{1, 2, 3, -100000, -100000}));
    EXPECT_EQ(b, (std::vector<float>{10, 15, 20, 25, 30}));
    FreeVarArray(values, 2);
}

} // namespace
