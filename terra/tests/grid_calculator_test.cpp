/*
 * Runs compiled expressions over grids with ovGridCalculator and checks the output grid, its
 * metadata and what a failed run leaves behind. Expression builds the node list by hand over slots
 * of double; the fixture makes small input grids, runs the list to out.tab and records progress
 * through a global log. Rows pass through a temporary file, so a run that fails or is cancelled
 * has to leave neither that nor an output. Other tests cover the choice of reference grid, the
 * evaluation order of shared slots and the flat record form, which must give the same grid as the
 * list.
 */
#include "calc_records.h"
#include "grid_fixtures.h"

#include "ovwin/last_error.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using terratest::kNullCell;
using terratest::kNullRead;
using terratest::MetadataValue;

constexpr const char *kOtherPlane =
    "CoordSys NonEarth Units \"ft\" Bounds (-10000, -10000) (10000, 10000)";

// A compiled expression built by hand: nodes over slots that stay where they are.
struct Expression {
    // A deque keeps the addresses of its elements when more are added at the end, so the pointers
    // in the nodes stay good; a vector would move the values as it grows.
    std::deque<double> slots;
    std::vector<GridCalcOperation> nodes;

    double *Slot(double value = 0) {
        slots.push_back(value);
        return &slots.back();
    }
    // A grid id of 0 marks an operand that is read from its slot as a plain value; with the id of
    // an open grid the slot receives that grid's value for each cell. The next pointer stays null
    // until First sets it.
    Expression &Node(double *a, int32_t aGrid, double *b, int32_t bGrid, int32_t op,
                     double *result) {
        nodes.push_back({a, b, result, aGrid, bGrid, op, nullptr});
        return *this;
    }
    // Links are set here and not in Node because the vector may move its nodes while it grows.
    // Adding a node afterwards can make the links stale, so First has to be called again, as Calc
    // does for each run.
    GridCalcOperation *First() {
        for (size_t i = 0; i + 1 < nodes.size(); ++i)
            nodes[i].next = &nodes[i + 1];
        return nodes.empty() ? nullptr : nodes.data();
    }
    // One node: grid op constant, or constant op grid.
    static Expression OneNode(const GridHeader *grid, int32_t op, double constant,
                              bool gridFirst = true) {
        // Returned by name, so the deque is moved or built in place and its element addresses
        // hold. A copied Expression would point into the slots of its source.
        Expression e;
        double *a = e.Slot(gridFirst ? 0 : constant);
        double *b = e.Slot(gridFirst ? constant : 0);
        e.Node(a, gridFirst ? grid->gridId : 0, b, gridFirst ? 0 : grid->gridId, op, e.Slot());
        return e;
    }
};

struct ProgressLog {
    std::vector<int32_t> seen;
    // Counts reports from 1. The default -1 becomes the largest size_t in the comparison, which no
    // log reaches.
    int32_t cancelAt = -1;
    std::vector<std::string> temporaryFiles; // in the temporary folder at the first report
    std::string folder;
};
// The callback is a plain function without a context argument, so it finds its log through this
// pointer; SetUp sets it and TearDown clears it.
ProgressLog *progressLog = nullptr;

int32_t Progress(int32_t percent) {
    ProgressLog &log = *progressLog;
    // The folder is listed at the first report, while the run is still at work, so its temporary
    // file can be seen together with its access mode.
    if (log.seen.empty()) {
        for (const auto &entry : std::filesystem::directory_iterator(log.folder)) {
            struct stat st {};
            stat(entry.path().c_str(), &st);
            char mode[8];
            std::snprintf(mode, sizeof mode, "%o", st.st_mode & 0777);
            log.temporaryFiles.push_back(entry.path().filename().string() + " " + mode);
        }
    }
    log.seen.push_back(percent);
    // 0 asks the calculator to stop, 1 to go on.
    return log.seen.size() == static_cast<size_t>(log.cancelAt) ? 0 : 1;
}

