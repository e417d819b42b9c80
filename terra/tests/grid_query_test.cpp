/*
 * Checks the conditional select over grids, first the evaluation of its bracketed logic codes by
 * itself, then whole queries that write a grid. A QueryCall holds the arguments of one query with
 * workable defaults; a test changes a few fields, passes it to Run and reads the output back from
 * disk. Expected values come from the source grid a_ or from tables in the tests. The progress
 * callback has no context argument, so it shares file-level variables with the tests, and SetUp
 * resets them before each one. Failed queries are also checked for leftovers, both beside the
 * output and in the temporary folder.
 */
#include "grid_fixtures.h"
#include "query_logic.h"

#include "ovwin/last_error.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using terra::query::Truth;
using terratest::kNullCell;
using terratest::kNullRead;
using terratest::MetadataValue;

// ---- The logic codes at one node ----------------------------------------------------------

constexpr uint16_t O = OV_LOGIC_OPEN, C = OV_LOGIC_CLOSE, AND = OV_LOGIC_AND, OR = OV_LOGIC_OR,
                   END = OV_LOGIC_END;
// Clause codes count upwards from OV_LOGIC_CLAUSE, and the evaluator hands the offset i back to
// its callback.
constexpr uint16_t Clause(int i) {
    return static_cast<uint16_t>(OV_LOGIC_CLAUSE + i);
}

// Each case checks the truth value and also which clauses were asked, in order, which is what
// shows short-circuiting. Malformed bracketing is expected to fail with an empty list, thus before
// any clause is tested.
TEST(QueryLogic, BracketsReduceFromTheInnermostAndErrorsFollowTheRules) {
    // Clause 0 holds, clause 1 does not, clause 2 cannot be tested.
    const Truth kClauses[] = {Truth::kTrue, Truth::kFalse, Truth::kError};
    struct Case {
        const char *what;
        // LogicBytes gets a bare pointer without a length, so each list has to contain END.
        std::vector<uint16_t> codes;
        Truth expected;
        std::vector<int> asked; // the clauses evaluated, in order
    } cases[] = {
        {"one clause", {O, Clause(0), C, END}, Truth::kTrue, {0}},
        {"one false clause", {O, Clause(1), C, END}, Truth::kFalse, {1}},
        {"one clause in error", {O, Clause(2), C, END}, Truth::kError, {2}},
        {"and", {O, Clause(0), AND, Clause(1), C, END}, Truth::kFalse, {0, 1}},
        {"or", {O, Clause(1), OR, Clause(0), C, END}, Truth::kTrue, {1, 0}},
        {"and stops at the first false",
         {O, Clause(1), AND, Clause(2), C, END},
         Truth::kFalse,
         {1}},
        {"or stops at the first true", {O, Clause(0), OR, Clause(2), C, END}, Truth::kTrue, {0}},
        {"an error decides nothing in and",
         {O, Clause(2), AND, Clause(0), C, END},
         Truth::kTrue,
         {2, 0}},
        {"an error decides nothing in or",
         {O, Clause(2), OR, Clause(1), C, END},
         Truth::kFalse,
         {2, 1}},
        {"nested",
         {O, O, Clause(1), OR, Clause(0), C, AND, Clause(0), C, END},
         Truth::kTrue,
         {1, 0, 0}},
        {"the constants", {O, OV_LOGIC_TRUE, AND, OV_LOGIC_FALSE, C, END}, Truth::kFalse, {}},
        {"only the low byte counts", {O, 0x100 + Clause(0), C, 0x300 + END}, Truth::kTrue, {0}},
        {"a clause code left alone is not true", {Clause(0), END}, Truth::kFalse, {}},
        {"and and or at one level",
         {O, Clause(0), AND, Clause(1), OR, Clause(0), C, END},
         Truth::kError,
         {}},
        {"a connector that is neither", {O, Clause(0), 6, Clause(1), C, END}, Truth::kError, {}},
        {"an empty bracket pair", {O, C, END}, Truth::kError, {}},
        {"a trailing connector", {O, Clause(0), AND, C, END}, Truth::kError, {}},
        {"a closing bracket first", {C, Clause(0), O, END}, Truth::kError, {}},
        {"no closing bracket", {O, Clause(0), AND, Clause(0), END}, Truth::kError, {}},
        {"no opening bracket", {Clause(0), AND, Clause(0), C, END}, Truth::kError, {}},
        {"a connector as operand", {O, AND, C, END}, Truth::kError, {-6}},
        {"nothing", {END}, Truth::kError, {}},
    };
    for (const Case &k : cases) {
        std::vector<int> asked;
        std::vector<uint8_t> work;
        Truth t =
            terra::query::Evaluate(terra::query::LogicBytes(k.codes.data()), work, [&](int i) {
                asked.push_back(i);
                // The range check is needed: a connector standing where an operand belongs arrives
                // here as a negative index, -6 for AND, and would read before the array.
                return i >= 0 && i < 3 ? kClauses[i] : Truth::kError;
            });
        EXPECT_EQ(t, k.expected) << k.what;
        EXPECT_EQ(asked, k.asked) << k.what;
    }
}

