// The grid exports end to end on small stacks: the quota and samples, the classified grid,
// the window, the weighting modes, cancels and working files, the common region and the
// coefficient tables.
#include "affinity_codes.h"
#include "affinity_test_support.h"
#include "bvtables32.h"
#include "classification_job.h"

namespace affinity_test {
namespace {

// First rises eastwards and Second northwards, each with a small ripple. The two training boxes,
// one in the south-west and one in the north-east, therefore differ in both features.
float First(int c, int r) { return static_cast<float>(c + r % 3); }
float Second(int c, int r) { return static_cast<float>(r + (c * 7) % 5); }

class GridExportTest : public AffinityTest {
protected:
    // The base SetUp comes first because Grid and Training write into the scratch folder it makes.
    void SetUp() override {
        AffinityTest::SetUp();
        grids_[0] = Grid("g/a", 31, 31, 0, 0, First);
        grids_[1] = Grid("g/b", 31, 31, 0, 0, Second);
        // 10 × 5 = 50 and 5 × 4 = 20 points of their own lattices.
        table_ = Training("train", {{{2, 2, 11, 6}, 5, 0xFF0000}, {{20, 20, 24, 23}, 8, 0x00FF00}});
    }
    // Runs the grid export with two classes on the fixture's grids and table unless others are
    // given; an empty table name selects table_. The weights are a copy, so changes the export
    // makes to them do not reach the test.
    int32_t Run(const std::string &out, int32_t mode, std::vector<double> weights,
                const ExtentRect *rect = nullptr, ProgressCallback cb = nullptr,
                GridHeader **grids = nullptr, const std::string &table = "") {
        // Filling with -1 makes an entry the export did not write stand out, since no percentage
        // is negative.
        stats_.assign(8, -1);
        return ovPotentialFunctionsGRD(2, grids ? grids : grids_, (table.empty() ? table_ : table).c_str(), 2,
                                       weights.data(), 2, rect, 0, mode, Path(out).c_str(),
                                       stats_.data(), cb);
    }
    GridHeader *grids_[2] = {};
    std::string table_;
    std::vector<double> stats_;
};

// The quota comes from the smallest lattice count, min(50, 20) = 20, and not from the number of
// nodes actually sampled. The second class can therefore still end up below it.
TEST_F(GridExportTest, EachClassTakesAtMostTheSmallestClassCount) {
    affinity::TrainingJob job;
    std::vector<double> weights = {1, 1};
    affinity::PrepareTraining(2, grids_, table_.c_str(), 2, weights.data(), 0, 2,
                              affinity::Progress(nullptr), &job);
    std::vector<int> perClass(2, 0);
    for (int32_t c : job.samples.classes)
        ++perClass[static_cast<size_t>(c)];
    // Nodes strictly inside: 8 × 3 = 24 cut to the quota 20, and 3 × 2 = 6.
    EXPECT_EQ(perClass, (std::vector<int>{20, 6}));
    EXPECT_EQ(job.features, 2);
    // The weights are scaled in place to a sum of 1, so {1, 1} comes back as {0.5, 0.5}.
    EXPECT_EQ(weights, (std::vector<double>{0.5, 0.5}));
}

// A null in a single grid is enough to make the cell background, and so is lying outside the
// window. The lattice itself keeps its full 31 columns; the window only limits what is classified.
TEST_F(GridExportTest, TheGridHasAClassPerCodeThenBackground) {
    // A cell null in one grid, and a window over the western half.
    GridHeader *holed = Grid("g/holed", 31, 31, 0, 0, [](int c, int r) {
        return c == 3 && r == 20 ? kNull : Second(c, r);
    });
    GridHeader *grids[2] = {grids_[0], holed};
    const ExtentRect half = {0, 0, 15, 30};
    ASSERT_EQ(Run("out.tab", 2, {1, 1}, &half, nullptr, grids), 0);
    const ClassifiedGrid out = ReadClassified(Path("out.tab"));
    EXPECT_EQ(out.labels, (std::vector<std::string>{"Class 5", "Class 8", "Background"}));
    // The class colours are the brush colours of the training rows, 0xFF0000 and 0x00FF00,
    // followed by the fixed background colour.
    EXPECT_EQ(out.colours, (std::vector<std::vector<uint8_t>>{{255, 0, 0}, {0, 255, 0}, {237, 245, 211}}));
    ASSERT_EQ(out.ncols, 31);
    EXPECT_EQ(out.At(3, 20), "Background");
    for (int r = 0; r < 31; ++r) {
        // The window includes its east edge: column 15 lies at x = 15 and is classified, column 16
        // is the first outside.
        for (int c = 16; c < 31; ++c)
            ASSERT_EQ(out.At(c, r), "Background") << c << "," << r;
        for (int c = 0; c <= 15; ++c) {
            if (c != 3 || r != 20) {
                ASSERT_NE(out.At(c, r), "Background") << c << "," << r;
            }
        }
    }
    // The -1 set in Run would fail the lower bound, so this also proves that the entry was
    // written.
    EXPECT_GE(stats_[2], 0);
    EXPECT_LE(stats_[2], 100);
}

// Mode 0 ignores the weights it is given: 3 to 1 yields the same cells as mode 1 with equal
// weights.
TEST_F(GridExportTest, StatisticalWeightingIsEqualUserWeights) {
    ASSERT_EQ(Run("m0.tab", 0, {3, 1}), 0);
    ASSERT_EQ(Run("m1.tab", 1, {1, 1}), 0);
    EXPECT_EQ(ReadClassified(Path("m0.tab")).cells, ReadClassified(Path("m1.tab")).cells);
}

// The first grid ends at 30 and the second at 35. A window from 0 to 35 spans both, so it must
// give the same cells as passing no window.
TEST_F(GridExportTest, TheUnionOfTheGridsClassifiesTheLattice) {
    GridHeader *wider = Grid("g/wide", 36, 36, 0, 0, Second);
    GridHeader *grids[2] = {grids_[0], wider};
    const ExtentRect all = {0, 0, 35, 35};
    ASSERT_EQ(Run("union.tab", 2, {1, 1}, &all, nullptr, grids), 0);
    ASSERT_EQ(Run("none.tab", 2, {1, 1}, nullptr, nullptr, grids), 0);
    EXPECT_EQ(ReadClassified(Path("union.tab")).cells, ReadClassified(Path("none.tab")).cells);
}

// The callbacks are plain function pointers and cannot capture, so their state lives here and each
// test sets it before a run. Returning 0 cancels.
int calls = 0;
int refuseAt = 0;
int32_t RefuseThird(int32_t) { return ++calls == 3 ? 0 : 1; }
int32_t RefuseValue(int32_t p) { return p == refuseAt ? 0 : 1; }

// The code tells where the cancel fell: 918 during the preparation, here at the third call and at
// 30 percent, and 256 later on, at 90. The working files go beside the first grid, in folder g,
// while the outputs go to the scratch folder itself, so comparing the names in g shows leftovers
// only.
TEST_F(GridExportTest, ACancelInThePreparationGives918AndLeavesNoWorkingFile) {
    const auto before = Files(Dir() / "g");
    calls = 0;
    EXPECT_EQ(Run("c1.tab", 2, {1, 1}, nullptr, &RefuseThird), 918);
    EXPECT_EQ(calls, 3);
    refuseAt = 30;
    EXPECT_EQ(Run("c2.tab", 2, {1, 1}, nullptr, &RefuseValue), 918);
    EXPECT_EQ(Files(Dir() / "g"), before);
    refuseAt = 90;
    EXPECT_EQ(Run("c3.tab", 2, {1, 1}, nullptr, &RefuseValue), 256);
    EXPECT_EQ(Files(Dir() / "g"), before);
    EXPECT_FALSE(fs::exists(Path("c3.grc")));
}

// A table with a single row and one with a single code both come out of the export as 930,
// although ReadTrainingRegions raises 935 and 934 for them. Boxes that merely share the edge x =
// 10 already count as overlapping and give 927. A box 0.5 wide holds no whole cell of 1 and gives
// 926.
TEST_F(GridExportTest, RefusedTrainingGives930And927) {
    EXPECT_EQ(Run("x.tab", 2, {1, 1}, nullptr, nullptr, nullptr,
                  Training("one", {{{2, 2, 11, 6}, 5, 0}})),
              930);
    EXPECT_EQ(Run("x.tab", 2, {1, 1}, nullptr, nullptr, nullptr,
                  Training("same", {{{2, 2, 11, 6}, 5, 0}, {{20, 20, 24, 23}, 5, 0}})),
              930);
    EXPECT_EQ(Run("x.tab", 2, {1, 1}, nullptr, nullptr, nullptr,
                  Training("edge", {{{2, 2, 10, 10}, 5, 0}, {{10, 2, 18, 10}, 8, 0}})),
              927);
    EXPECT_EQ(Run("x.tab", 2, {1, 1}, nullptr, nullptr, nullptr,
                  Training("thin", {{{2, 2, 2.5, 10}, 5, 0}, {{20, 20, 24, 23}, 8, 0}})),
              926);
    EXPECT_FALSE(fs::exists(Path("x.grc")));
    double w[1] = {1};
    EXPECT_EQ(ovPotentialFunctionsGRD(1, grids_, table_.c_str(), 2, w, 2, nullptr, 0, 2,
                                      Path("x.tab").c_str(), nullptr, nullptr),
              901);
}

// Eleven nodes of cell 10 span 100, so a covers 0 to 100 and b 50 to 150, which leaves 50 to 100
// in common. Grid c starts at 200, beyond the end of a, and gives 906. The size check holds
// ExtentRect to four doubles without padding, as callers of the export lay it out.
TEST_F(GridExportTest, CommonRegionOfTheGrids) {
    GridHeader *a = Grid("r/a", 11, 11, 0, 0, First, 10);
    GridHeader *b = Grid("r/b", 11, 11, 50, 50, First, 10);
    GridHeader *c = Grid("r/c", 11, 11, 200, 200, First, 10);
    GridHeader *ab[2] = {a, b}, *ac[2] = {a, c};
    ExtentRect out{};
    ASSERT_EQ(ovCommonRegion(2, ab, &out), 0);
    EXPECT_EQ(out.xmin, 50);
    EXPECT_EQ(out.ymin, 50);
    EXPECT_EQ(out.xmax, 100);
    EXPECT_EQ(out.ymax, 100);
    EXPECT_EQ(ovCommonRegion(2, ac, &out), 906);
    EXPECT_EQ(sizeof(ExtentRect), 32u);
}

struct Table {
    std::vector<std::string> columns;
    int32_t rows = 0;
};
// Reads the column names and the row count of a coefficient table and checks that the columns are
// floats. A table that does not open gives an empty result, which the callers' size checks then
// reject.
Table ReadColumns(const std::string &path) {
    Table t;
    const TableHandle h = TableOpen(path.c_str(), kTableModeRead);
    EXPECT_NE(h, 0) << path;
    if (!h)
        return t;
    // The array has to hold as many descriptors as the table has columns before TableColumnInfo
    // fills it.
    std::vector<ColumnDescriptor> info(static_cast<size_t>(TableColumnCount(h, nullptr)));
    TableColumnInfo(h, info.data());
    for (const ColumnDescriptor &c : info) {
        t.columns.emplace_back(c.name);
        EXPECT_EQ(c.type, kColumnFloat);
    }
    TableRowCount(h, &t.rows);
    TableClose(h);
    return t;
}

// There is one function fewer than classes, because the last class is what remains when all
// functions are negative: two classes give one row, three give two.
TEST_F(GridExportTest, CoefficientTablesHoldATermPerColumnAndAFunctionPerRow) {
    std::vector<double> w = {1, 1};
    ASSERT_EQ(ovPotFuncCalcCoeff(2, grids_, table_.c_str(), 2, w.data(), 2, nullptr, 0, 0,
                                 Path("coeff.tab").c_str(), nullptr),
              0);
    const Table two = ReadColumns(Path("coeff.tab"));
    ASSERT_EQ(two.columns.size(), 8u);
    EXPECT_EQ(two.columns.front(), "Coeff#1");
    EXPECT_EQ(two.columns.back(), "Coeff#8");
    EXPECT_EQ(two.rows, 1);

    // The coefficients classify as the grid export does, with the class numbers as labels.
    const uint8_t colours[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    ASSERT_EQ(ovPotFuncMakeClass(2, grids_, Path("coeff.tab").c_str(), nullptr, w.data(), 2,
                                 nullptr, 0, 0, 2, colours, Path("made.tab").c_str(), nullptr),
              0);
    ASSERT_EQ(Run("direct.tab", 0, {1, 1}), 0);
    const ClassifiedGrid made = ReadClassified(Path("made.tab"));
    const ClassifiedGrid direct = ReadClassified(Path("direct.tab"));
    EXPECT_EQ(made.labels, (std::vector<std::string>{"Class 1", "Class 2", "Background"}));
    EXPECT_EQ(made.colours.back(), (std::vector<uint8_t>{7, 8, 9}));
    ASSERT_EQ(made.cells.size(), direct.cells.size());
    // The labels differ, since the coefficient table carries no codes and code 5 becomes class
    // number 1. Only membership of the first class is compared, cell by cell.
    for (size_t i = 0; i < made.cells.size(); ++i)
        ASSERT_EQ(made.cells[i] == "Class 1", direct.cells[i] == "Class 5") << i;
    // A table that does not fit the class count is refused.
    EXPECT_EQ(ovPotFuncMakeClass(2, grids_, Path("coeff.tab").c_str(), nullptr, w.data(), 2,
                                 nullptr, 0, 0, 3, colours, Path("bad.tab").c_str(), nullptr),
              918);

    GridHeader *four[4] = {grids_[0], grids_[1], Grid("g/c", 31, 31, 0, 0, [](int c, int r) {
                               return static_cast<float>((c * r) % 7);
                           }),
                           Grid("g/d", 31, 31, 0, 0, [](int c, int r) {
                               return static_cast<float>((c + 2 * r) % 9);
                           })};
    // The three boxes lie apart from each other, because an overlap would be refused before any
    // coefficient is computed.
    const std::string three = Training("three", {{{2, 2, 11, 6}, 1, 0},
                                                 {{20, 20, 24, 23}, 2, 0},
                                                 {{2, 20, 8, 28}, 3, 0}});
    std::vector<double> w4 = {1, 1, 1, 1};
    ASSERT_EQ(ovPotFuncCalcCoeff(4, four, three.c_str(), 2, w4.data(), 2, nullptr, 0, 2,
                                 Path("coeff3.tab").c_str(), nullptr),
              0);
    const Table sixteen = ReadColumns(Path("coeff3.tab"));
    EXPECT_EQ(sixteen.columns.size(), 16u);
    EXPECT_EQ(sixteen.rows, 2);
}

} // namespace
} // namespace affinity_test