class GridCalculator : public terratest::GridFixture {
protected:
    void SetUp() override {
        GridFixture::SetUp();
        log_.folder = tempFolder_;
        progressLog = &log_;
    }
    void TearDown() override {
        progressLog = nullptr;
        GridFixture::TearDown();
    }
    ApiErrorCode Calc(Expression &e, ProgressCallback progress = Progress) {
        return ovGridCalculator(e.First(), output_.c_str(), "computed", "widgets", 65, progress);
    }
    // Nothing of the output is there and no temporary file is left.
    void ExpectNoOutput() {
        EXPECT_FALSE(Exists("out.tab"));
        EXPECT_FALSE(Exists("out.grd"));
        EXPECT_TRUE(TemporaryFiles().empty());
    }
    // A grid of 4 rows and 3 columns at cell size 10 with the given values.
    GridHeader *Small(const std::string &name, const std::vector<std::vector<float>> &rows,
                      const char *coordSys = terratest::kPlane) {
        return Numeric(name, 100, 230, 10, rows, coordSys, terratest::kExactLow,
                       terratest::kExactHigh);
    }

    ProgressLog log_;
    std::string output_ = dir_.File("out.tab");
};

// The decoded values of a grid, rows top first.
std::vector<std::vector<float>> Values(const GridHeader *grid) {
    std::vector<std::vector<float>> rows;
    for (uint16_t r = 0; r < grid->nrows; ++r) {
        std::vector<float> row(grid->ncols);
        ovReadGRDRow(const_cast<GridHeader *>(grid), r, 0, grid->ncols, row.data());
        rows.push_back(row);
    }
    return rows;
}

TEST_F(GridCalculator, GridTimesTwoInOneStepKeepsNullsGeometryAndDescribesTheGrid) {
    GridHeader *grid =
        Small("heights", {{10, 20.5f, kNullCell}, {-4, 0, 7.25f}, {kNullCell, 100, 3}, {1, 2, 99}});
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(ovFastAccess(grid, 1), 0u); // open before the run: closed after it all the same
    // Results are compared with the values read back, as storing a cell may round it.
    std::vector<std::vector<float>> input = Values(grid);
    Expression e = Expression::OneNode(grid, 103, 2);
    ASSERT_EQ(Calc(e), 0u);
    EXPECT_EQ(+grid->fileHandle, 0);

    terratest::OpenedGrid out(output_);
    ASSERT_TRUE(out);
    EXPECT_STREQ(out->coordSys, grid->coordSys);
    EXPECT_EQ(+out->xmin, +grid->xmin);
    EXPECT_EQ(+out->xmax, +grid->xmax);
    EXPECT_EQ(+out->ymin, +grid->ymin);
    EXPECT_EQ(+out->ymax, +grid->ymax);
    EXPECT_EQ(+out->ncols, +grid->ncols);
    EXPECT_EQ(+out->nrows, +grid->nrows);
    EXPECT_STREQ(out->description, "computed");
    EXPECT_STREQ(out->numericInfo->zUnitsText, "widgets");
    EXPECT_EQ(+out->numericInfo->zUnitsCode, 65);
    float low = 1e37f, high = -1e37f;
    for (int r = 0; r < 4; ++r) {
        std::vector<float> row = out.Row(r);
        for (int c = 0; c < 3; ++c) {
            float in = input[static_cast<size_t>(r)][static_cast<size_t>(c)];
            if (in == kNullRead) {
                EXPECT_EQ(row[static_cast<size_t>(c)], kNullRead) << r << "," << c;
                continue;
            }
            low = std::min(low, 2 * in);
            high = std::max(high, 2 * in);
            EXPECT_NEAR(row[static_cast<size_t>(c)], 2 * in, out.Tolerance()) << r << "," << c;
        }
    }
    // The range is widened by 1e-5 of the span on both sides. Doubled, the cells run from -8 to
    // 200, so the span of 208 adds about 0.00208 at either end.
    double span = static_cast<double>(high) - low;
    EXPECT_FLOAT_EQ(static_cast<float>(out->numericInfo->zMin),
                    static_cast<float>(low - span * 1e-5));
    EXPECT_FLOAT_EQ(static_cast<float>(out->numericInfo->zMax),
                    static_cast<float>(high + span * 1e-5));

    std::string tab = terratest::ReadFile(output_);
    EXPECT_EQ(MetadataValue(tab, "\\Ov\\Creation Method"), "OV2 Grid Math");
    EXPECT_EQ(MetadataValue(tab, "\\Ov\\Created By"), "tester");
    EXPECT_EQ(MetadataValue(tab, "\\Ov\\Date").size(), 24u);
    // The grid that gives the output its geometry is not named as a source.
    EXPECT_EQ(tab.find("Source File"), std::string::npos);
    EXPECT_LT(tab.find("Creation Method"), tab.find("\\Ov\\Date"));
    EXPECT_LT(tab.find("\\Ov\\Date"), tab.find("Created By"));

    // Reported after the rows 1, 2 and 3 of 4; the rows went through a temporary file of the
    // temporary folder that only its owner may read, gone afterwards.
    EXPECT_EQ(log_.seen, (std::vector<int32_t>{25, 50, 75}));
    ASSERT_EQ(log_.temporaryFiles.size(), 1u);
    EXPECT_EQ(log_.temporaryFiles[0].rfind("~ov", 0), 0u) << log_.temporaryFiles[0];
    EXPECT_NE(log_.temporaryFiles[0].find(".tmp 600"), std::string::npos);
    EXPECT_TRUE(TemporaryFiles().empty());
}

