// The export ovblend: ovgate and the file, the checks and completions of the options and the
// option block they leave, damaged heads, and whole runs with stand-ins for the stages still
// to come, with and without ovdesk's catalogue.
#include "natural_neighbour_support.h"

#include "natural_neighbour_export.h"

#include "bvterra/bvterra.h"
#include "module_doubles.h"
#include "ovwin/last_error.h"
#include "ovwin/message_box.h"

#include <chrono>
#include <map>

namespace blend_test {
namespace {

using blend::nn::NaturalNeighbourArgs;

// Drives the natural-neighbour export with point files built in memory and judges each call by its
// return code, the last error, the bytes left in the input file and the stages reported. A fixture
// fills one argument struct; its strings are borrowed pointers, so the strings they point into
// must stay unchanged while they are in use. The progress callback appends to a static list and
// answers 0 at a chosen stage, and SetUp resets both because they outlive a test. The derived
// fixture first runs the real aggregation for its input and also checks the grid's metadata.
uint32_t CallLibrary(const NaturalNeighbourArgs &a) {
    return ovblend(a.aggregationFile, a.outputGrid, a.useRegion, a.maxTriangleSide, a.hullMargin,
                   a.cornerIncrement, a.writeHullTable, a.stopAfterHull, a.regionTable,
                   a.regionRowId, a.cellSize, a.solutionMethod, a.skewness, a.hermitianSmoothing,
                   a.slopeWeight, a.slopeExponent, a.noOvershoot, a.progress);
}

// Record receives nothing but the stage number, so the list it fills has to be reachable without a
// fixture object.
std::vector<int32_t> &Stages() {
    static std::vector<int32_t> stages;
    return stages;
}
// The default of -1 equals none of the stages the tests expect, so nothing is cancelled until a
// test sets a stage.
int32_t &CancelAt() {
    static int32_t stage = -1;
    return stage;
}
// The stage is stored before the answer is given, so a cancelled run still has the cancelling
// stage as its last entry. An answer of 0 cancels and 1 lets the run go on.
int32_t Record(int32_t stage) {
    Stages().push_back(stage);
    return stage == CancelAt() ? 0 : 1;
}

class NaturalNeighbourExport : public BlendTest {
protected:
    void SetUp() override {
        BlendTest::SetUp();
        bag_ = Path("pts.BAG");
        tab_ = Path("nn.tab");
        Stages().clear();
        CancelAt() = -1;
        // Only the pointer is kept. A test that renames the input or wants another path must set
        // this field again, and the new string must outlive the call.
        args_.aggregationFile = bag_.c_str();
        args_.outputGrid = tab_.c_str();
        args_.useRegion = 0;
        args_.maxTriangleSide = 0;
        args_.hullMargin = 5;
        args_.cornerIncrement = 10;
        args_.regionTable = "";
        args_.cellSize = 10;
        args_.solutionMethod = 1;
        args_.skewness = 1;
        args_.slopeWeight = 3;
        args_.slopeExponent = 3;
        args_.progress = Record;
    }
    // Two points announced and stored: the run stops right after the options are written.
    std::string TwoPoints() {
        // The expected values in the tests below put these default extents at 100 by 50: the cell
        // size limit is 50 and the diagonal is sqrt(100² + 50²), about 111.8.
        BagLayout s;
        s.points = {{10, 10, 1}, {90, 40, 9}};
        return BagBytes(s, nullptr);
    }