// ---- Queries over grids -------------------------------------------------------------------

struct Result {
    // One of the two outcomes of a query, for nodes where the logic holds or does not. The kind
    // decides whether the constant, the value of grid or no value is written.
    int32_t kind;
    double constant;
    GridHeader *grid;
    // Names the class when a constant goes to a classified output; with a grid's values the
    // classes keep the labels of the source.
    const char *label;
    // Red is in the lowest byte: 0x0000FF is pure red, and 0x336699 means red 0x99, green 0x66,
    // blue 0x33.
    int32_t colour;
};

struct QueryCall {
    // The lattice counts both ends: (160 - 80) / 10 + 1 = 9 columns and (220 - 150) / 10 + 1 = 8
    // rows.
    double cell = 10, west = 80, east = 160, south = 150, north = 220;
    std::vector<uint16_t> logic;
    std::vector<GridQueryClause> clauses;
    // Output type 0 writes a numeric grid and 1 a classified one.
    int32_t outputType = 0, trim = 0;
    Result whenTrue{OV_QUERY_CONSTANT, 1, nullptr, "True", 0x0000FF};
    Result whenFalse{OV_QUERY_CONSTANT, 0, nullptr, "False", 0xFF0000};
};

std::vector<int32_t> progressSeen;
// The number of the call that answers 0 and so cancels. The count is at least 1 when compared, so
// 0 here means no cancel.
size_t cancelAtCall = 0;
std::vector<std::string> temporarySeen;
std::string temporaryFolder;
int32_t Progress(int32_t percent) {
    progressSeen.push_back(percent);
    // The second call falls between two rows, when the temporary file exists; the final checks
    // come too late to see it. Looking once keeps the list to one entry per file.
    if (progressSeen.size() == 2)
        for (const auto &entry : std::filesystem::directory_iterator(temporaryFolder)) {
            struct stat st {};
            stat(entry.path().c_str(), &st);
            temporarySeen.push_back(entry.path().filename().string() + " " +
                                    std::to_string(st.st_mode & 0777));
        }
    return progressSeen.size() == cancelAtCall ? 0 : 1;
}

