// Vectors, matrices, the Gauss-Jordan solver and the Hooke-Jeeves search.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ovnumerics/linalg.h"

namespace {

// A matrix over its own storage.
struct Matrix {
    Matrix(int rows, int cols, std::vector<double> values)
        : data(std::move(values)), pointers(static_cast<size_t>(rows)), m(rows, cols, nullptr) {
        for (int i = 0; i < rows; ++i)
            pointers[static_cast<size_t>(i)] = data.data() + static_cast<size_t>(i) * cols;
        m.row = pointers.data();
    }
    std::vector<double> data;
    std::vector<double *> pointers;
    matrNl_Nc m;
};

TEST(GaussJordanTest, ResultsOfTheCases) {
    struct Case {
        const char *what;
        int rows, cols;
        std::vector<double> values;
        int result;
    } cases[] = {
        {"one equation", 1, 2, {2, 4}, 0},
        {"second row a multiple of the first", 2, 3, {1, 2, 3, 2, 4, 6}, 6},
        {"a zero row before any elimination", 2, 3, {0, 0, 1, 1, 2, 3}, 4},
        {"a zero column", 2, 3, {1, 0, 3, 2, 0, 4}, 5},
        {"no right-hand side", 2, 2, {1, 0, 0, 1}, 1},
        {"no equations", 0, 1, {}, 2},
    };
    for (Case &c : cases) {
        Matrix a(c.rows, c.cols, c.values);
        EXPECT_EQ(GaussJordan(a.m), c.result) << c.what;
        if (c.result == 0) {
            EXPECT_DOUBLE_EQ(a.m.e(0, 1), 2.0) << c.what;
        }
    }
}

TEST(GaussJordanTest, SolvesWithRowExchangesAndSeveralRightHandSides) {
    // The classic system with solution (2, 3, -1); its second right-hand side is 2x the first.
    Matrix a(3, 5, {2, 1, -1, 8, 16, -3, -1, 2, -11, -22, -2, 1, 2, -3, -6});
    ASSERT_EQ(GaussJordan(a.m), 0);
    const double expected[] = {2, 3, -1};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(a.m.e(i, 3), expected[i], 1e-12);
        EXPECT_NEAR(a.m.e(i, 4), 2 * expected[i], 1e-12);
    }
}

TEST(GaussJordanTest, ScalesSoBadlyScaledRowsAndColumnsSolve) {
    // Row 0 in millions, column 1 in millionths: x = 1, y = 2e6.
    const double x = 1, y = 2e6;
    Matrix a(2, 3, {3e6, 1e0, 3e6 * x + 1e0 * y, 1.0, 4e-6, x + 4e-6 * y});
    ASSERT_EQ(GaussJordan(a.m), 0);
    EXPECT_NEAR(a.m.e(0, 2), x, 1e-9);
    EXPECT_NEAR(a.m.e(1, 2) / y, 1.0, 1e-12);
}

TEST(VectorTest, OperatorsWorkOverTheLeftVectorsLength) {
    double av[] = {1, 2, 3}, bv[] = {4, 5, 6, 7};
    vectN a(3, av), b(4, bv);
    a += b;
    EXPECT_EQ(std::vector<double>(av, av + 3), (std::vector<double>{5, 7, 9}));
    a -= b;
    a *= 2.0;
    EXPECT_EQ(std::vector<double>(av, av + 3), (std::vector<double>{2, 4, 6}));
    EXPECT_DOUBLE_EQ(a * b, 2 * 4 + 4 * 5 + 6 * 6);
    vectN empty(0, av);
    EXPECT_EQ(empty * b, 0.0);
    // Assignment copies b.n elements and keeps this vector's n.
    double cv[4] = {};
    vectN c(2, cv);
    c = b;
    EXPECT_EQ(c.n, 2);
    EXPECT_EQ(cv[3], 7.0);
}

TEST(VectorTest, TimesAMatrixOfTheRightSizeOnly) {
    Matrix m(2, 3, {1, 2, 100, 3, 4, 100}); // the third column is not used
    double v[] = {1, 1};
    vectN x(2, v);
    x *= m.m;
    EXPECT_EQ(v[0], 3.0);
    EXPECT_EQ(v[1], 7.0);
    Matrix wrong(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1});
    x *= wrong.m;
    EXPECT_EQ(v[0], 3.0);
    EXPECT_EQ(v[1], 7.0);

    Matrix copyTarget(2, 3, std::vector<double>(6, 0.0));
    copyTarget.m = m.m;
    EXPECT_EQ(copyTarget.data, m.data);
}

// The objective of the search cases: (x - 0.3)^2 + (y - 0.7)^2, counting calls and stopping
// at a chosen call.
int g_calls = 0;
int g_stopAt = 0;
int Bowl(vectN &x, double &f) {
    ++g_calls;
    if (g_stopAt && g_calls == g_stopAt)
        return 0;
    f = (x.v[0] - 0.3) * (x.v[0] - 0.3) + (x.v[1] - 0.7) * (x.v[1] - 0.7);
    return 1;
}