    std::string bag_, tab_;
    NaturalNeighbourArgs args_;
};

TEST_F(NaturalNeighbourExport, NeedsOvgateAndTheFile) {
    // The first half depends on ovgate being absent, so the gate is loaded only after the refusal
    // has been checked.
    ASSERT_EQ(win::GetModuleHandle("ovgate.dll"), nullptr);
    const std::string bytes = TwoPoints();
    WriteBytes(bag_, bytes);
    // Clearing the last error keeps a value left by an earlier call from satisfying the check two
    // lines down.
    win::SetLastError(0);
    EXPECT_EQ(CallLibrary(args_), 0x202701DFu);
    EXPECT_EQ(win::GetLastError(), 0x202701DFu);
    EXPECT_EQ(ReadFile(bag_), bytes);
    EXPECT_TRUE(Stages().empty());

    LoadedGate gate;
    ASSERT_NE(gate.Handle(), nullptr) << win::LastLoaderMessage();
    // With the gate now loaded, the missing file is the one remaining reason to refuse, and it has
    // a code of its own.
    fs::remove(bag_);
    EXPECT_EQ(CallLibrary(args_), 0x20270102u);
    EXPECT_EQ(win::GetLastError(), 0x20270102u);
    // A path longer than the run's copy is not opened under a shorter name.
    const std::string longName = Path(std::string(260, 'p'));
    args_.aggregationFile = longName.c_str();
    EXPECT_EQ(CallLibrary(args_), 0x20270102u);
    EXPECT_TRUE(Stages().empty());
}

TEST_F(NaturalNeighbourExport, ChecksTheOptionsInOrderAndTouchesNothingWhenRefused) {
    LoadedGate gate;
    ASSERT_NE(gate.Handle(), nullptr);
    // A run that fails later serves as proof that the options were accepted: refused options give
    // 0x20000183 for the cell size and 0x20000185 for the others.
    constexpr uint32_t kPassed = 0x207AD1DF; // the checks passed, the run found 2 points
    // Each change is a lambda without captures, applied to a fresh copy of the fixture's
    // arguments. The limits follow from the extents of 100 by 50: a cell may be 50 but not the
    // next double above it, and 20 diagonals are about 2236.07, so a margin of 2237 is just too
    // large.
    struct Case {
        const char *what;
        void (*change)(NaturalNeighbourArgs *);
        uint32_t expected;
    } cases[] = {
        {"cell size the smaller extent", [](NaturalNeighbourArgs *a) { a->cellSize = 50; },
         kPassed},
        {"cell size above it",
         [](NaturalNeighbourArgs *a) { a->cellSize = std::nextafter(50.0, 100.0); }, 0x20000183},
        {"cell size 0", [](NaturalNeighbourArgs *a) { a->cellSize = 0; }, 0x20000183},
        {"increment 1", [](NaturalNeighbourArgs *a) { a->cornerIncrement = 1; }, kPassed},
        {"increment 30", [](NaturalNeighbourArgs *a) { a->cornerIncrement = 30; }, kPassed},
        {"increment 0.9", [](NaturalNeighbourArgs *a) { a->cornerIncrement = 0.9; }, 0x20000185},
        {"increment 30.1", [](NaturalNeighbourArgs *a) { a->cornerIncrement = 30.1; }, 0x20000185},
        {"increment 0.9 with a region",
         [](NaturalNeighbourArgs *a) {
             // The range 1 to 30 for the increment holds only for a run without a region. The same
             // 0.9 is refused in the case above, where useRegion is 0.
             a->cornerIncrement = 0.9;
             a->useRegion = 1;
         },
         kPassed},
        {"increment 30.1 with a region",
         [](NaturalNeighbourArgs *a) {
             a->cornerIncrement = 30.1;
             a->useRegion = 1;
         },
         kPassed},
        {"margin 0", [](NaturalNeighbourArgs *a) { a->hullMargin = 0; }, 0x20000185},
        {"margin above 20 diagonals", [](NaturalNeighbourArgs *a) { a->hullMargin = 2237; },
         0x20000185},
        {"slope weight 10 with method 2",
         [](NaturalNeighbourArgs *a) {
             // The weight is checked only for method 2; a later case passes the same 10 with
             // method 1.
             a->solutionMethod = 2;
             a->slopeWeight = 10;
         },
         0x20000185},
        {"slope exponent 10 with method 2",
         [](NaturalNeighbourArgs *a) {
             a->solutionMethod = 2;
             // The weight is moved away from the 10 that the previous case refuses, so that the
             // exponent is the value under test.
             a->slopeWeight = 1;
             a->slopeExponent = 10;
         },
         0x20000185},
        {"slope weight 10 with method 1", [](NaturalNeighbourArgs *a) { a->slopeWeight = 10; },
         kPassed},
        {"skewness 5000 with method 0",
         [](NaturalNeighbourArgs *a) {
             // Method 0 does not use the skewness, and the next test reads it back as 0, so even
             // 5000 is accepted. Under method 1 the same value is refused.
             a->solutionMethod = 0;
             a->skewness = 5000;
         },
         kPassed},
        {"skewness 5000 with method 1", [](NaturalNeighbourArgs *a) { a->skewness = 5000; },
         0x20000185},
        {"method 3", [](NaturalNeighbourArgs *a) { a->solutionMethod = 3; }, 0x20000185},
        {"method -1", [](NaturalNeighbourArgs *a) { a->solutionMethod = -1; }, 0x20000185},
        {"no region table", [](NaturalNeighbourArgs *a) { a->regionTable = nullptr; }, 0x20000185},
        {"no output grid", [](NaturalNeighbourArgs *a) { a->outputGrid = nullptr; }, 0x20000185},
    };
    const std::string bytes = TwoPoints();
    for (const Case &c : cases) {
        // An accepted call rewrites part of the head, so every case starts from the original
        // bytes.
        WriteBytes(bag_, bytes);
        NaturalNeighbourArgs a = args_;
        c.change(&a);
        EXPECT_EQ(CallLibrary(a), c.expected) << c.what;
        EXPECT_EQ(win::GetLastError(), c.expected) << c.what;
        const std::string after = ReadFile(bag_);
        if (c.expected == kPassed) {
            // The option block takes the 82 bytes from 296 up to 378. Accepted options may change
            // those and nothing before or after them.
            EXPECT_EQ(after.substr(0, 296), bytes.substr(0, 296)) << c.what;
            EXPECT_EQ(At<double>(after, 312), a.cellSize) << c.what;
            EXPECT_EQ(after.substr(378), bytes.substr(378)) << c.what;
        } else {
            // A refusal must leave the whole file as it was, the option block included.
            EXPECT_EQ(after, bytes) << c.what;
        }
    }
}

TEST_F(NaturalNeighbourExport, CompletedOptionsReachTheHeadEvenWhenTheRunFails) {
    LoadedGate gate;
    ASSERT_NE(gate.Handle(), nullptr);
    WriteBytes(bag_, TwoPoints());
    // The region table is never created here. That does not matter, because the run ends at stage
    // 1 on finding two points.
    args_.useRegion = 1;
    args_.regionTable = "/maps/parish.tab";
    args_.regionRowId = 12;
    // A longest side of 0 asks for one to be worked out; the head must then hold the diagonal of
    // the extents instead of 0.
    args_.maxTriangleSide = 0;
    args_.solutionMethod = 0;
    args_.skewness = 5000;
    args_.hermitianSmoothing = 1;
    args_.noOvershoot = 1;
    args_.writeHullTable = 1;
    args_.stopAfterHull = 1;
    EXPECT_EQ(CallLibrary(args_), 0x207AD1DFu);
    EXPECT_EQ(Stages(), std::vector<int32_t>{1});
    const std::string b = ReadFile(bag_); // kept
    // From here the reads cover the option block without a gap, from offset 296 to the end of the
    // last 16-bit field at 378. The first value is the completed triangle side, sqrt(12500), about
    // 111.8.
    EXPECT_EQ(At<double>(b, 296), std::sqrt(100.0 * 100 + 50 * 50));
    EXPECT_EQ(At<double>(b, 304), 0.0);
    EXPECT_EQ(At<double>(b, 312), 10.0);
    EXPECT_EQ(At<double>(b, 320), 10.0);
    // Method 0 resets what it does not use. Skewness 5000 is stored as 0 at 332, the slope options
    // given as 3 and 3 are stored as 2 and 2 at 340 and 348, and the two flags at 330 and 356 read
    // 0 although both were passed as 1.
    EXPECT_EQ(At<int16_t>(b, 328), 0);
    EXPECT_EQ(At<int16_t>(b, 330), 0);
    EXPECT_EQ(At<double>(b, 332), 0.0);
    EXPECT_EQ(At<double>(b, 340), 2.0);
    EXPECT_EQ(At<double>(b, 348), 2.0);
    EXPECT_EQ(At<int16_t>(b, 356), 0);
    EXPECT_EQ(At<int16_t>(b, 358), 0);
    EXPECT_EQ(At<double>(b, 360), -1.0);
    EXPECT_EQ(At<int16_t>(b, 368), 0);
    EXPECT_EQ(At<int16_t>(b, 370), 0);
    EXPECT_EQ(At<int16_t>(b, 372), 1);
    EXPECT_EQ(At<int16_t>(b, 374), 1);
    EXPECT_EQ(At<int16_t>(b, 376), 0);
    EXPECT_EQ(TempFileCount(), 0u);

    // Method 2 keeps its slope options and the overshoot flag.
    WriteBytes(bag_, TwoPoints());
    // The smoothing and overshoot flags are still 1 from the first half, so the two flags read
    // back below show that method 2 keeps what method 0 cleared.
    args_.solutionMethod = 2;
    args_.skewness = 0.5;
    args_.slopeWeight = 0;
    // An exponent of 9.5 is accepted, while the option checks above refuse 10.
    args_.slopeExponent = 9.5;
    EXPECT_EQ(CallLibrary(args_), 0x207AD1DFu);
    const std::string m = ReadFile(bag_);
    EXPECT_EQ(At<int16_t>(m, 328), 2);
    EXPECT_EQ(At<int16_t>(m, 330), 1);
    // Skewness, exponent and weight have three different values here, which shows that the
    // exponent is stored at 340, before the weight at 348.
    EXPECT_EQ(At<double>(m, 332), 0.5);
    EXPECT_EQ(At<double>(m, 340), 9.5);
    EXPECT_EQ(At<double>(m, 348), 0.0);
    EXPECT_EQ(At<int16_t>(m, 356), 1);
}

TEST_F(NaturalNeighbourExport, DamagedHeadsAreRefusedBeforeTheirCountsAreUsed) {
    LoadedGate gate;
    ASSERT_NE(gate.Handle(), nullptr);
    BagLayout good;
    good.points = Lattice(good, 5, 4);
    // The damage is done in one of two ways: a changed layout field, which BagBytes then writes
    // into an otherwise whole file, or bytes cut from the end of a sound one. The reversed frame
    // sets its two y limits equal, which leaves it no height.
    struct Case {
        const char *what;
        void (*damage)(BagLayout *);
        size_t cut; // bytes removed from the end
    } cases[] = {
        {"one record short", [](BagLayout *) {}, 4},
        {"more points announced than stored", [](BagLayout *s) { s->announced = 1 << 30; }, 0},
        {"frame not a number", [](BagLayout *s) { s->frameX1 = std::nan(""); }, 0},
        {"frame reversed", [](BagLayout *s) { s->frameY1 = s->frameY0; }, 0},
        {"scale 0", [](BagLayout *s) { s->scale = 0; }, 0},
        {"bucket cell 0", [](BagLayout *s) { s->step = 0; }, 0},
        {"bucket cell negative", [](BagLayout *s) { s->step = -10; }, 0},
        {"too many buckets", [](BagLayout *s) { s->step = 0.1; }, 0},
    };
    for (const Case &c : cases) {
        // Every case damages its own copy, so the sound layout is still intact for the complete
        // run at the end.
        BagLayout s = good;
        c.damage(&s);
        const std::string bytes = BagBytes(s);
        WriteBytes(bag_, bytes.substr(0, bytes.size() - c.cut));
        // All these damages share one code. The input must survive and no temporary file may
        // remain, since the caller still owns an unprocessed file.
        EXPECT_EQ(CallLibrary(args_), 0x207AB1DFu) << c.what;
        EXPECT_TRUE(fs::exists(bag_)) << c.what;
        EXPECT_EQ(TempFileCount(), 0u) << c.what;
    }
    // Intact, the library runs to the grid: the stages, the interpolation's percentages before
    // every point, then the output.
    WriteBytes(bag_, BagBytes(good));
    Stages().clear();
    // The catalogue of an earlier test may stay loaded in the process.
    const bool catalogue = win::GetModuleHandle("ovdesk.dll") != nullptr;
    // A result of 256 means that the grid was written but could not be labelled without the
    // catalogue.
    EXPECT_EQ(CallLibrary(args_), catalogue ? 0u : 256u);
    const std::vector<int32_t> &stages = Stages();
    // This is an assertion because the checks below index the list directly. Ten opening entries,
    // the first progress value and more than one further report for each of the 20 points are
    // expected.
    ASSERT_GT(stages.size(), 11u + 20u);
    EXPECT_EQ(std::vector<int32_t>(stages.begin(), stages.begin() + 10),
              (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 8, 9}));
    EXPECT_EQ(stages[10], 9);
    // The interpolation's percentages start again at 9 and may repeat, but must not fall. The
    // closing 99 is left out and checked by itself.
    EXPECT_TRUE(std::is_sorted(stages.begin() + 10, stages.end() - 1));
    EXPECT_LE(stages[stages.size() - 2], 99);
    EXPECT_EQ(stages.back(), 99);
    // The input is removed only after complete success, so it stays when the labels could not be
    // written.
    EXPECT_EQ(fs::exists(bag_), !catalogue);
    EXPECT_TRUE(fs::exists(Path("nn.grd")));
    EXPECT_EQ(TempFileCount(), 0u);
}

// Files a fuzzer made of sound ones: each reaches the engine's own code (or its grid) in a
// moment, with nothing read or written out of bounds and no value cast that does not fit.
TEST_F(NaturalNeighbourExport, DamagedPointsAndExtentsGiveTheEnginesCodes) {
    LoadedGate gate;
    ASSERT_NE(gate.Handle(), nullptr);
    const bool catalogue = win::GetModuleHandle("ovdesk.dll") != nullptr;
    struct Case {
        const char *what;
        BagLayout layout;
        double hullMargin;
        uint32_t result;
    };
    std::vector<Case> cases;
    // Twelve points, five of them on others.
    BagLayout coincident;
    // Only seven places are distinct: (30, 20) occurs three times, (10, 10) three times and (70,
    // 30) twice. The copies carry different values, 6, 8 and 9 at (30, 20), so one place has to
    // cope with several heights.
    coincident.points = {{10, 10, 1}, {90, 10, 2}, {50, 45, 3}, {10, 40, 4}, {90, 40, 5},
                         {30, 20, 6}, {70, 30, 7}, {30, 20, 8}, {30, 20, 9}, {70, 30, 2},
                         {10, 10, 3}, {10, 10, 4}};
    cases.push_back({"coincident points", coincident, 5, catalogue ? 0u : 256u});
    // A head whose extents are finite but whose diagonal is not: xmin and ymin -2.87e157.
    BagLayout huge;
    huge.points = Lattice(huge, 4, 3);
    // The corner is moved after Lattice has placed the points, so only the head is extreme. Each
    // side squared is about 8.2e314, above the largest double of about 1.8e308, so the sum of
    // squares is infinite.
    huge.xmin = huge.ymin = -2.87e157;
    cases.push_back({"extents 2.87e157 across", huge, 1e156, 0x207AB1DFu});
    // Extents that pass, with a hull margin of twenty diagonals: the frame's area is beyond
    // the doubles, so no buckets can be laid over it.
    BagLayout wide;
    wide.points = Lattice(wide, 4, 3);
    // Here the diagonal is still finite: 2e306 under the root gives about 1.41e153. Twenty of
    // those are 2.8e154, so the margin of 2e154 passes its check. The margin squared is already
    // 4e308, more than a double can hold.
    wide.xmin = wide.ymin = -1e153;
    cases.push_back({"a frame 1e155 across", wide, 2e154, 0x207C61DFu});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        args_.hullMargin = c.hullMargin;
        WriteBytes(bag_, BagBytes(c.layout));
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(CallLibrary(args_), c.result);
        // The time limit catches a bad extent that turns into an enormous loop. It is measured
        // after the call has returned.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        EXPECT_EQ(TempFileCount(), 0u);
    }
}

