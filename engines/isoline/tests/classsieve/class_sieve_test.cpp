// ovClassSieve and ApplyFilter on grids written through the grid library, read back the same
// way.
#include "sieve_test_support.h"

#include "classsieve/classsieve.h"

#include <algorithm>

namespace sieve_test {
namespace {

// Runs ovClassSieve and ApplyFilter on small grids and checks the cells, files, result codes and
// progress calls that come out. The ClassSieve fixture writes and opens a source grid, runs the
// filter and reads the output back through the grid library. The callbacks share one Calls record
// through Log: they append events in call order, and cancelAt picks the progress call that
// cancels. SetUp clears that record before each test, and a test that makes several runs with
// cancels must clear it between them.
struct Calls {
    std::vector<std::string> events; // "p<percent>" and "t<text>" in call order
    // At -1 no call cancels, because progressCalls counts up from 0.
    int cancelAt = -1;               // the progress call (from 0) that answers 0
    int progressCalls = 0;
};
// The callbacks get no context argument, so the record they write to has to be reachable from a
// free function.
Calls &Log() {
    static Calls calls;
    return calls;
}
int32_t Progress(int32_t percent) {
    Log().events.push_back("p" + std::to_string(percent));
    // The count before the increment is compared, so cancelAt = 3 cancels the fourth progress
    // call.
    return Log().progressCalls++ == Log().cancelAt ? 0 : 1;
}
// Logs the caption but leaves progressCalls alone, so cancelAt counts progress calls only.
int32_t Text(const char *text) {
    Log().events.push_back(std::string("t") + text);
    return 1;
}
int32_t MacroProgress(int32_t percent, const char *text) {
    Log().events.push_back(std::string(text) + ":" + std::to_string(percent));
    return Log().progressCalls++ == Log().cancelAt ? 0 : 1;
}

class ClassSieve : public SieveTest {
protected:
    void SetUp() override {
        SieveTest::SetUp();
        // The record is static and would otherwise carry events and counts over from an earlier
        // test in the same process.
        Log() = Calls{};
    }
    // A 5 x 5 grid of B (2) with one A (1) at (col, row).
    GridHeader *Island(int col, int row, uint8_t dataKind = 0) {
        ClassGrid g = Filled(5, 5, 2, {"A", "B"});
        g.cells[static_cast<size_t>(row)][static_cast<size_t>(col)] = 1;
        g.dataKind = dataKind;
        return Source("island", g);
    }
    // Expects success and returns the output's cells, or none when the output cannot be opened.
    // The name must end in a three-letter extension, which is replaced to find the grid: out.tab
    // becomes out.grc.
    std::vector<std::vector<uint16_t>> Run(GridHeader *grid, int32_t area, double share,
                                           const std::string &name = "out.tab") {
        EXPECT_EQ(ovClassSieve(grid, Path(name).c_str(), area, share, Progress, Text), 0);
        GridHeader *out = Open(Path(name.substr(0, name.size() - 3) + "grc"));
        return out ? Cells(out) : std::vector<std::vector<uint16_t>>{};
    }
};

// The rows fix both limits. A spot that counts 4 survives area 3 and goes at area 4, so the area
// limit is inclusive. The share must be exceeded: a ring wholly of B passes 99 but not 100.
TEST_F(ClassSieve, AnIsolatedCellCountsFourAndGoesToTheRingsClass) {
    struct Case {
        int col, row;
        int32_t area;
        double share;
        uint16_t expected;
    } cases[] = {
        {2, 2, 3, 0, 1},   // the cell and its neighbours at higher column and row: 4 cells
        {2, 2, 4, 0, 2},   // removed
        {2, 2, 4, 100, 1}, // a share cannot exceed the whole ring
        {2, 2, 4, 99, 2},  // the whole ring is B
        {0, 2, 4, 0, 2},   // column 0 is handled like any other
        {2, 0, 4, 0, 2},   // so is row 0
        {4, 2, 4, 0, 1},   // the outline reaches the last column: never changed
        {2, 4, 4, 0, 1},   // nor the last row
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "A at " << c.col << "," << c.row << " area " << c.area
                                        << " share " << c.share);
        // The position in the table numbers the output, so the cases write out0.tab to out7.tab
        // and do not overwrite one another.
        const auto cells = Run(Island(c.col, c.row), c.area, c.share,
                               "out" + std::to_string(&c - cases) + ".tab");
        // Stops before the indexing below when Run returned no cells.
        ASSERT_EQ(cells.size(), 5u);
        EXPECT_EQ(cells[static_cast<size_t>(c.row)][static_cast<size_t>(c.col)], c.expected);
        int others = 0;
        for (int r = 0; r < 5; ++r)
            for (int k = 0; k < 5; ++k)
                if ((r != c.row || k != c.col) && cells[r][k] == 2)
                    ++others;
        // The grid has 25 cells, and all but the one under test must still be B.
        EXPECT_EQ(others, 24);
    }
}

TEST_F(ClassSieve, TheOutputCarriesTheSourcesKindDictionaryAndTheFilterKeys) {
    // Both cell sizes are run, 2-byte cells as kind 0 and 1-byte cells as kind 2, and the output
    // must keep the one it was given.
    for (uint8_t kind : {uint8_t{0}, uint8_t{2}}) {
        SCOPED_TRACE(int{kind});
        const std::string name = "kind" + std::to_string(kind);
        ASSERT_EQ(ovClassSieve(Island(2, 2, kind), Path(name + ".tab").c_str(), 4, 0, Progress,
                               Text),
                  0);
        GridHeader *out = Open(Path(name + ".grc"));
        ASSERT_NE(out, nullptr);
        EXPECT_STREQ(out->description, "Best Server Filtered Grid");
        EXPECT_EQ(int{out->dataKind}, int{kind});
        EXPECT_EQ(int32_t{out->gridType}, int32_t{OV_GRID_CLASSIFIED});
        ASSERT_NE(static_cast<ClassDictionary *>(out->classDictionary), nullptr);
        EXPECT_EQ(int{out->classDictionary->highestIndex}, 2);
        for (int i = 1; i <= 2; ++i) {
            char label[16] = {};
            ClassDictItem item{};
            // The item's label has to point to a buffer of the caller, which receives the text.
            item.label = label;
            ASSERT_EQ(ovGetGRCDictItem(out, i, &item), 0u);
            EXPECT_STREQ(label, i == 1 ? "A" : "B");
            // Packs the three colour bytes as ClassColour does: class 2 has red 2, green 4 and
            // blue 6, which gives 0x060402.
            EXPECT_EQ(uint32_t(item.red | item.green << 8 | item.blue << 16), ClassColour(i));
        }
        const std::string tab = ReadText(dir_ / (name + ".tab"));
        EXPECT_NE(tab.find("\"\\BestServer Filtered Grid\" = \"\""), std::string::npos) << tab;
        EXPECT_NE(tab.find("\"\\BestServer Filtered Grid\\Maximal Removed Spot (in cells)=\" = "
                           "\"4\""),
                  std::string::npos)
            << tab;
        // The area is written as a whole number, the share with six decimals, so 0 appears as
        // 0.000000.
        EXPECT_NE(tab.find("\"\\BestServer Filtered Grid\\Uniformity Level (in %)=\" = "
                           "\"0.000000\""),
                  std::string::npos)
            << tab;
    }
}

// Each cell marks a block of 2 x 2, and the two blocks share cell (2, 2): 4 + 4 - 1 = 7. Area 6
// tells the cases apart, since two separate spots of 4 would both be removed there.
TEST_F(ClassSieve, CellsTouchingOnlyAtACornerAreOneSpot) {
    ClassGrid g = Filled(6, 6, 2, {"A", "B"});
    g.cells[1][1] = 1;
    g.cells[2][2] = 1;
    GridHeader *grid = Source("diagonal", g);
    // As two spots each would count 4; as one the outline marks 7 cells.
    auto cells = Run(grid, 6, 0, "six.tab");
    EXPECT_EQ(cells[1][1], 1);
    EXPECT_EQ(cells[2][2], 1);
    cells = Run(grid, 7, 0, "seven.tab");
    EXPECT_EQ(cells[1][1], 2);
    EXPECT_EQ(cells[2][2], 2);
}

// The null cell in the middle is a spot like any other and takes the class around it, while the
// null column reaches the grid's edge and is left as it is.
TEST_F(ClassSieve, AnEnclosedSpotOfNoClassIsFilledAndNullAtTheBorderStays) {
    ClassGrid g = Filled(6, 5, 2, {"A", "B"});
    g.cells[2][2] = 0;
    for (int r = 0; r < 5; ++r)
        g.cells[static_cast<size_t>(r)][5] = 0; // the last column
    const auto cells = Run(Source("nulls", g), 4, 0);
    EXPECT_EQ(cells[2][2], 2);
    for (int r = 0; r < 5; ++r)
        EXPECT_EQ(cells[static_cast<size_t>(r)][5], 0) << r;
}

// Seven of the eight cells around A are null and one is B, yet A becomes B: the majority does not
// count when it is null.
TEST_F(ClassSieve, TheNullClassNeverReplacesASpot) {
    // A between null cells on three sides and one B: B is the only class the ring may give.
    ClassGrid g = Filled(5, 5, 0, {"A", "B"});
    g.cells[2][2] = 1;
    g.cells[2][1] = 2;
    const auto cells = Run(Source("ringofnull", g), 4, 0);
    EXPECT_EQ(cells[2][2], 2);
}

// Indices 200 and 201 lie above 127, so reading the 1-byte cells as signed would turn them into
// -56 and -55. The dictionary needs 201 entries for the highest index to exist.
TEST_F(ClassSieve, AnEightBitGridKeepsItsHighIndices) {
    std::vector<std::string> labels;
    for (int i = 1; i <= 201; ++i)
        labels.push_back("c" + std::to_string(i));
    ClassGrid g = Filled(5, 5, 201, labels);
    g.cells[2][2] = 200;
    g.dataKind = 2;
    ASSERT_EQ(ovClassSieve(Source("high", g), Path("high_out.tab").c_str(), 4, 0, Progress, Text),
              0);
    GridHeader *out = Open(Path("high_out.grc"));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(int{out->dataKind}, 2);
    EXPECT_EQ(int{out->classDictionary->highestIndex}, 201);
    const auto cells = Cells(out);
    for (const auto &row : cells)
        for (uint16_t v : row)
            EXPECT_EQ(v, 201);
}

TEST_F(ClassSieve, ProgressRunsThroughBothPassesWithTheCaptionBetween) {
    Run(Island(2, 2), 4, 0);
    // Two classes: distribution steps 0..2 of 2; three positions in the filter pass.
    const std::vector<std::string> expected = {"p0", "p50", "p100", "tMaking Filtering",
                                               "p0", "p0",  "p33",  "p66"};
    EXPECT_EQ(Log().events, expected);
}

TEST_F(ClassSieve, ACancelInEitherPassWritesNothing) {
    GridHeader *grid = Island(2, 2);
    const auto before = Files();
    // Of the seven progress calls, 0 is the first of the distribution, 3 the first of the filter
    // pass and 6 the last one, at 66 percent. The caption in between is not counted.
    for (int at : {0, 3, 6}) {
        SCOPED_TRACE(at);
        // Without a new record progressCalls would go on from the previous case and miss the
        // chosen call.
        Log() = Calls{};
        Log().cancelAt = at;
        EXPECT_EQ(ovClassSieve(grid, Path("cancel.tab").c_str(), 4, 0, Progress, Text), 256);
        EXPECT_EQ(Files(), before);
    }
}

TEST_F(ClassSieve, GridsThatCannotBeFilteredGive5000AndNoFiles) {
    GridHeader *grid = Island(2, 2);
    const auto before = Files();
    EXPECT_EQ(ovClassSieve(nullptr, Path("x.tab").c_str(), 4, 0, Progress, Text), 5000);
    EXPECT_EQ(ovClassSieve(grid, nullptr, 4, 0, Progress, Text), 5000);
    // The output cannot be created in a folder that does not exist.
    EXPECT_EQ(ovClassSieve(grid, Path("none/x.tab").c_str(), 4, 0, Progress, Text), 5000);
    // The grid's file has gone.
    GridHeader copy = *grid;
    std::string missing = Path("missing.grc");
    copy.path = missing.data();
    EXPECT_EQ(ovClassSieve(&copy, Path("x.tab").c_str(), 4, 0, Progress, Text), 5000);
    EXPECT_EQ(Files(), before);
}

// Index 32768 is one above the largest signed 16-bit value, 32767. The grid itself is valid and
// can be written and opened; only the filter refuses it.
TEST_F(ClassSieve, ATwoByteGridWithIndicesBeyondSignedCellsIsRefused) {
    std::vector<std::string> labels(32768);
    for (size_t i = 0; i < labels.size(); ++i)
        labels[i] = std::to_string(i + 1);
    ClassGrid g = Filled(3, 3, 32768, labels);
    g.cells[1][1] = 1;
    GridHeader *grid = Source("wide", g);
    const auto before = Files();
    EXPECT_EQ(ovClassSieve(grid, Path("wide_out.tab").c_str(), 4, 0, Progress, Text), 5000);
    EXPECT_EQ(Files(), before);
}

TEST_F(ClassSieve, ApplyFilterOpensTheGridByNameAndNamesItsPasses) {
    ClassGrid g = Filled(5, 5, 2, {"A", "B"});
    g.cells[2][2] = 1;
    // The grid is written but not opened here, since ApplyFilter takes a file name and opens it
    // itself.
    ASSERT_TRUE(WriteClassGrid(Path("macro.tab"), g));
    FilterParameters params{4, 0.0};
    EXPECT_EQ(ApplyFilter(Path("nothing.grc").c_str(), Path("o.tab").c_str(), &params,
                          MacroProgress),
              258);
    ASSERT_EQ(ApplyFilter(Path("macro.grc").c_str(), Path("macro_out.tab").c_str(), &params,
                          MacroProgress),
              0);
    const std::vector<std::string> expected = {
        "Find Distribution of Classes:0",  "Find Distribution of Classes:50",
        "Find Distribution of Classes:100", "Filtering Best Server Grid:0",
        "Filtering Best Server Grid:33",    "Filtering Best Server Grid:66"};
    // The log was not cleared after the failed call above, so this also shows that a missing grid
    // causes no progress call.
    EXPECT_EQ(Log().events, expected);
    GridHeader *out = Open(Path("macro_out.grc"));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(Cells(out)[2][2], 2);
    // Without a progress function, and cancelled through one.
    EXPECT_EQ(ApplyFilter(Path("macro.grc").c_str(), Path("quiet.tab").c_str(), &params, nullptr),
              0);
    // Six calls have been counted by now, so cancelAt = 0 would not match without a new record.
    Log() = Calls{};
    Log().cancelAt = 0;
    EXPECT_EQ(ApplyFilter(Path("macro.grc").c_str(), Path("c.tab").c_str(), &params,
                          MacroProgress),
              256);
}

} // namespace
} // namespace sieve_test