// The one-step path works on the grid's cell whichever operand it is; the general path
// applies a one-operand code to the first operand, here the constant.
TEST_F(GridCalculator, OneNodeOfAGridAndAConstantTakesTheOneStepPath) {
    GridHeader *grid = Small("g", {{-5, 2, 4}, {1, -1, 8}, {3, -7, 6}, {2, 2, 2}});
    ASSERT_NE(grid, nullptr);
    std::vector<std::vector<float>> input = Values(grid);

    // Operation 111 is the absolute value. The grid stands second here, yet the one-step path
    // takes the cell: -5 gives 5, not 3.
    Expression oneStep = Expression::OneNode(grid, 111, -3, false);
    ASSERT_EQ(Calc(oneStep), 0u);
    {
        terratest::OpenedGrid out(output_);
        ASSERT_TRUE(out);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(out.Row(r)[static_cast<size_t>(c)],
                            std::fabs(input[static_cast<size_t>(r)][static_cast<size_t>(c)]),
                            out.Tolerance());
    }

    Expression general = Expression::OneNode(grid, 111, -3, false);
    // Operation 117 computes nothing and writes to the first node's own result, so the value
    // stays; the second node is there to make the list too long for the one-step path.
    general.Node(general.nodes[0].result, 0, general.Slot(), 0, 117, general.nodes[0].result);
    ASSERT_EQ(Calc(general), 0u);
    terratest::OpenedGrid out(output_);
    ASSERT_TRUE(out);
    for (int r = 0; r < 4; ++r)
        for (float v : out.Row(r))
            EXPECT_NEAR(v, 3.0f, 1e-5);
}