// The metadata entries of a .tab in their order: key -> value pairs.
std::vector<std::pair<std::string, std::string>> Metadata(const std::string &tab) {
    // A vector of pairs keeps the order of the file and any repeated key, which a map would lose;
    // the label test compares the last 15 entries by position.
    std::vector<std::pair<std::string, std::string>> entries;
    std::istringstream in(ReadFile(tab));
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        if (line.find("begin_metadata") != std::string::npos) {
            inside = true;
            continue;
        }
        if (line.find("end_metadata") != std::string::npos)
            break;
        // The search finds the key's closing quote together with the equals sign and the value's
        // opening quote, five characters in all. For "K" = "v" eq is 2, the key is the one
        // character before it, and the value starts at 7 and ends before the last quote at 8. An
        // empty value gives length 0.
        const size_t eq = line.find("\" = \"");
        if (!inside || eq == std::string::npos)
            continue;
        const size_t open = line.find('"');
        entries.push_back(
            {line.substr(open + 1, eq - open - 1), line.substr(eq + 5, line.rfind('"') - eq - 5)});
    }
    return entries;
}

class NaturalNeighbourRuns : public NaturalNeighbourExport {
protected:
    void SetUp() override {
        NaturalNeighbourExport::SetUp();
        ASSERT_NE(gate_.Handle(), nullptr);
        // The user name ends up in the grid's metadata, so it is fixed here to make that entry
        // predictable. The environment belongs to the whole process, hence the unset in TearDown.
        setenv("USERNAME", "surveyor", 1);
        args_.aggregationFile = bag_.c_str();
    }
    void TearDown() override {
        unsetenv("USERNAME");
        NaturalNeighbourExport::TearDown();
    }
    // The aggregation's own ".BAG" of a 6 x 6 lattice over 0..100.
    void Aggregate() {
        // Writes a new input on every call, which the tests need because a successful run deletes
        // it. The 36 points span 100 by 100, so the diagonal is 141.421, the figure expected in
        // the metadata.
        std::vector<Pt> points;
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < 6; ++j)
                points.push_back({20.0 * i, 20.0 * j, float(i * 3 + j)});
        WritePointFile(Path("points.pts"), points);
        ComplexAggregationParams p = Params(1);
        p.outputPath = bag_.c_str();
        // A failed assertion leaves only this helper; the calling test carries on.
        ASSERT_EQ(ovComplexAggregation(p), 0u);
        ASSERT_TRUE(fs::exists(bag_));
    }
    // Passes the struct straight to the engine function instead of going through the exported
    // argument list. This member hides blend::nn::Run(), the access to the run's shared state, so
    // the tests write that one with its namespace.
    uint32_t Run() { return blend::nn::NaturalNeighbourExport(args_); }

    LoadedGate gate_;
    StandInStages stand_ins_;
};

