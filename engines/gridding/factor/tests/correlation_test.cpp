// The correlation table, its failures and its progress, and the grouping read back from
// correlation tables.
#include "factor_test_support.h"

#include "module_doubles.h"

#include "grouping.h"
#include "result_tables.h"

namespace factor_test {
namespace {

// The count carries across tests: a test that compares it with zero depends on no earlier test
// having raised it, or on setting it back itself.
int callbackCalls = 0;
// The comma operator counts the call first and then returns 1, whatever percentage is passed in.
int32_t CountingCallback(int32_t) { return ++callbackCalls, 1; }

class CorrelationTest : public FactorTest {};

TEST_F(CorrelationTest, IdenticalGridsOneNegatedGridMinusOne) {
    // The default range starts at 0 and has no codes for negative values. This one is just as
    // wide, 65534 units, so whole numbers on either side of zero are still stored exactly.
    GridSpec signedSpec;
    signedSpec.zMin = -32767; // one unit per code from -32767
    signedSpec.zMax = 32767;
    signedSpec.values = {0, 1, 2, 5};
    GridHeader *a = Grid("a", signedSpec);
    // The sub-folder must not reach the table: the column and row expected below are named "b",
    // without "copies/".
    GridHeader *b = Grid("copies/b", signedSpec);
    signedSpec.values = {0, -1, -2, -5};
    GridHeader *negated = Grid("negated", signedSpec);

    GridHeader *same[2] = {a, b};
    const std::string out = Path("same.tab");
    ASSERT_EQ(ovCorrelationGRD(2, same, nullptr, out.c_str(), 0, 0, 100, nullptr), 0);
    const Table t = ReadTable(out);
    EXPECT_EQ(t.columns, (std::vector<std::string>{"#", "a", "b"}));
    ASSERT_EQ(t.rows.size(), 2u);
    EXPECT_EQ(t.rows[0], (std::vector<std::string>{"a", "1", "1"}));
    EXPECT_EQ(t.rows[1], (std::vector<std::string>{"b", "1", "1"}));

    // The negated grid stands in the middle, so the signs also prove that rows and columns keep
    // the order of the array. The run writes to the same path as the one before and has to replace
    // that table.
    GridHeader *opposite[3] = {a, negated, b};
    ASSERT_EQ(ovCorrelationGRD(3, opposite, nullptr, out.c_str(), 0, 0, 100, nullptr), 0);
    const Table u = ReadTable(out);
    ASSERT_EQ(u.rows.size(), 3u);
    EXPECT_EQ(u.rows[0], (std::vector<std::string>{"a", "1", "-1", "1"}));
    EXPECT_EQ(u.rows[1], (std::vector<std::string>{"negated", "-1", "1", "-1"}));
}

// 0, 1, 2, 3 against 1, 0, 3, 2: covariance 0.75 over a variance of 1.25 each.
TEST_F(CorrelationTest, HandComputedPairAndNullCellsLeftOut) {
    // Both means are 1.5. The deviations -1.5, -0.5, 0.5, 1.5 and -0.5, -1.5, 1.5, 0.5 give four
    // products of 0.75, hence the covariance 0.75, and 0.75 / 1.25 = 0.6.
    GridHeader *pair[2] = {Small("p", {0, 1, 2, 3}), Small("q", {1, 0, 3, 2})};
    const std::string out = Path("pair.tab");
    ASSERT_EQ(ovCorrelationGRD(2, pair, nullptr, out.c_str(), 0, 0, 100, nullptr), 0);
    EXPECT_EQ(ReadTable(out).rows.at(0).at(2), "0.6");

    // The null of one grid takes that cell out of both: what is left lies on one line.
    GridHeader *nulls[2] = {Small("n", {0, 1, 2, kNull}), Small("m", {0, 2, 4, 1000})};
    // The pairs left are (0, 0), (1, 2) and (2, 4), for which r is exactly 1. The 1000 shares its
    // cell with the null and must have no effect.
    ASSERT_EQ(ovCorrelationGRD(2, nulls, nullptr, out.c_str(), 0, 0, 100, nullptr), 0);
    EXPECT_EQ(ReadTable(out).rows.at(0).at(2), "1");
}

TEST_F(CorrelationTest, RefusedRunsTheirCodesAndNoFilesLeft) {
    GridHeader *varied = Small("varied", {0, 1, 2, 3});
    GridHeader *constant = Small("constant", {7, 7, 7, 7});
    // With cell 2 this grid spans 0 to 2 where the others span 0 to 1, so it has to be resampled
    // before it can be compared with them.
    GridSpec coarse;
    coarse.cell = 2;
    coarse.values = {7, 7, 7, 7};
    GridHeader *coarseConstant = Grid("coarse", coarse);
    const std::string out = Path("refused.tab");
    // Taken once the grids are written, so that a difference later on can only come from the runs
    // themselves.
    const std::set<std::string> before = Files(Dir());
    // The two 925 cases also hold a constant grid, which alone would give 914: the percentage
    // range has to be refused before the cell values are judged. With no callback the same bad
    // range, 50 to 40, is accepted.
    struct Case {
        const char *what;
        int32_t count;
        std::vector<GridHeader *> grids;
        uint32_t start, end;
        ProgressCallback cb;
        int32_t code;
    } cases[] = {
        {"constant grid", 2, {varied, constant}, 0, 100, nullptr, 914},
        {"constant after resampling", 2, {varied, coarseConstant}, 0, 100, nullptr, 914},
        {"one grid", 1, {varied}, 0, 100, nullptr, 911},
        {"negative count", -1, {varied}, 0, 100, nullptr, 920},
        {"end below start", 2, {varied, constant}, 50, 40, &CountingCallback, 925},
        {"end above 100", 2, {varied, constant}, 0, 101, &CountingCallback, 925},
        {"range ignored without a callback", 2, {varied, varied}, 50, 40, nullptr, 0},
    };
    for (Case &c : cases) {
        EXPECT_EQ(ovCorrelationGRD(c.count, c.grids.data(), nullptr, out.c_str(), 0, c.start,
                                   c.end, c.cb),
                  c.code)
            << c.what;
        // A refused run must leave neither a table nor a working file. The successful case may add
        // its table's two files, and it stands last because those files stay in the folder and
        // would upset the comparison of any case after it.
        std::set<std::string> now = Files(Dir());
        if (c.code == 0)
            now.erase("refused.tab"), now.erase("refused.dat");
        EXPECT_EQ(now, before) << c.what;
    }
    // Checked once for the whole table of cases; none of them may have reached the callback.
    EXPECT_EQ(callbackCalls, 0);
}

TEST_F(CorrelationTest, ProgressGoesThroughTheWindowNeverTheCallback) {
    GridHeader *pair[2] = {Small("p", {0, 1, 2, 3}), Small("q", {1, 0, 3, 2})};
    ModuleDouble desk("ovdesk.dll"); // after the grids, whose making reports its own progress
    // Set back here so that the check below counts this run alone.
    callbackCalls = 0;
    const std::string out = Path("progress.tab");
    ASSERT_EQ(ovCorrelationGRD(2, pair, nullptr, out.c_str(), 0, 10, 90, &CountingCallback), 0);
    EXPECT_EQ(callbackCalls, 0);
    const std::vector<RecordedCall> init = desk.Calls("ovInitProgress");
    ASSERT_EQ(init.size(), 1u);
    EXPECT_EQ(init[0].text, "Calculating Correlation Matrix");
    EXPECT_EQ(init[0].args.at(0), 10); // the start percentage
    EXPECT_EQ(desk.Count("ovDestroyProgress"), 1);
    const std::vector<RecordedCall> updates = desk.Calls("ovUpdateProgress");
    ASSERT_FALSE(updates.empty());
    // Starts at 0 and not at 10, so the first update is only required not to be negative; from
    // then on each one may not fall below the one before it.
    int32_t last = 0;
    for (const RecordedCall &u : updates) {
        EXPECT_GE(u.args[0], last);
        EXPECT_LE(u.args[0], 90);
        last = static_cast<int32_t>(u.args[0]);
    }
    // The last update has to reach the end percentage exactly, not merely stay below it.
    EXPECT_EQ(last, 90);

    // The same run without a callback makes no call to the module at all. The callback is
    // therefore what turns the progress window on, although it is never called itself.
    desk.Reset();
    ASSERT_EQ(ovCorrelationGRD(2, pair, nullptr, out.c_str(), 0, 0, 100, nullptr), 0);
    EXPECT_EQ(desk.Calls().size(), 0u);
}

// A correlation table written as the export writes it, from a symmetric matrix.
void WriteCorrelationTable(const std::string &path, const std::vector<std::string> &names,
                           const factor::Matrix &m) {
    // The "#" heads the column of row names, so the table has one column more than there are
    // grids.
    std::vector<std::string> columns = {"#"};
    columns.insert(columns.end(), names.begin(), names.end());
    // A fatal assertion needs a function returning void, and it leaves only this helper: the
    // calling test goes on after a failure.
    ASSERT_EQ(factor::WriteMatrixTable(columns, path.c_str(), names, m), 0);
}

// |r| between grids from a list of pairs; the rest 0.1, the diagonal 1.
factor::Matrix Correlations(int n, const std::vector<std::tuple<int, int, double>> &pairs) {
    factor::Matrix m(n, std::vector<double>(n, 0.1));
    for (int i = 0; i < n; ++i)
        m[i][i] = 1;
    // Each value goes into both halves to keep the matrix symmetric, and with its sign: the -0.85
    // given below is stored as -0.85.
    for (auto [i, j, r] : pairs)
        m[i][j] = m[j][i] = r;
    return m;
}

TEST_F(CorrelationTest, GroupsOfCorrelatedGridsInTheOrderTheyJoined) {
    const std::vector<std::string> names = {"a", "b", "c", "d", "e", "1990-rain"};
    // a, b, c pairwise at 0.8 or more, (a, b) the strongest; d, e; "1990-rain" with none.
    const factor::Matrix m = Correlations(
        6, {{0, 1, 0.95}, {0, 2, -0.85}, {1, 2, 0.8}, {3, 4, 0.9}, {2, 3, 0.5}, {4, 5, 0.79}});
    // Ranked by |r| the pairs are (a, b) 0.95, (d, e) 0.9, (a, c) 0.85 and (b, c) 0.8. The first
    // two start the groups and c then joins the first, which needs 0.8 to pass at a threshold of
    // 0.8. The pair at 0.79 falls short, so "1990-rain" stays alone.
    const std::string matrix = Path("groups_Matrix.tab");
    WriteCorrelationTable(matrix, names, m);
    const std::string out = Path("groups.tab");
    ASSERT_EQ(ovGroupGRD(matrix.c_str(), 0.8, out.c_str()), 0);
    const Table t = ReadTable(out);
    EXPECT_EQ(t.columns, (std::vector<std::string>{"Group#1", "Group#2", "Non grouped"}));
    ASSERT_EQ(t.rows.size(), 3u);
    // There are as many rows as the longest column has names, three here; shorter columns are
    // filled up with empty texts.
    EXPECT_EQ(t.rows[0], (std::vector<std::string>{"a", "d", "1990-rain"}));
    EXPECT_EQ(t.rows[1], (std::vector<std::string>{"b", "e", ""}));
    EXPECT_EQ(t.rows[2], (std::vector<std::string>{"c", "", ""}));
    // The input table is left as it was.
    EXPECT_EQ(ReadTable(matrix).rows.size(), 6u);

    // No |r| reaches 1.1, so no group column is written at all, and every name is listed in the
    // order of the input.
    ASSERT_EQ(ovGroupGRD(matrix.c_str(), 1.1, out.c_str()), 0);
    const Table none = ReadTable(out);
    EXPECT_EQ(none.columns, (std::vector<std::string>{"Non grouped"}));
    ASSERT_EQ(none.rows.size(), 6u);
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(none.rows[i].at(0), names[i]);

    EXPECT_EQ(ovGroupGRD(Path("missing.tab").c_str(), 0.8, out.c_str()), 924);
}

TEST(GroupingTest, TiesRankTheLaterPairFirstAndAStrongestLinkStartsAGroupOfOne) {
    // (0,1) and (2,3) tie: the later pair (2,3) seeds group 1.
    factor::Grouping g = factor::GroupGrids(Correlations(4, {{0, 1, 0.9}, {2, 3, 0.9}}), 0.8);
    // The pairs across the two groups hold the filler 0.1, below the threshold, so the groups
    // cannot merge.
    ASSERT_EQ(g.groups.size(), 2u);
    EXPECT_EQ(g.groups[0], (std::vector<int>{2, 3}));
    EXPECT_EQ(g.groups[1], (std::vector<int>{0, 1}));
    EXPECT_TRUE(g.ungrouped.empty());

    // 0 and 1 group first; the next strongest pair (1, 2) links a member with 2, which fails
    // the membership test with 0 and then starts group 2 alone.
    g = factor::GroupGrids(Correlations(3, {{0, 1, 0.99}, {1, 2, 0.9}}), 0.8);
    // Grid 2 has 0.9 with 1 but only the filler 0.1 with 0, and a member must reach the threshold
    // with the whole group.
    ASSERT_EQ(g.groups.size(), 2u);
    EXPECT_EQ(g.groups[0], (std::vector<int>{0, 1}));
    EXPECT_EQ(g.groups[1], (std::vector<int>{2}));

    // |r| = 0 is never ranked, even at threshold 0.
    g = factor::GroupGrids(Correlations(2, {{0, 1, 0.0}}), 0.0);
    EXPECT_TRUE(g.groups.empty());
    EXPECT_EQ(g.ungrouped, (std::vector<int>{0, 1}));
}

} // namespace
} // namespace factor_test