class GridQuery : public terratest::GridFixture {
protected:
    // The base SetUp has to run first, since it makes the temporary folder. Grid A gets its z
    // range by hand: codes step by 1/128 from -128 up to about 384, which takes in 300 and stores
    // 100.5 exactly, so comparisons with a limit do not hang on rounding.
    void SetUp() override {
        GridFixture::SetUp();
        progressSeen.clear();
        temporarySeen.clear();
        cancelAtCall = 0;
        temporaryFolder = tempFolder_;
        // Grid A over x 100..140, y 170..200; the lattice of QueryCall is wider on every side.
        a_ = Numeric("a", 100, 200, 10,
                     {{50, 150, 101, 100, kNullCell},
                      {200, 99, 120, 0, 300},
                      {kNullCell, 100.5f, 10, 180, 20},
                      {110, 5, 5, 5, 130}},
                     terratest::kPlane, terratest::kExactLow, -128 + 65534.0 / 128);
    }
    // Spreads a QueryCall over the long argument list, always with the same output path, so a
    // second run in a test replaces the first output.
    ApiErrorCode Run(const QueryCall &q, ProgressCallback progress = nullptr) {
        return ovGridQuery(output_.c_str(), "Test Conditional Select", q.cell, q.west, q.east,
                           q.south, q.north, q.logic.data(), static_cast<int32_t>(q.clauses.size()),
                           q.clauses.data(), q.outputType, q.trim, q.whenTrue.kind,
                           q.whenTrue.constant, q.whenTrue.grid, q.whenTrue.label,
                           q.whenTrue.colour, q.whenFalse.kind, q.whenFalse.constant,
                           q.whenFalse.grid, q.whenFalse.label, q.whenFalse.colour, progress);
    }
    // "A > 100" as one bracketed clause.
    QueryCall AboveHundred() const {
        QueryCall q;
        q.logic = {O, Clause(0), C, END};
        // Clauses refer to a grid by the id of its open header, not by pointer or path, so the
        // source has to stay open during the query.
        q.clauses = {{a_->gridId, OV_QUERY_GREATER, 100, 0}};
        return q;
    }
    // A's value at a lattice node, kNullRead off A or where it has none.
    float ValueOfA(double x, double y) const {
        // Positions off A must be caught before the casts below, which would turn them into a
        // wrong row or column.
        if (x < 100 || x > 140 || y < 170 || y > 200)
            return kNullRead;
        std::vector<float> row(5);
        ovReadGRDRow(a_, static_cast<uint16_t>((200 - y) / 10), 0, 5, row.data());
        // Rows count down from y 200 and columns up from x 100, so (110, 200) is row 0, column 1
        // and holds 150.
        return row[static_cast<size_t>((x - 100) / 10)];
    }
    // The cells may go to a .grd or a .grc depending on the output type, so both are looked for
    // along with the .tab.
    void ExpectNoOutput() {
        EXPECT_FALSE(Exists("out.tab"));
        EXPECT_FALSE(Exists("out.grd"));
        EXPECT_FALSE(Exists("out.grc"));
        EXPECT_TRUE(TemporaryFiles().empty());
    }

    GridHeader *a_ = nullptr;
    std::string output_ = dir_.File("out.tab");
};

TEST_F(GridQuery, AboveAHundredIsOneThereAndZeroElsewhereAndOutsideTheGrid) {
    ASSERT_NE(a_, nullptr);
    // Eight rows make step k report 100 * k / 8 rounded down, which gives the 12, 25, 37 and so on
    // expected at the end.
    ASSERT_EQ(Run(AboveHundred(), Progress), 0u);
    terratest::OpenedGrid out(output_);
    ASSERT_TRUE(out);
    // The unary plus makes a copy of the field, so the macro does not bind a reference to a member
    // inside the header.
    EXPECT_EQ(+out->ncols, 9);
    EXPECT_EQ(+out->nrows, 8);
    EXPECT_EQ(+out->xmin, 80);
    EXPECT_EQ(+out->xmax, 160);
    EXPECT_EQ(+out->ymin, 150);
    EXPECT_EQ(+out->ymax, 220);
    EXPECT_STREQ(out->coordSys, a_->coordSys);
    EXPECT_STREQ(out->description, "Test Conditional Select");
    EXPECT_EQ(+out->numericInfo->zUnitsCode, 65);
    int ones = 0;
    for (int r = 0; r < 8; ++r) {
        std::vector<float> row = out.Row(r);
        for (int c = 0; c < 9; ++c) {
            double x = 80 + 10 * c, y = 220 - 10 * r;
            float a = ValueOfA(x, y);
            float expected = a != kNullRead && a > 100 ? 1.0f : 0.0f;
            ones += expected == 1.0f;
            EXPECT_NEAR(row[static_cast<size_t>(c)], expected, out.Tolerance()) << x << "," << y;
        }
    }
    // A's rows hold 2, 3, 2 and 2 values above 100, the 100 itself not among them. The count
    // guards against a loop that expected zero everywhere.
    EXPECT_EQ(ones, 9);
    const NumericGridInfo &info = *out->numericInfo;
    // One colour stop per constant, ordered by value: the 0 of the false result comes first
    // although it is passed last.
    ASSERT_EQ(+info.inflectionCount, 2);
    EXPECT_EQ(+info.inflections[0].value, 0.0f);
    EXPECT_EQ(+info.inflections[0].blue, 255);
    EXPECT_EQ(+info.inflections[0].red, 0);
    EXPECT_EQ(+info.inflections[1].value, 1.0f);
    EXPECT_EQ(+info.inflections[1].red, 255);
    EXPECT_EQ(+info.inflections[1].blue, 0);

    std::string tab = terratest::ReadFile(output_);
    EXPECT_EQ(MetadataValue(tab, "\\Ov\\Creation Method"), "Conditional Grid Select (3.0)");
    EXPECT_EQ(MetadataValue(tab, "\\Ov\\Date").size(), 24u);
    EXPECT_EQ(MetadataValue(tab, "\\Ov\\Created By"), "tester");
    EXPECT_EQ(tab.find("Source File"), std::string::npos);

    // Reported before every row; the rows went through a temporary file of the temporary
    // folder that only its owner may read, gone afterwards.
    EXPECT_EQ(progressSeen, (std::vector<int32_t>{12, 25, 37, 50, 62, 75, 87, 100}));
    ASSERT_EQ(temporarySeen.size(), 1u);
    // rfind with position 0 matches only at the start, so this tests for a prefix.
    EXPECT_EQ(temporarySeen[0].rfind("~ov", 0), 0u) << temporarySeen[0];
    EXPECT_NE(temporarySeen[0].find(".tmp 384"), std::string::npos) << temporarySeen[0];
    EXPECT_TRUE(TemporaryFiles().empty());
    // The query must not keep A's file open once it returns.
    EXPECT_EQ(+a_->fileHandle, 0);
}