TEST_F(NaturalNeighbourRuns, LabelTheGridOnlyWhenTheCatalogueIsThere) {
    // The catalogue's English texts, read before the double takes the catalogue's name.
    std::map<int, std::string> texts;
    // The two ranges take in every text number used in the table of expected entries further down.
    for (int id = 1; id <= 60; ++id)
        texts[id] = ovApiGetString(id);
    for (int id = 1900; id <= 1925; ++id)
        texts[id] = ovApiGetString(id);

    // Without ovdesk the grid is written and left unlabelled, and the input stays.
    ASSERT_EQ(win::GetModuleHandle("ovdesk.dll"), nullptr);
    std::vector<std::string> boxes;
    // The hook holds a reference to boxes, so the previous hook must be put back before the test
    // ends.
    win::MessageBoxHook previous = win::SetMessageBoxHook(
        [&](void *, const std::string &text, const std::string &caption, unsigned type) {
            boxes.push_back(text + "|" + caption + "|" + std::to_string(type));
            return win::IDOK;
        });
    Aggregate();
    EXPECT_EQ(Run(), 256u);
    EXPECT_EQ(win::GetLastError(), 256u);
    // Comparing the whole list also proves that the message appears exactly once.
    EXPECT_EQ(boxes,
              std::vector<std::string>{"ovdesk.dll is out of date.|Ovrelle|" +
                                       std::to_string(win::MB_OK | win::MB_ICONINFORMATION)});
    EXPECT_TRUE(fs::exists(Path("nn.grd")));
    EXPECT_TRUE(fs::exists(bag_));
    for (const auto &[key, value] : Metadata(tab_))
        EXPECT_NE(key, "\\Ov\\Creation Method") << value;
    EXPECT_EQ(Stages(), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 8, 9, 99}));
    EXPECT_EQ(TempFileCount(), 0u);
    win::SetMessageBoxHook(previous);

    // With the catalogue the grid carries the run's 15 entries after the grid library's own.
    ModuleDouble desk("ovdesk.dll");
    for (const auto &[id, text] : texts)
        desk.SetText("ovStringTranslate", id, text);
    // The files of the first run are removed so that those found afterwards can only come from the
    // second.
    fs::remove(tab_);
    fs::remove(Path("nn.grd"));
    Stages().clear();
    Aggregate();
    ASSERT_EQ(Run(), 0u);
    EXPECT_FALSE(fs::exists(bag_));
    EXPECT_TRUE(fs::exists(Path("nn.grd")));
    EXPECT_EQ(TempFileCount(), 0u);
    EXPECT_EQ(Stages(), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 8, 9, 99}));

    const auto entries = Metadata(tab_);
    // Without this assertion, stepping back 15 entries from the end could pass the beginning of
    // the list.
    ASSERT_GE(entries.size(), 15u);
    const std::vector<std::pair<std::string, std::string>> ours(entries.end() - 15, entries.end());
    // Each pair is the text number of the key and the value itself. The order counts. The 141.421
    // is the longest triangle side worked out from the given 0, and the 5 and the following 10 are
    // the hull margin and corner increment from the fixture.
    const std::vector<std::pair<int, std::string>> expected = {
        {1, texts[1901]},  {4, "/data/spots.tab"},
        {7, "Height"},     {1902, texts[1905]},
        {1903, "1"},       {1904, texts[1909]},
        {8, "10"},         {23, "141.421"},
        {24, "5"},         {1915, "10"},
        {26, texts[38]},   {1916, "1"},
        {1920, texts[41]}, {2, ""},
        {3, "surveyor"},
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(ours[i].first, texts[expected[i].first]) << i;
        // The value under text 2 is not compared here; only its length of 24 characters is checked
        // below, at index 13.
        if (expected[i].first != 2) {
            EXPECT_EQ(ours[i].second, expected[i].second) << i;
        }
    }
    EXPECT_EQ(texts[1901], "Natural Neighbour Interpolator (3.0)");
    EXPECT_EQ(ours[13].second.size(), 24u);
    // The creation method may appear only among the run's own entries, not in those that come
    // before them.
    for (const auto &[key, value] : std::vector(entries.begin(), entries.end() - 15))
        EXPECT_EQ(key.find("\\Ov\\Creation Method"), std::string::npos) << key;

    // Stopping after the hull: no grid, the labels are offered all the same, the input goes.
    fs::remove(tab_);
    fs::remove(Path("nn.grd"));
    Stages().clear();
    Aggregate();
    args_.stopAfterHull = 1;
    EXPECT_EQ(Run(), 0u);
    EXPECT_EQ(Stages(), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_FALSE(fs::exists(Path("nn.grd")));
    EXPECT_FALSE(fs::exists(bag_));
    EXPECT_EQ(TempFileCount(), 0u);
}