TEST_F(GridCalculator, OperationCodesOnOneGridAndAConstant) {
    const float kNo = kNullRead;
    // The constant is the second operand when gridFirst is set, otherwise the first. A cell
    // outside a function's domain becomes null without ending the run: the arcsine (121) of 4 and
    // of -2 has no value, while that of 0.5 is 0.5236.
    struct Case {
        int32_t op;
        double constant;
        bool gridFirst;
        float expected[4]; // for the cells 4, 0.5, -2 and 1 (kNo: no value)
    } cases[] = {
        {101, 1.5, true, {5.5f, 2, -0.5f, 2.5f}},
        {102, 10, false, {6, 9.5f, 12, 9}},           // the constant minus the cell
        {104, 8, false, {2, 16, -4, 8}},              // the constant divided by the cell
        {104, 1e-11, true, {kNo, kNo, kNo, kNo}},     // a divisor too small: no value
        {112, 2, true, {16, 0.25f, 4, 1}},            // the cell squared
        {112, 2, false, {16, 1.41421356f, 0.25f, 2}}, // two to the cell
        {113, 0, true, {16, 0.25f, 4, 1}},
        {114, 0, true, {2, 0.70710678f, kNo, 1}}, // no square root of a negative value
        {115, 0, true, {4 * 57.2958279f, 0.5f * 57.2958279f, -2 * 57.2958279f, 57.2958279f}},
        {116,
         0,
         true,
         {4 * 0.01745327778f, 0.5f * 0.01745327778f, -2 * 0.01745327778f, 0.01745327778f}},
        {119, 0, true, {-4, -0.5f, 2, -1}},
        {120, 0, true, {4, 0.5f, -2, 1}}, // nothing computed: the input's values
        {121, 0, true, {kNo, 0.52359878f, kNo, 1.57079633f}},
        {122, 0, true, {kNo, 1.04719755f, kNo, 0}},
        {108, 0, true, {1.32581766f, 0.46364761f, -1.10714872f, 0.78539816f}},
    };
    GridHeader *grid = Numeric("g", 0, 10, 10, {{4, 0.5f}, {-2, 1}}, terratest::kPlane,
                               terratest::kExactLow, terratest::kExactHigh);
    ASSERT_NE(grid, nullptr);
    for (const Case &k : cases) {
        Expression e = Expression::OneNode(grid, k.op, k.constant, k.gridFirst);
        ApiErrorCode rc = Calc(e);
        // When no cell gets a value there is nothing to make a grid of, and the run ends with
        // 0x20000158.
        bool anyValue = false;
        for (float v : k.expected)
            anyValue = anyValue || v != kNo;
        if (!anyValue) {
            EXPECT_EQ(rc, 0x20000158u) << k.op;
            continue;
        }
        ASSERT_EQ(rc, 0u) << k.op;
        terratest::OpenedGrid out(output_);
        ASSERT_TRUE(out);
        for (int i = 0; i < 4; ++i) {
            float v = out.Row(i / 2)[static_cast<size_t>(i % 2)];
            float in = Values(grid)[static_cast<size_t>(i / 2)][static_cast<size_t>(i % 2)];
            if (k.expected[i] == kNo)
                EXPECT_EQ(v, kNullRead) << k.op << " cell " << in;
            else
                EXPECT_NEAR(v, k.expected[i], out.Tolerance() + 1e-6) << k.op << " cell " << in;
        }
    }
}

TEST_F(GridCalculator, FailuresLeaveNoOutputAndNoTemporaryFile) {
    GridHeader *grid = Small("g", {{1, 2, 3}, {4, 0, 6}, {7, 8, 9}, {1, 1, 1}});
    ASSERT_NE(grid, nullptr);
    // The logarithm of 0 ends the whole run, unlike the square root of a negative value, which
    // merely makes that cell null. Its code lacks 0x20000000 and is not stored as the last error.
    struct Case {
        const char *what;
        int32_t op;
        double constant;
        ApiErrorCode expected;
        bool lastError;
    } cases[] = {
        {"divided by 0", 104, 0, 0x20000158, true},
        {"log10 of 0", 109, 0, 0x30f, false},
        {"ln of 0", 110, 0, 0x30f, false},
    };
    for (const Case &k : cases) {
        // Cleared so that a code left by an earlier case cannot pass for this one's.
        win::SetLastError(0);
        Expression e = Expression::OneNode(grid, k.op, k.constant);
        EXPECT_EQ(Calc(e), k.expected) << k.what;
        EXPECT_EQ(win::GetLastError(), k.lastError ? k.expected : 0u) << k.what;
        ExpectNoOutput();
    }
    // The same logarithm on the general path.
    Expression e;
    double *t = e.Slot();
    // The first node multiplies the cell by 1 into t, so the logarithm meets the 0 as an
    // intermediate value and not as a grid cell.
    e.Node(e.Slot(), grid->gridId, e.Slot(1), 0, 103, t).Node(t, 0, e.Slot(), 0, 110, e.Slot());
    EXPECT_EQ(Calc(e), 0x30fu);
    ExpectNoOutput();
}

TEST_F(GridCalculator, ACancelAtTheFirstReportLeavesNothing) {
    GridHeader *grid = Small("g", {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {1, 1, 1}});
    ASSERT_NE(grid, nullptr);
    // The run has four rows and reports first at 25, after one of them; the 0 returned there must
    // end it before a second report.
    log_.cancelAt = 1;
    Expression e = Expression::OneNode(grid, 103, 2);
    EXPECT_EQ(Calc(e), 0x100u);
    EXPECT_EQ(log_.seen, (std::vector<int32_t>{25}));
    ASSERT_EQ(log_.temporaryFiles.size(), 1u); // the rows had begun
    ExpectNoOutput();
}