TEST_F(GridQuery, TrimmingCutsTheOutputToTheNodesThatGotAValue) {
    ASSERT_NE(a_, nullptr);
    QueryCall q = AboveHundred();
    // With a constant for the false result each lattice node would get a value and there would be
    // nothing to trim.
    q.whenFalse.kind = OV_QUERY_NO_RESULT;
    q.trim = 1 | 0x10000; // only the low 16 bits count
    ASSERT_EQ(Run(q), 0u);
    terratest::OpenedGrid out(output_);
    ASSERT_TRUE(out);
    // The nodes above 100 lie in x 100..140, y 170..200: all of A's box.
    EXPECT_EQ(+out->xmin, 100);
    EXPECT_EQ(+out->xmax, 140);
    EXPECT_EQ(+out->ymin, 170);
    EXPECT_EQ(+out->ymax, 200);
    for (int r = 0; r < out->nrows; ++r) {
        std::vector<float> row = out.Row(r);
        for (int c = 0; c < out->ncols; ++c) {
            float a = ValueOfA(100 + 10 * c, 200 - 10 * r);
            bool above = a != kNullRead && a > 100;
            if (above)
                EXPECT_NEAR(row[size_t(c)], 1, out.Tolerance()) << r << "," << c;
            else
                EXPECT_EQ(row[size_t(c)], kNullRead) << r << "," << c;
        }
    }
    // The false result writes no value and so adds no colour stop.
    ASSERT_EQ(+out->numericInfo->inflectionCount, 1);
    EXPECT_EQ(+out->numericInfo->inflections[0].value, 1.0f);

    // A box inside the grid: only the nodes above 150.
    q.clauses[0].value = 150;
    // Above 150 lie 200 and 300 in the row at y 190 and 180 in the row at y 180; the 150 at y 200
    // just fails. That leaves two rows, still spanning x 100 to 140.
    ASSERT_EQ(Run(q), 0u);
    terratest::OpenedGrid inner(output_);
    ASSERT_TRUE(inner);
    EXPECT_EQ(+inner->xmin, 100);
    EXPECT_EQ(+inner->xmax, 140);
    EXPECT_EQ(+inner->ymin, 180);
    EXPECT_EQ(+inner->ymax, 190);
    EXPECT_EQ(+inner->ncols, 5);
    EXPECT_EQ(+inner->nrows, 2);
}

