// Principal components of hand-computed stacks, the eigen solver on its own, and the
// significance of grids.
#include "factor_test_support.h"

#include <cmath>

#include "module_doubles.h"
#include "principal_components.h"
#include "result_tables.h"

namespace factor_test {
namespace {

// Passed only to the call with a reversed progress range, which is refused.
int32_t NoCallback(int32_t) { return 1; }

// Keeps the table names of the current run alive while the library functions use them as a char
// pointer array.
class ComponentsTest : public FactorTest {
protected:
    // The four table names of one run, as the dialog derives them from "<name>.tab".
    char **Tables(const std::string &name) {
        names_ = {Path(name + "_Eigen.tab"), Path(name + "_Weight.tab"), Path(name + ".tab"),
                  Path(name + "_Cor.tab")};
        // The pointers lead into names_, so the array returned earlier must not be used after
        // another call of Tables.
        pointers_.clear();
        for (std::string &n : names_)
            pointers_.push_back(n.data());
        return pointers_.data();
    }
    const std::string &Name(int i) const { return names_.at(i); }

private:
    std::vector<std::string> names_;
    std::vector<char *> pointers_;
};

// r = 0.6: eigenvalues 1.6 and 0.4; the rotation at t = 0 takes x = -1, s = -1/sqrt(2).
TEST_F(ComponentsTest, TwoGridsOfCorrelationPointSix) {
    // Both grids have mean 1.5 and squared deviations summing to 5; the products of their
    // deviations sum to 3, hence r = 3 / 5 = 0.6.
    GridHeader *grids[2] = {Small("p", {0, 1, 2, 3}), Small("q", {1, 0, 3, 2})};
    char **tables = Tables("pc");
    // Two components are asked of two grids, so the 90 percent decides: 80 is not above it, 100
    // is, and both are kept.
    ASSERT_EQ(ovPrincipalComponents(2, grids, nullptr, tables, 0, 90, 2, 1, 0, 100, nullptr), 0);

    const Table eigen = ReadTable(Name(0));
    EXPECT_EQ(eigen.columns, (std::vector<std::string>{"#", "EVec#0", "EVec#1"}));
    ASSERT_EQ(eigen.rows.size(), 3u);
    // Row i holds element i of every vector; the signs come from s = -1/sqrt(2) and are part of
    // the expected result.
    EXPECT_EQ(eigen.rows[0], (std::vector<std::string>{"elem#0", "0.70710678", "-0.70710678"}));
    EXPECT_EQ(eigen.rows[1], (std::vector<std::string>{"elem#1", "0.70710678", "0.70710678"}));
    EXPECT_EQ(eigen.rows[2], (std::vector<std::string>{"Eigen_Value", "1.6", "0.4"}));

    const Table variance = ReadTable(Name(2));
    EXPECT_EQ(variance.columns, (std::vector<std::string>{"#", "PC#0", "PC#1"}));
    ASSERT_EQ(variance.rows.size(), 2u);
    // 1.6 × 100 / 2 = 80 and 0.4 × 100 / 2 = 20.
    EXPECT_EQ(variance.rows[0], (std::vector<std::string>{"Exp_Var", "80", "20"}));
    EXPECT_EQ(variance.rows[1], (std::vector<std::string>{"Cum_Var", "80", "100"}));

    const Table weights = ReadTable(Name(1));
    EXPECT_EQ(weights.columns, (std::vector<std::string>{"#", "PC#0", "PC#1"}));
    ASSERT_EQ(weights.rows.size(), 2u);
    // sqrt(1.6) × 0.70710678 = 0.89442719 and sqrt(0.4) × -0.70710678 = -0.4472136.
    EXPECT_EQ(weights.rows[0], (std::vector<std::string>{"p", "0.89442719", "-0.4472136"}));
    EXPECT_EQ(weights.rows[1], (std::vector<std::string>{"q", "0.89442719", "0.4472136"}));
    // Field 0 is the row label, so field 2 of the first row is the correlation of p with q.
    EXPECT_EQ(ReadTable(Name(3)).rows.at(0).at(2), "0.6");

    // The kept count: the percentage rules only when the request equals the grid count; the
    // cut-off zeroes weights below it.
    struct Case {
        double percentage;
        int32_t components;
        double cutOff;
        size_t kept;
        // Null where fewer than two components are kept, as the table then has no such column.
        const char *secondWeightOfP;
    } cases[] = {
        {79, 2, 1, 1, nullptr}, {90, 1, 1, 1, nullptr}, {80, 2, 1, 2, "-0.4472136"},
        {90, 2, 0.8, 2, "0"},   {0, 0, 1, 0, nullptr},
    };
    // Each run reads the correlation table left by the first call and writes the other tables
    // anew. Cumulative values are 80 and 100: 79 percent keeps one, 80 percent keeps two because
    // 80 is not above 80, and a request of 0 keeps none although the percentage rule would keep
    // one.
    for (const Case &c : cases) {
        ASSERT_EQ(ovFindPC(Name(3).c_str(), tables, c.percentage, c.components, c.cutOff, 0, 100,
                           nullptr),
                  0);
        const Table w = ReadTable(Name(1));
        // One more than the kept count, for the label column.
        EXPECT_EQ(w.columns.size(), c.kept + 1) << c.percentage << " " << c.components;
        if (c.secondWeightOfP) {
            EXPECT_EQ(w.rows.at(0).at(2), c.secondWeightOfP);
            // The cut-off 0.8 zeroes the second weight of both grids, as 0.447 is below it
            // whatever its sign.
            EXPECT_EQ(w.rows.at(1).at(2), c.cutOff < 1 ? "0" : "0.4472136");
        }
    }
}

TEST_F(ComponentsTest, RefusedSettingsCloseTheCorrelationTable) {
    GridHeader *grids[2] = {Small("p", {0, 1, 2, 3}), Small("q", {1, 0, 3, 2})};
    char **tables = Tables("refused");
    struct Case {
        double percentage;
        int32_t components;
        double cutOff;
        // With two grids, 921 answers a percentage outside 0 ... 100, 922 a count outside 0 ... 2,
        // and 923 a cut-off outside 0 ... 1.
        int32_t code;
    } cases[] = {{-1, 2, 1, 921}, {100.5, 2, 1, 921}, {90, -1, 1, 922},
                 {90, 3, 1, 922}, {90, 2, -0.1, 923}, {90, 2, 1.5, 923}};
    for (const Case &c : cases) {
        EXPECT_EQ(ovPrincipalComponents(2, grids, nullptr, tables, 0, c.percentage, c.components,
                                        c.cutOff, 0, 100, nullptr),
                  c.code);
    }
    // Gives ovFindPC a correlation table to open, so that the settings are what it refuses.
    ASSERT_EQ(ovCorrelationGRD(2, grids, nullptr, Name(3).c_str(), 0, 0, 100, nullptr), 0);
    for (const Case &c : cases) {
        EXPECT_EQ(ovFindPC(Name(3).c_str(), tables, c.percentage, c.components, c.cutOff, 0, 100,
                           nullptr),
                  c.code);
        // No handle is left on the table: the next correlation run may write it again.
        EXPECT_EQ(ovCorrelationGRD(2, grids, nullptr, Name(3).c_str(), 0, 0, 100, nullptr), 0);
    }
    // The settings are valid here, so the code comes from the table that does not exist.
    EXPECT_EQ(ovFindPC(Path("none.tab").c_str(), tables, 90, 2, 1, 0, 100, nullptr), 924);
    EXPECT_EQ(ovPrincipalComponents(-1, grids, nullptr, tables, 0, 90, 0, 1, 0, 100, nullptr), 920);
    // The progress range starts at 60 and ends at 50, which is refused although table and settings
    // are good.
    EXPECT_EQ(ovFindPC(Name(3).c_str(), tables, 90, 2, 1, 60, 50, &NoCallback), 925);
}

TEST(JacobiTest, EigenpairsSatisfyTheMatrixAndStayOrthonormal) {
    const factor::Matrix original = {
        {1, 0.5, 0.3, -0.2}, {0.5, 1, 0.2, 0.1}, {0.3, 0.2, 1, 0.7}, {-0.2, 0.1, 0.7, 1}};
    // The solver overwrites its matrix, so the untouched original is kept for the check below.
    factor::Matrix a = original, v;
    std::vector<double> values;
    factor::JacobiEigen(1e-6, a, &v, &values);
    const size_t n = original.size();
    double trace = 0;
    for (size_t j = 0; j < n; ++j) {
        // Every rotation keeps the sum of the diagonal, so the eigenvalues must add up to the four
        // ones of the original.
        trace += values[j];
        for (size_t i = 0; i < n; ++i) {
            // Element i of the matrix times eigenvector j, which must equal the eigenvalue times
            // the same vector element.
            double av = 0;
            for (size_t k = 0; k < n; ++k)
                av += original[i][k] * v[k][j];
            // The sweeps stop once no element is above epsilon x sqrt(S) / N (about 3e-7).
            EXPECT_NEAR(av, values[j] * v[i][j], 1e-6) << i << "," << j;
        }
        for (size_t k = 0; k < n; ++k) {
            double dot = 0;
            for (size_t i = 0; i < n; ++i)
                dot += v[i][j] * v[i][k];
            // Far tighter than the check above: a product of rotations stays orthonormal whatever
            // small elements the sweeps leave, so only rounding counts here.
            EXPECT_NEAR(dot, j == k ? 1.0 : 0.0, 1e-12);
        }
    }
    EXPECT_NEAR(trace, 4.0, 1e-12);

    // A unit matrix: no rotation, the unit vectors.
    factor::Matrix unit = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // v and values still hold the four-column results, so this also shows that old contents are
    // replaced.
    factor::JacobiEigen(1e-6, unit, &v, &values);
    EXPECT_EQ(values, (std::vector<double>{1, 1, 1}));
    // The matrix has no off-diagonal elements and comes back unchanged, so it can serve as the
    // expected vectors.
    EXPECT_EQ(v, unit);

    std::vector<double> sorted = {0.4, 1.6, 1.0, 1.6};
    std::vector<int> order;
    factor::SortDescending(sorted, &order);
    EXPECT_EQ(sorted, (std::vector<double>{1.6, 1.6, 1.0, 0.4}));
    // The two values 1.6 stood at 1 and 3 and keep that order.
    EXPECT_EQ(order, (std::vector<int>{1, 3, 2, 0}));

    // Cumulative 70, 95, 100 with 90 percent: two; equal to the percentage does not stop.
    EXPECT_EQ(factor::KeptComponents({70, 95, 100}, 90, 3), 2);
    // 95 is not above 95, so the third component is needed.
    EXPECT_EQ(factor::KeptComponents({70, 95, 100}, 95, 3), 3);
    // No value is above 100, so all three are kept.
    EXPECT_EQ(factor::KeptComponents({70, 95, 100}, 100, 3), 3);
    // A request other than the grid count wins over the percentage.
    EXPECT_EQ(factor::KeptComponents({70, 95, 100}, 90, 1), 1);
}

TEST_F(ComponentsTest, SignificanceRaisesOnlyPositiveWeightsAboveTheLevel) {
    GridHeader *pair[2] = {Small("p", {0, 1, 2, 3}), Small("q", {1, 0, 3, 2})};
    // The products of the deviations of p and o sum to -3, hence r = -3 / 5.
    GridHeader *opposed[2] = {pair[0], Small("o", {2, 3, 0, 1})}; // r = -0.6
    struct Case {
        GridHeader **grids;
        double level;
        // Expected values after the call; -1.0 means the starting value was left alone.
        double first, second;
    } cases[] = {
        {pair, 0.8, 0.89442719, 0.89442719},
        {pair, 0.9, -1.0, -1.0},
        // PC#0 weighs -0.894... on the first grid, +0.894... on the second.
        {opposed, 0.8, -1.0, 0.89442719},
    };
    for (const Case &c : cases) {
        // Set anew for each case, since the call only raises what it finds.
        double values[2] = {-1.0, -1.0};
        ASSERT_EQ(ovGridSignificance(2, c.grids, c.level, values, nullptr), 0);
        // Compared exactly: the weight is expected rounded to 8 significant digits, the unrounded
        // one being about 0.894427191.
        EXPECT_EQ(values[0], c.first) << c.level;
        EXPECT_EQ(values[1], c.second) << c.level;
        // No working file may remain after a successful call.
        EXPECT_TRUE(Files(Temp()).empty()) << *Files(Temp()).begin();
    }
    // The caller's starting values are only ever raised.
    double values[2] = {0.95, 0.5};
    ASSERT_EQ(ovGridSignificance(2, pair, 0.8, values, nullptr), 0);
    // The weight 0.89442719 is above the level 0.8 but below the 0.95 already there.
    EXPECT_EQ(values[0], 0.95);
    EXPECT_EQ(values[1], 0.89442719);

    double untouched[1] = {-1.0};
    // One grid is too few; the refusal must leave the caller's value and the folder untouched.
    EXPECT_EQ(ovGridSignificance(1, pair, 0.8, untouched, nullptr), 911);
    EXPECT_EQ(untouched[0], -1.0);
    EXPECT_TRUE(Files(Temp()).empty());
}

} // namespace
} // namespace factor_test