TEST_F(GridCalculator, RefusedListsAndGridsFailBeforeAnyFile) {
    GridHeader *a = Small("a", {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {1, 1, 1}});
    GridHeader *feet = Small("feet", {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {1, 1, 1}}, kOtherPlane);
    GridHeader *classes = Classified("classes", 100, 230, 10, {"x"}, {{1, 1}, {1, 1}});
    ASSERT_TRUE(a && feet && classes);
    // The folder's names are compared as a whole, so a stray file of whatever name would be
    // noticed.
    auto before = dir_.Names();
    struct Case {
        const char *what;
        int32_t aGrid, bGrid;
        ApiErrorCode expected;
    } cases[] = {
        {"two coordinate systems", a->gridId, feet->gridId, 0x30d},
        {"the same the other way round", feet->gridId, a->gridId, 0x30d},
        {"an id of no open grid", a->gridId, 250, 0x2000016E},
        {"a negative id", -3, 0, 0x2000016E},
        {"no grid at all", 0, 0, 0x2000016E},
        {"a classified grid", a->gridId, classes->gridId, 0x20000104},
    };
    for (const Case &k : cases) {
        win::SetLastError(0);
        Expression e;
        e.Node(e.Slot(), k.aGrid, e.Slot(), k.bGrid, 101, e.Slot());
        EXPECT_EQ(Calc(e), k.expected) << k.what;
        // The codes with this bit are also stored as the last error.
        if (k.expected & 0x20000000u) {
            EXPECT_EQ(win::GetLastError(), k.expected) << k.what;
        }
        EXPECT_EQ(dir_.Names(), before) << k.what;
        EXPECT_TRUE(TemporaryFiles().empty()) << k.what;
    }
    EXPECT_EQ(ovGridCalculator(nullptr, output_.c_str(), "", "", 0, nullptr), 0x2000016Eu);
    Expression e = Expression::OneNode(a, 103, 2);
    EXPECT_EQ(ovGridCalculator(e.First(), nullptr, "", "", 0, nullptr), 0x2000016Eu);

    // With no grid open, even a list that names one is refused.
    int32_t id = a->gridId;
    // The fixture calls TearDown again after the test, so it has to stand a second call.
    TearDown();
    ASSERT_EQ(ovGetNumGridsOpen(), 0);
    Expression alone;
    alone.Node(alone.Slot(), id, alone.Slot(2), 0, 103, alone.Slot());
    // TearDown has cleared progressLog, so the refusal must come before a first report, which
    // would follow a null pointer.
    EXPECT_EQ(Calc(alone), 0x2000016Eu);
    EXPECT_EQ(dir_.Names(), before);
}