TEST_F(GridQuery, OperatorsAtNodesWithAndWithoutValuesAndOutsideTheGrid) {
    ASSERT_NE(a_, nullptr);
    // Three nodes: (110, 200) holds 150, (140, 200) has no value, (80, 220) lies off A.
    struct Case {
        // The last case uses a code that is no operator: the query still succeeds, but the clause
        // holds nowhere.
        uint16_t op;
        double value;
        bool atValue, atNull, outside;
    } cases[] = {
        {OV_QUERY_EQUAL, 150, true, false, false},
        {OV_QUERY_NOT_EQUAL, 150, false, false, false}, // no value is neither
        {OV_QUERY_NOT_EQUAL, 7, true, false, false},
        {OV_QUERY_LESS, 151, true, false, false},
        {OV_QUERY_LESS_EQUAL, 150, true, false, false},
        {OV_QUERY_GREATER_EQUAL, 150, true, false, false},
        {OV_QUERY_GREATER_EQUAL, 150.5, false, false, false},
        {OV_QUERY_HAS_VALUE, 0, true, false, false},
        {OV_QUERY_NO_VALUE, 0, false, true, true}, // off the grid counts as no value
        {9, 0, false, false, false},
    };
    for (const Case &k : cases) {
        QueryCall q = AboveHundred();
        q.clauses[0].operatorCode = k.op;
        q.clauses[0].value = k.value;
        ASSERT_EQ(Run(q), 0u) << k.op;
        terratest::OpenedGrid out(output_);
        ASSERT_TRUE(out);
        auto at = [&](double x, double y) {
            // Turns a position into lattice indices, so (110, 200) is row 2, column 3. Comparing
            // with 0.5 separates the stored 1 and 0 whatever their rounding.
            float v = out.Row(static_cast<int>((220 - y) / 10))[size_t((x - 80) / 10)];
            return v > 0.5f;
        };
        EXPECT_EQ(at(110, 200), k.atValue) << k.op;
        EXPECT_EQ(at(140, 200), k.atNull) << k.op;
        EXPECT_EQ(at(80, 220), k.outside) << k.op;
    }
}

TEST_F(GridQuery, MalformedLogicAndEmptyResultsLeaveNothing) {
    ASSERT_NE(a_, nullptr);
    // Bad logic has a code of its own, distinct from that of refused arguments, and a query that
    // yields no value at all has another.
    struct Case {
        const char *what;
        std::vector<uint16_t> logic;
        int32_t trueKind, falseKind;
        ApiErrorCode expected;
    } cases[] = {
        {"and and or at one level",
         {O, Clause(0), AND, Clause(0), OR, Clause(0), C, END},
         OV_QUERY_CONSTANT,
         OV_QUERY_CONSTANT,
         0x20000157},
        {"an empty bracket pair", {O, C, END}, OV_QUERY_CONSTANT, OV_QUERY_CONSTANT, 0x20000157},
        {"a trailing connector",
         {O, Clause(0), OR, C, END},
         OV_QUERY_CONSTANT,
         OV_QUERY_CONSTANT,
         0x20000157},
        {"a clause beyond the table",
         {O, Clause(1), C, END},
         OV_QUERY_CONSTANT,
         OV_QUERY_CONSTANT,
         0x20000157},
        {"both results no value",
         {O, Clause(0), C, END},
         OV_QUERY_NO_RESULT,
         OV_QUERY_NO_RESULT,
         0x28000158},
    };
    for (const Case &k : cases) {
        QueryCall q = AboveHundred();
        q.logic = k.logic;
        q.whenTrue.kind = k.trueKind;
        q.whenFalse.kind = k.falseKind;
        win::SetLastError(0);
        EXPECT_EQ(Run(q), k.expected) << k.what;
        EXPECT_EQ(win::GetLastError(), k.expected) << k.what;
        ExpectNoOutput();
        // A's file has to be closed on the failing paths too.
        EXPECT_EQ(+a_->fileHandle, 0) << k.what;
    }
}

TEST_F(GridQuery, ACancelBeforeAnyValueIsAnEmptyResultAndALaterOneACancel) {
    ASSERT_NE(a_, nullptr);
    QueryCall q = AboveHundred();
    // Without this the nodes where the clause fails would count as values, and the first cancel
    // could not be told from an empty result.
    q.whenFalse.kind = OV_QUERY_NO_RESULT;
    cancelAtCall = 1;
    EXPECT_EQ(Run(q, Progress), 0x28000158u);
    ExpectNoOutput();
    // The first node above 100 lies in row 2 of the lattice; cancelling before row 4 finds
    // values already.
    progressSeen.clear();
    // The fourth report comes after lattice rows 0 to 2 are done, and row 2, at y 200, holds 150
    // and 101.
    cancelAtCall = 4;
    EXPECT_EQ(Run(q, Progress), 0x28000100u);
    EXPECT_EQ(win::GetLastError(), 0x28000100u);
    // No further report may follow the one that answered 0.
    EXPECT_EQ(progressSeen.size(), 4u);
    ExpectNoOutput();
}