struct Search {
    int Run(double sx, double sy, double dx, double dy, int maxIter, int stopAt = 0) {
        g_calls = 0;
        g_stopAt = stopAt;
        start[0] = sx;
        start[1] = sy;
        step[0] = dx;
        step[1] = dy;
        return HookeJeeves(Bowl, vectN(2, start), vectN(2, step), vectN(2, lo), vectN(2, hi),
                           bestVector, 1e-6, fbest, maxIter, iterations);
    }
    double start[2], step[2], lo[2] = {0, 0}, hi[2] = {1, 1}, best[2] = {-1, -1};
    vectN bestVector{2, best};
    double fbest = -1;
    int iterations = -1;
};

TEST(HookeJeevesTest, ZeroStepsEvaluateOnce) {
    Search s;
    EXPECT_EQ(s.Run(0.5, 0.5, 0, 0, 10), 1);
    EXPECT_EQ(g_calls, 1);
    EXPECT_EQ(s.iterations, 0);
    EXPECT_DOUBLE_EQ(s.fbest, 0.08);
}

TEST(HookeJeevesTest, ArgumentsOutOfRangeCallNothing) {
    struct Case {
        const char *what;
        double sx, sy, dx, dy;
        int maxIter;
    } cases[] = {
        {"start outside the box", 1.5, 0.5, 0.1, 0.1, 10},
        {"negative step", 0.5, 0.5, -0.1, 0.1, 10},
        {"step above the range", 0.5, 0.5, 1.5, 0.1, 10},
        {"no iterations allowed", 0.5, 0.5, 0.1, 0.1, 0},
    };
    for (const Case &c : cases) {
        Search s;
        EXPECT_EQ(s.Run(c.sx, c.sy, c.dx, c.dy, c.maxIter), 0) << c.what;
        EXPECT_EQ(g_calls, 0) << c.what;
    }
}

TEST(HookeJeevesTest, FindsTheMinimumInsideTheBox) {
    Search s;
    EXPECT_EQ(s.Run(0.5, 0.5, 0.1, 0.1, 10), 1);
    EXPECT_NEAR(s.best[0], 0.3, 1e-9);
    EXPECT_NEAR(s.best[1], 0.7, 1e-9);
    EXPECT_NEAR(s.fbest, 0.0, 1e-17);
    EXPECT_GT(s.iterations, 1);
}

TEST(HookeJeevesTest, OneIterationAtMost) {
    Search s;
    EXPECT_EQ(s.Run(0.5, 0.5, 0.1, 0.1, 1), 1);
    EXPECT_EQ(s.iterations, 1);
    // Start, the loop's own evaluation, and up to two trials per coordinate.
    EXPECT_GE(g_calls, 4);
    EXPECT_LE(g_calls, 6);
}

TEST(HookeJeevesTest, ObjectiveThatStopsKeepsTheBestSoFar) {
    Search s;
    EXPECT_EQ(s.Run(0.5, 0.5, 0.1, 0.1, 10, 3), 0);
    EXPECT_EQ(s.best[0], 0.5);
    EXPECT_EQ(s.best[1], 0.5);
    EXPECT_DOUBLE_EQ(s.fbest, 0.08);
}

// The search's exact path on a one-dimensional bowl with its minimum at 0.9 (every position below
// is exact in binary) in [0, 1]: exploration, pattern moves that leave t alone, and the halvings.
std::vector<double> g_path;
int Line(vectN &x, double &f) {
    g_path.push_back(x.v[0]);
    f = (x.v[0] - 0.9) * (x.v[0] - 0.9);
    return 1;
}

TEST(HookeJeevesTest, PatternMoveLeavesThePositionsAlone) {
    double start = 0.25, step = 0.125, lo = 0, hi = 1, best = 0, fbest = 0;
    int iterations = 0;
    vectN bestVector(1, &best);
    g_path.clear();
    ASSERT_EQ(HookeJeeves(Line, vectN(1, &start), vectN(1, &step), vectN(1, &lo), vectN(1, &hi),
                          bestVector, 1e-6, fbest, 2, iterations),
              1);
    // Iteration 1: x = 0.25, trial 0.375 kept; pattern move to 2 x 0.375 - 0.25 = 0.5.
    // Iteration 2: evaluates 0.5, but its trial comes from t = 0.375: 0.5 again, kept (not
    // above); pattern move to 2 x 0.5 - 0.375 = 0.625.
    ASSERT_GE(g_path.size(), 6u);
    const double expected[] = {0.25, 0.25, 0.375, 0.5, 0.5, 0.625};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(g_path[static_cast<size_t>(i)], expected[i]) << "call " << i;
}

int Centred(vectN &x, double &f) {
    f = (x.v[0] - 0.5) * (x.v[0] - 0.5);
    return 1;
}

TEST(HookeJeevesTest, AfterTheFirstHalvingTheMeasureIsTheSumOfSquares) {
    // From the minimum nothing moves, so every iteration halves the step: 0.05 then 0.025.
    // As squares the measure falls below 0.002 after the second halving; as a root it would
    // take four more.
    double start = 0.5, step = 0.1, lo = 0, hi = 1, best = 0, fbest = 0;
    int iterations = 0;
    vectN bestVector(1, &best);
    ASSERT_EQ(HookeJeeves(Centred, vectN(1, &start), vectN(1, &step), vectN(1, &lo), vectN(1, &hi),
                          bestVector, 0.002, fbest, 100, iterations),
              1);
    EXPECT_EQ(iterations, 2);
    EXPECT_EQ(best, 0.5);
}

} // namespace