TEST_F(GridCalculator, ACoarserGridIsSampledAtTheFinerGridsNodes) {
    // The coarse grid opens first, so it has the lower id; the finer one is the reference.
    std::vector<std::vector<float>> plane;
    // The node at row r and column c lies at x = 40 + 20c and y = 60 - 20r and holds x + 2y; the
    // top left one holds 40 + 120 = 160.
    for (int r = 0; r < 3; ++r) {
        plane.emplace_back();
        for (int c = 0; c < 3; ++c)
            plane.back().push_back(static_cast<float>((40 + 20 * c) + 2 * (60 - 20 * r)));
    }
    GridHeader *coarse = Numeric("coarse", 40, 60, 20, plane, terratest::kPlane, 0, 400);
    std::vector<std::vector<float>> flat(7, std::vector<float>(11, 1000));
    GridHeader *fine = Numeric("fine", 0, 60, 10, flat, terratest::kPlane, 0, 2000);
    ASSERT_TRUE(coarse && fine);
    ASSERT_LT(+coarse->gridId, +fine->gridId);
    Expression e;
    e.Node(e.Slot(), fine->gridId, e.Slot(), coarse->gridId, 101, e.Slot());
    ASSERT_EQ(Calc(e), 0u);

    terratest::OpenedGrid out(output_);
    ASSERT_TRUE(out);
    EXPECT_EQ(+out->xmin, 0);
    EXPECT_EQ(+out->xmax, 100);
    EXPECT_EQ(+out->ymin, 0);
    EXPECT_EQ(+out->ymax, 60);
    EXPECT_EQ(+out->ncols, 11);
    EXPECT_EQ(+out->nrows, 7);
    int inside = 0;
    for (int r = 0; r < 7; ++r) {
        std::vector<float> row = out.Row(r);
        double y = 60 - 10 * r;
        for (int c = 0; c < 11; ++c) {
            double x = 10 * c;
            float v = row[static_cast<size_t>(c)];
            // Five columns (x from 40 to 80) by five rows (y from 20 to 60) lie inside the coarse
            // grid. At (50, 30), between its nodes, the sum is 1000 + 50 + 60 = 1110. The ring
            // half a coarse cell outside, such as x = 30, is left unchecked; from a full cell out
            // the result has to be null.
            if (x >= 40 && x <= 80 && y >= 20) {
                // A plane is interpolated exactly between the coarse nodes.
                EXPECT_NEAR(v, 1000 + x + 2 * y, out.Tolerance() + 0.01) << x << "," << y;
                ++inside;
            } else if (x <= 20 || x >= 100 || y <= 0) {
                EXPECT_EQ(v, kNullRead) << x << "," << y;
            }
        }
    }
    EXPECT_EQ(inside, 25);
    std::string tab = terratest::ReadFile(output_);
    // The coarse grid is the first one listed: the reference is left out, and no second entry
    // follows.
    EXPECT_EQ(MetadataValue(tab, "\\Ov\\Source File1"), coarse->path);
    EXPECT_EQ(tab.find("Source File2"), std::string::npos);
    EXPECT_LT(tab.find("Creation Method"), tab.find("Source File1"));
    EXPECT_LT(tab.find("Source File1"), tab.find("\\Ov\\Date"));
}

TEST_F(GridCalculator, GridsOnOneLatticeAreReadNodeForNode) {
    GridHeader *a = Small("a", {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {5, kNullCell, 1}});
    GridHeader *b = Small("b", {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {kNullCell, 1, 1}});
    ASSERT_TRUE(a && b);
    std::vector<std::vector<float>> va = Values(a), vb = Values(b);
    Expression e;
    e.Node(e.Slot(), a->gridId, e.Slot(), b->gridId, 102, e.Slot());
    ASSERT_EQ(Calc(e), 0u);
    terratest::OpenedGrid out(output_);
    ASSERT_TRUE(out);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c) {
            float x = va[size_t(r)][size_t(c)], y = vb[size_t(r)][size_t(c)];
            float v = out.Row(r)[size_t(c)];
            if (x == kNullRead || y == kNullRead)
                EXPECT_EQ(v, kNullRead) << r << "," << c;
            else
                EXPECT_NEAR(v, x - y, out.Tolerance()) << r << "," << c;
        }
    }
    // Two grids were used, yet none is listed, in contrast to grids on different lattices.
    EXPECT_EQ(terratest::ReadFile(output_).find("Source File"), std::string::npos);
}

TEST_F(GridCalculator, OfGridsWithEqualCellSizesTheLowerIdIsTheReference) {
    std::vector<std::vector<float>> ones(5, std::vector<float>(5, 1));
    GridHeader *first = Numeric("first", 0, 40, 10, ones, terratest::kPlane, terratest::kExactLow,
                                terratest::kExactHigh);
    GridHeader *second = Numeric("second", 20, 60, 10, ones, terratest::kPlane,
                                 terratest::kExactLow, terratest::kExactHigh);
    ASSERT_TRUE(first && second);
    Expression e;
    // The second grid is the first operand, so neither its place in the list nor the equal cell
    // size explains the result; the lower id does.
    e.Node(e.Slot(), second->gridId, e.Slot(), first->gridId, 101, e.Slot());
    ASSERT_EQ(Calc(e), 0u);
    terratest::OpenedGrid out(output_);
    ASSERT_TRUE(out);
    EXPECT_EQ(+out->xmin, 0);
    EXPECT_EQ(+out->ymax, 40);
    EXPECT_NEAR(out.Row(0)[4], 2, out.Tolerance()); // (40, 40) lies in both
    EXPECT_EQ(out.Row(4)[0], kNullRead);            // (0, 0) lies outside the second
    EXPECT_EQ(MetadataValue(terratest::ReadFile(output_), "\\Ov\\Source File1"), second->path);
}