TEST_F(GridQuery, ClassesOfAClassifiedSourceAsTheyAreMet) {
    struct Case {
        int classes;
        uint8_t dataKind;
    } cases[] = {{3, OV_KIND_BYTE_INDEX}, {255, OV_KIND_BYTE_INDEX}, {256, OV_KIND_CODES16}};
    // The class counts sit on both sides of the limit for byte indices: 255 classes still fit
    // beside the 0 for no value, 256 need 16-bit codes.
    for (const Case &k : cases) {
        // 16 rows of 17 nodes, class (37 n + 11) mod classes + 1 at node n, so that the
        // classes are met in another order than their indices; index 0 at node 7.
        std::vector<std::string> labels;
        for (int i = 1; i <= k.classes; ++i)
            labels.push_back("class " + std::to_string(i));
        std::vector<std::vector<uint16_t>> rows(16, std::vector<uint16_t>(17));
        std::vector<uint16_t> met;
        for (int n = 0; n < 16 * 17; ++n) {
            // 37 shares no factor with 3, 255 or 256, so as many nodes in a row as there are
            // classes meet each class once. With 3 classes the nodes start 3, 1, 2. The class
            // skipped at node 7 comes round again by node 263 at the latest, within the 272 nodes.
            uint16_t index = n == 7 ? 0 : static_cast<uint16_t>((n * 37 + 11) % k.classes + 1);
            rows[size_t(n / 17)][size_t(n % 17)] = index;
            // Index 0 stands for no value and gets no output class. Position in met plus 1 is the
            // class number the output should use.
            if (index && std::find(met.begin(), met.end(), index) == met.end())
                met.push_back(index);
        }
        std::string name = "classes" + std::to_string(k.classes);
        GridHeader *source = Classified(name, 0, 150, 10, labels, rows);
        ASSERT_NE(source, nullptr);
        QueryCall q;
        // The lattice matches the source node for node, 17 columns by 16 rows, so the two can be
        // compared by index.
        q.west = 0;
        q.east = 160;
        q.south = 0;
        q.north = 150;
        q.logic = {O, Clause(0), C, END};
        q.clauses = {{source->gridId, OV_QUERY_HAS_VALUE, 0, 0}};
        q.outputType = 1;
        // The one colour given here goes to each output class and replaces the colours that
        // Classified assigned.
        q.whenTrue = {OV_QUERY_GRID_VALUE, 0, source, "unused", 0x00336699};
        q.whenFalse.kind = OV_QUERY_NO_RESULT;
        ASSERT_EQ(Run(q), 0u) << k.classes;

        // Opened through the .grc itself, although output_ ends in .tab; a classified result goes
        // to that extension.
        terratest::OpenedGrid out(dir_.File("out.grc"));
        ASSERT_TRUE(out) << k.classes;
        EXPECT_EQ(+out->gridType, OV_GRID_CLASSIFIED);
        EXPECT_EQ(+out->dataKind, k.dataKind) << k.classes;
        ASSERT_EQ(+out->classDictionary->highestIndex, met.size()) << k.classes;
        EXPECT_EQ(met.size(), static_cast<size_t>(k.classes));
        for (size_t i = 0; i < met.size(); ++i) {
            // Dictionary entries start at 1, while met and labels start at 0.
            ClassEntry *e = out->classDictionary->entries[i + 1];
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(std::string(e->label), labels[met[i] - 1u]) << k.classes << " " << i;
            EXPECT_EQ(e->red, 0x99);
            EXPECT_EQ(e->green, 0x66);
            EXPECT_EQ(e->blue, 0x33);
        }
        // Every node carries the output class of its source class.
        for (int r = 0; r < 16; ++r) {
            std::vector<uint16_t> row = out.ClassRow(r);
            for (int c = 0; c < 17; ++c) {
                uint16_t index = rows[size_t(r)][size_t(c)];
                uint16_t expected = 0;
                if (index)
                    expected = static_cast<uint16_t>(std::find(met.begin(), met.end(), index) -
                                                     met.begin() + 1);
                ASSERT_EQ(row[size_t(c)], expected) << k.classes << " " << r << "," << c;
            }
        }
    }
}