TEST_F(NaturalNeighbourRuns, CancellingAtAnyStageLeavesNothingOpenOrBehind) {
    // The list runs from the first report to the last. Even at 99, when the nodes are done,
    // cancelling must leave no grid, and the input must remain for another attempt.
    for (int32_t stage : {1, 3, 4, 5, 8, 9, 99}) {
        Stages().clear();
        CancelAt() = stage;
        Aggregate();
        EXPECT_EQ(Run(), 0x28000100u) << stage;
        EXPECT_EQ(Stages().back(), stage);
        EXPECT_TRUE(fs::exists(bag_)) << stage;
        EXPECT_FALSE(fs::exists(Path("nn.grd"))) << stage;
        EXPECT_EQ(TempFileCount(), 0u) << stage;
        // The run's state is reached through a function and outlives the call, so a cancelled run
        // has to release its input and points itself.
        EXPECT_EQ(blend::nn::Run().input, nullptr);
        EXPECT_TRUE(blend::nn::Run().store.xy.empty());
    }
    // A name without an extension: the base name gets the ".", the file keeps its name.
    Aggregate();
    const std::string bare = Path("ptsbag");
    fs::rename(bag_, bare);
    args_.aggregationFile = bare.c_str();
    Stages().clear();
    // Stopping at stage 4 is late enough for the base name to be set, and it can still be read
    // after the run has ended.
    CancelAt() = 4;
    EXPECT_EQ(Run(), 0x28000100u);
    EXPECT_EQ(Stages(), (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(blend::nn::Run().baseName, bare + ".");
    EXPECT_EQ(TempFileCount(), 0u);
    // The original name is restored, and the argument with it, before bare goes out of use.
    fs::rename(bare, bag_);
    args_.aggregationFile = bag_.c_str();
    CancelAt() = -1;

    // Without a callback nothing is reported and nothing can cancel.
    args_.progress = nullptr;
    Stages().clear();
    Aggregate();
    int boxes = 0;
    win::MessageBoxHook previous =
        win::SetMessageBoxHook([&](void *, const std::string &, const std::string &, unsigned) {
            ++boxes;
            return win::IDOK;
        });
    // The catalogue of an earlier test may stay loaded in the process.
    const bool catalogue = win::GetModuleHandle("ovdesk.dll") != nullptr;
    EXPECT_EQ(Run(), catalogue ? 0u : 256u);
    win::SetMessageBoxHook(previous);
    // The message box belongs to the missing catalogue and not to progress, so it appears even
    // without a callback.
    EXPECT_EQ(boxes, catalogue ? 0 : 1);
    EXPECT_TRUE(Stages().empty());
    EXPECT_TRUE(fs::exists(Path("nn.grd")));
}

} // namespace
} // namespace blend_test