// A list that carries a value from cell to cell (a running sum over the cells in row order)
// gets exactly what the evaluation cell by cell gives it.
TEST_F(GridCalculator, AValueCarriedFromCellToCellFollowsTheCellOrder) {
    GridHeader *grid = Small("g", {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}});
    ASSERT_NE(grid, nullptr);
    Expression e;
    double *sum = e.Slot(100), *step = e.Slot();
    // The first node adds the cell to sum and leaves the result in step; the second copies it back
    // to sum, ready for the next cell. From 100 the cells 1, 2, 3 give 101, 103 and 106. Working
    // through a whole row node by node would read the same old sum for each cell.
    e.Node(sum, 0, e.Slot(), grid->gridId, 101, step).Node(step, 0, e.Slot(0), 0, 101, sum);
    ASSERT_EQ(Calc(e), 0u);
    terratest::OpenedGrid out(output_);
    ASSERT_TRUE(out);
    double expected = 100;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c) {
            expected += 3 * r + c + 1;
            EXPECT_NEAR(out.Row(r)[size_t(c)], expected, out.Tolerance()) << r << "," << c;
        }
    }
}

// Slots that several operands share carry what the evaluation cell by cell leaves in them.
TEST_F(GridCalculator, SharedSlotsHoldWhatEachCellLeavesInThem) {
    GridHeader *a = Small("a", {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {5, 6, 7}});
    GridHeader *b = Small("b", {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {1, 2, 3}});
    ASSERT_TRUE(a && b);
    struct Case {
        const char *what;
        void (*build)(Expression &, int32_t a, int32_t b);
        float (*expected)(float a, float b);
    } cases[] = {
        {"one slot for both grids takes the second",
         [](Expression &e, int32_t ga, int32_t gb) {
             double *s = e.Slot();
             // The slot is filled for both operands before the addition, b last, so a's value is
             // lost: at the first cell 1 + 1 = 2, not 10 + 1.
             e.Node(s, ga, s, gb, 101, e.Slot());
         },
         [](float, float y) { return 2 * y; }},
        {"a grid's slot read again by a later node",
         [](Expression &e, int32_t ga, int32_t) {
             double *s = e.Slot(), *r = e.Slot();
             // r holds the negated cell and s still holds the cell, so their sum is 0.
             e.Node(s, ga, e.Slot(), 0, 119, r).Node(r, 0, s, 0, 101, e.Slot());
         },
         [](float, float) { return 0.0f; }},
        {"a node that computes nothing keeps the grid's value in its own slot",
         [](Expression &e, int32_t ga, int32_t gb) {
             double *s = e.Slot();
             // The grid value loaded into s is also the result, since operation 117 leaves it
             // untouched.
             e.Node(s, ga, e.Slot(), gb, 117, s);
         },
         [](float x, float) { return x; }},
        {"a grid's slot that a later node overwrites",
         [](Expression &e, int32_t ga, int32_t gb) {
             double *s = e.Slot(), *t = e.Slot();
             // s is overwritten with the difference and must be filled from the grid again for the
             // next cell. At the first cell (10 - 1) * 1 = 9, at the second (20 - 2) * 2 = 36.
             e.Node(s, ga, t, gb, 102, s).Node(s, 0, t, 0, 103, e.Slot());
         },
         [](float x, float y) { return (x - y) * y; }},
    };
    std::vector<std::vector<float>> va = Values(a), vb = Values(b);
    for (const Case &k : cases) {
        Expression e;
        k.build(e, a->gridId, b->gridId);
        ASSERT_EQ(Calc(e), 0u) << k.what;
        terratest::OpenedGrid out(output_);
        ASSERT_TRUE(out);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(out.Row(r)[size_t(c)],
                            k.expected(va[size_t(r)][size_t(c)], vb[size_t(r)][size_t(c)]),
                            out.Tolerance())
                    << k.what << " " << r << "," << c;
    }
}