TEST_F(GridQuery, ConstantsBecomeTheClassesOfAClassifiedOutput) {
    ASSERT_NE(a_, nullptr);
    QueryCall q = AboveHundred();
    q.outputType = 1;
    q.whenTrue.label = "high";
    q.whenFalse.label = "low";
    ASSERT_EQ(Run(q), 0u);
    terratest::OpenedGrid out(dir_.File("out.grc"));
    ASSERT_TRUE(out);
    // The true result is class 1 and the false one class 2, even though the first node of the
    // lattice is a false one; constants are not numbered as they are met.
    ASSERT_EQ(+out->classDictionary->highestIndex, 2);
    EXPECT_STREQ(out->classDictionary->entries[1]->label, "high");
    EXPECT_EQ(+out->classDictionary->entries[1]->red, 255);
    EXPECT_STREQ(out->classDictionary->entries[2]->label, "low");
    EXPECT_EQ(+out->classDictionary->entries[2]->blue, 255);
    EXPECT_EQ(out.ClassRow(2)[3], 1); // (110, 200) holds 150
    EXPECT_EQ(out.ClassRow(0)[0], 2);
}

TEST_F(GridQuery, AGridsValuesKeepItsRampWithTheConstantInserted) {
    ASSERT_NE(a_, nullptr);
    const ColourInflection stops[] = {{0, 1, 2, 3}, {50, 4, 5, 6}, {100, 7, 8, 9}};
    ASSERT_EQ(ovSetInflections(a_, 3, stops), 0u);
    QueryCall q = AboveHundred();
    q.whenTrue = {OV_QUERY_GRID_VALUE, 0, a_, "", 0};
    // 60 falls between A's stops at 50 and 100, so it is inserted as the third of four, in the
    // colour of the false result.
    q.whenFalse.constant = 60;
    ASSERT_EQ(Run(q), 0u);
    terratest::OpenedGrid out(output_);
    ASSERT_TRUE(out);
    const NumericGridInfo &info = *out->numericInfo;
    ASSERT_EQ(+info.inflectionCount, 4);
    EXPECT_EQ(+info.inflections[2].value, 60.0f);
    EXPECT_EQ(+info.inflections[2].blue, 255);
    EXPECT_EQ(+info.inflections[3].value, 100.0f);
    EXPECT_NEAR(out.Row(2)[3], 150, out.Tolerance()); // A's own value where it is above 100
    EXPECT_NEAR(out.Row(0)[0], 60, out.Tolerance());
    // The range runs from the constant to A's largest value above 100.
    EXPECT_FLOAT_EQ(static_cast<float>(info.zMax), static_cast<float>(300 + 240 * 1e-5));
    // The span of 240, from 60 to 300, is widened by 1e-5 of itself at either end.
    EXPECT_FLOAT_EQ(static_cast<float>(info.zMin), static_cast<float>(60 - 240 * 1e-5));

    // One negative value only: the range still runs upwards around it.
    QueryCall flat = AboveHundred();
    flat.whenTrue.constant = -5;
    flat.whenFalse.constant = -5;
    ASSERT_EQ(Run(flat), 0u);
    terratest::OpenedGrid negative(output_);
    ASSERT_TRUE(negative);
    // Equal lowest and highest values would leave a range of no width, so some room has to be
    // made, and a widening scaled by the negative value itself would turn the range upside down.
    EXPECT_LT(+negative->numericInfo->zMin, +negative->numericInfo->zMax);
    EXPECT_NEAR(negative.Row(0)[0], -5, 1e-5);
}

// The host's clause structure has two filler bytes after the operator. The call closes these gaps
// inside the caller's own array, so the array no longer holds host clauses afterwards.
TEST_F(GridQuery, TheHostFormIsPackedInPlace) {
    ASSERT_NE(a_, nullptr);
    QueryCall q = AboveHundred();
    std::vector<GridQueryClauseHost> host(2);
    // The filler bytes are nonzero so that the comparison fails if they are carried along.
    host[0] = {a_->gridId, OV_QUERY_GREATER, {0xAA, 0xBB}, 100, 0};
    // The second slot proves that later entries move forward, and that a slot with grid 0 is
    // accepted beside a real clause.
    host[1] = {0, 0, {0, 0}, 0, 0}; // an empty slot
    ASSERT_EQ(ovGridQueryStdCall(output_.c_str(), "", q.cell, q.west, q.east, q.south, q.north,
                                 q.logic.data(), 2, host.data(), 0, 0, OV_QUERY_CONSTANT, 1,
                                 nullptr, "", 0xFF, OV_QUERY_CONSTANT, 0, nullptr, "", 0, nullptr),
              0u);
    const GridQueryClause packed[2] = {{a_->gridId, OV_QUERY_GREATER, 100, 0}, {0, 0, 0, 0}};
    // Only the bytes of the packed form are compared; the rest of the longer host array is left
    // out.
    EXPECT_EQ(std::memcmp(host.data(), packed, sizeof packed), 0);
    terratest::OpenedGrid out(output_);
    ASSERT_TRUE(out);
    EXPECT_NEAR(out.Row(2)[3], 1, out.Tolerance());
    EXPECT_NEAR(out.Row(2)[2], 0, out.Tolerance());
}