TEST_F(GridCalculator, TheFlatFormMakesTheSameGridAsTheList) {
    GridHeader *grid = Small("g", {{1, 2, 3}, {4, kNullCell, 6}, {7, 8, 9}, {10, 11, 12}});
    ASSERT_NE(grid, nullptr);
    // The records spell cell * 2 + 1. The first stores its product under the temporary -1, and the
    // second reads it back through -1 in a grid id's place; a result of 0 is the final one.
    const GridCalcRecord records[] = {{0, 2, -1, grid->gridId, 0, 103}, {0, 1, 0, -1, 0, 101}};
    terra::CalcRecordList list;
    list.Build(records, 2);
    // The final result counts as a slot too: -1 and 0 make two. In the list below both results are
    // 0, so they share one.
    EXPECT_EQ(list.TemporaryCount(), 2u);
    const GridCalcRecord allFinal[] = {{0, 2, 0, grid->gridId, 0, 103}, {1, 3, 0, 0, 0, 101}};
    list.Build(allFinal, 2);
    EXPECT_EQ(list.TemporaryCount(), 1u);
    EXPECT_EQ(list.First()->result, list.First()->next->result);

    ASSERT_EQ(MBGridCalculator(records, 2, output_.c_str(), "computed", "widgets", 0x141, nullptr),
              0u);
    std::vector<std::vector<float>> flat;
    {
        // The inner scope lets go of this output before the second run writes to the same path.
        terratest::OpenedGrid out(output_);
        ASSERT_TRUE(out);
        // The low byte of the units code is kept: 0x141 becomes 0x41.
        EXPECT_EQ(+out->numericInfo->zUnitsCode, 0x41);
        flat = Values(out.Get());
    }
    Expression e;
    double *t = e.Slot();
    e.Node(e.Slot(), grid->gridId, e.Slot(2), 0, 103, t).Node(t, 0, e.Slot(1), 0, 101, e.Slot());
    ASSERT_EQ(Calc(e), 0u);
    terratest::OpenedGrid out(output_);
    ASSERT_TRUE(out);
    EXPECT_EQ(Values(out.Get()), flat);
    EXPECT_NEAR(flat[0][0], 3, out.Tolerance());
    EXPECT_EQ(flat[1][1], kNullRead);

    // Both names are the same function, so testing one covers the other.
    EXPECT_EQ(reinterpret_cast<void *>(&VBGridCalculatorStdCall),
              reinterpret_cast<void *>(&MBGridCalculator));
    EXPECT_EQ(MBGridCalculator(records, 0, output_.c_str(), "", "", 0, nullptr), 0x2000016Eu);
}

TEST_F(GridCalculator, ARowOrDescriptionTheGridLibraryRefusesEndsTheRun) {
    // -5e36 is a value (above -1e37) but below -1e36, so it lies outside the z range that
    // the values above -1e36 make, and the grid library refuses its row.
    GridHeader *grid = Small("g", {{1, 2, 3}, {4, -5, 6}, {7, 8, 9}, {1, 1, 1}});
    ASSERT_NE(grid, nullptr);
    // Multiplying by 1e36 turns the cell -5 into -5e36; the others are positive and set the z
    // range.
    Expression e = Expression::OneNode(grid, 103, 1e36);
    EXPECT_EQ(Calc(e), 0x20000172u);
    ExpectNoOutput();

    // A quote cannot go into the metadata: the finished grid and its .tab are taken away.
    terratest::ScopedEnv user("USERNAME", "te\"ster");
    Expression twice = Expression::OneNode(grid, 103, 2);
    EXPECT_EQ(Calc(twice), 0x2000016Eu);
    EXPECT_EQ(win::GetLastError(), 0x2000016Eu);
    ExpectNoOutput();
}

TEST_F(GridCalculator, AGridThatCannotBeReadEndsTheRun) {
    GridHeader *grid = Small("g", {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {1, 1, 1}});
    ASSERT_NE(grid, nullptr);
    // Cuts the file 12 bytes past offset 1024: room for two of the four rows, at three cells of
    // two bytes each, so reading fails partway through.
    ASSERT_EQ(truncate(grid->path, 1024 + 3 * 2 * 2), 0);
    Expression e = Expression::OneNode(grid, 103, 2);
    EXPECT_EQ(Calc(e), 0x20000103u);
    ExpectNoOutput();
}

} // namespace