TEST_F(GridQuery, RefusedArgumentsFailBeforeAnyFile) {
    ASSERT_NE(a_, nullptr);
    // The folder listing is taken after A was written, so any file added by a refused call shows
    // as a difference.
    auto before = dir_.Names();
    struct Case {
        const char *what;
        void (*change)(QueryCall &, GridHeader *);
    } cases[] = {
        {"a clause id that names no open grid",
         [](QueryCall &q, GridHeader *) { q.clauses[0].grid = 250; }},
        {"no clause with a grid", [](QueryCall &q, GridHeader *) { q.clauses[0].grid = 0; }},
        {"a kind-1 grid that is not open",
         [](QueryCall &q, GridHeader *) {
             // A pointer that is not null yet leads to clause data, so a plain null test would let
             // it through.
             q.whenTrue.kind = OV_QUERY_GRID_VALUE;
             q.whenTrue.grid = reinterpret_cast<GridHeader *>(q.clauses.data());
         }},
        {"a kind out of range", [](QueryCall &q, GridHeader *) { q.whenFalse.kind = 3; }},
        {"an output type out of range", [](QueryCall &q, GridHeader *) { q.outputType = 2; }},
        {"no cell size", [](QueryCall &q, GridHeader *) { q.cell = 0; }},
        {"more than 65535 columns",
         [](QueryCall &q, GridHeader *) {
             // (1000000 - 80) / 1 + 1 gives 999921 columns, far beyond what a 16-bit count can
             // hold.
             q.east = 1e6;
             q.cell = 1;
         }},
        {"extents reversed", [](QueryCall &q, GridHeader *) { q.east = 0; }},
    };
    for (const Case &k : cases) {
        // Built anew for each case, so that one change does not carry over into the next.
        QueryCall q = AboveHundred();
        k.change(q, a_);
        EXPECT_EQ(Run(q), 0x2000016Eu) << k.what;
        EXPECT_EQ(win::GetLastError(), 0x2000016Eu) << k.what;
        EXPECT_EQ(dir_.Names(), before) << k.what;
        EXPECT_TRUE(TemporaryFiles().empty()) << k.what;
    }
}

TEST_F(GridQuery, CellsThatWouldNotBeSquareAreRefused) {
    // Far from the origin the west edge rounds, so that the output's width is no longer its
    // columns times the cell size.
    GridHeader *far = Numeric("far", 1e15, 1, 1, {{1, 1}, {1, 1}});
    ASSERT_NE(far, nullptr);
    QueryCall q;
    q.cell = 0.3;
    q.west = 1e15;
    // Near 1e15 doubles lie 0.125 apart, so this becomes 1e15 + 0.625. The width is then 0.625
    // while the height stays 0.6, although both were meant to be two cells of 0.3.
    q.east = 1e15 + 0.6;
    q.south = 0;
    q.north = 0.6;
    q.logic = {O, Clause(0), C, END};
    q.clauses = {{far->gridId, OV_QUERY_HAS_VALUE, 0, 0}};
    EXPECT_EQ(Run(q), 0x20000171u);
    ExpectNoOutput();
}

TEST_F(GridQuery, ARefusedDescriptionTakesTheFinishedGridAway) {
    ASSERT_NE(a_, nullptr);
    // The user's name goes into a quoted metadata value, which a quote inside it would end early.
    // The setting lasts for this scope and then goes back to the fixture's "tester".
    terratest::ScopedEnv user("USERNAME", "a \"quoted\" name");
    EXPECT_EQ(Run(AboveHundred()), 0x2000016Eu);
    // The refusal comes after the cells are written, so the finished grid file has to be removed
    // along with the .tab.
    ExpectNoOutput();
}

} // namespace
