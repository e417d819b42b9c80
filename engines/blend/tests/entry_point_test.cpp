// ovComplexAggregation through the library: argument checks, input failures, cancelling,
// and what stays on disk afterwards.
#include "blend_test_support.h"

#include "ovwin/last_error.h"

namespace blend_test {
namespace {

using EntryPointTest = BlendTest;

// Every row spoils one field of a parameter set that otherwise runs, so a wrong code points to
// that single check. Limits are probed just outside the range, such as 3 and -1 for the technique
// or -2 and 6 for the coincident statistic.
TEST_F(EntryPointTest, ArgumentsOutOfRangeTouchNothing) {
    WritePointFile(Path("points.pts"), CornersAndPair());
    struct Case {
        const char *what;
        void (*change)(ComplexAggregationParams *);
    } cases[] = {
        {"technique 3", [](ComplexAggregationParams *p) { p->technique = 3; }},
        {"technique -1", [](ComplexAggregationParams *p) { p->technique = -1; }},
        {"negative coincident distance",
         [](ComplexAggregationParams *p) { p->coincidentDistance = -0.001; }},
        {"negative aggregation distance",
         [](ComplexAggregationParams *p) { p->aggregationDistance = -1; }},
        {"coincident statistic -2",
         [](ComplexAggregationParams *p) { p->coincidentStatistic = -2; }},
        {"coincident statistic 6", [](ComplexAggregationParams *p) { p->coincidentStatistic = 6; }},
        {"no input", [](ComplexAggregationParams *p) { p->pointFile = nullptr; }},
        {"no output", [](ComplexAggregationParams *p) { p->outputPath = nullptr; }},
    };
    for (const Case &c : cases) {
        // Fresh parameters for each row keep one row's bad field from hiding the next one's check.
        ComplexAggregationParams p = Params(1);
        // Asking for the tables as well means that a check made too late would show up as extra
        // files in the listing below.
        p.pointTable = 1;
        p.tableFlags = 3;
        c.change(&p);
        // Clearing the last error first proves that the value read afterwards was set by this call
        // and not left by the row before.
        win::SetLastError(0);
        EXPECT_EQ(ovComplexAggregation(p), 0x20000185u) << c.what;
        EXPECT_EQ(win::GetLastError(), 0x20000185u) << c.what;
        EXPECT_EQ(Files(), std::vector<std::string>{"points.pts"}) << c.what;
        EXPECT_EQ(TempFileCount(), 0u) << c.what;
    }
}

TEST_F(EntryPointTest, UnusableInputGivesItsCodeAndLeavesNothing) {
    ComplexAggregationParams p = Params(1);
    // A result of an earlier run is not this run's to delete when the input is missing.
    std::ofstream(Path("out.BAG")) << "earlier";
    EXPECT_EQ(ovComplexAggregation(p), 0x20000102u); // no such file
    EXPECT_EQ(ReadFile(Path("out.BAG")), "earlier");
    // The earlier result has to go, because the listings further down expect the input file alone.
    fs::remove(Path("out.BAG"));

    std::ofstream(input_, std::ios::binary) << "DOZE";
    EXPECT_EQ(ovComplexAggregation(p), 0x20000103u); // header cut short

    WritePointFile(input_, CornersAndPair());
    std::string bytes = ReadFile(input_);
    // Only the byte after the first four changes, so the file keeps its full length and the code
    // differs from the one for a short file.
    bytes[4] = '7';
    std::ofstream(input_, std::ios::binary | std::ios::trunc) << bytes;
    EXPECT_EQ(ovComplexAggregation(p), 0x20000104u);

    WritePointFile(input_, CornersAndPair());
    bytes = ReadFile(input_);
    // 748 bytes remain: the header is whole this time, and the reading fails later than in the
    // four-byte case above, yet with the same code.
    std::ofstream(input_, std::ios::binary | std::ios::trunc) << bytes.substr(0, 698 + 50);
    EXPECT_EQ(ovComplexAggregation(p), 0x20000103u); // points cut short

    // Extents no point set has: not a number, reversed, or too wide for any frame.
    for (double xmax : {std::nan(""), -1.0, 1e300}) {
        WritePointFile(input_, CornersAndPair());
        bytes = ReadFile(input_);
        // The two extents are adjacent eight-byte doubles, the minimum at byte 9 and the maximum
        // at byte 17; overwriting them in place leaves the points themselves intact.
        std::memcpy(bytes.data() + 17, &xmax, sizeof xmax);
        // With both ends moved the width is 2e300, which is still a finite double, so a test for
        // infinity or for reversed order alone would let it through.
        if (xmax == 1e300) {
            const double xmin = -1e300;
            std::memcpy(bytes.data() + 9, &xmin, sizeof xmin);
        }
        std::ofstream(input_, std::ios::binary | std::ios::trunc) << bytes;
        EXPECT_EQ(ovComplexAggregation(p), 0x20000103u) << xmax;
        EXPECT_EQ(Files(), std::vector<std::string>{"points.pts"});
    }

    // A well-formed file with a single point is refused with a code of its own, also left as the
    // last error.
    WritePointFile(input_, {{5, 5, 1}});
    EXPECT_EQ(ovComplexAggregation(p), 0x24399154u);
    EXPECT_EQ(win::GetLastError(), 0x24399154u);
    EXPECT_EQ(Files(), std::vector<std::string>{"points.pts"});
    EXPECT_EQ(TempFileCount(), 0u);
}

TEST_F(EntryPointTest, OutputsThatCannotBeMadeGiveTheirStagesCodes) {
    WritePointFile(Path("points.pts"), CornersAndPair());
    ComplexAggregationParams p = Params(1);
    // The parameters hold only a pointer into this string, so it must stay alive and unchanged
    // until the call returns. The folder "missing" is never created, which makes opening an output
    // there fail.
    output_ = Path("missing/out.BAG");
    p.outputPath = output_.c_str();
    EXPECT_EQ(ovComplexAggregation(p), 0x20386102u);

    // A folder in the way of the result: the folder is left alone, nothing else stays.
    p = Params(1);
    fs::create_directory(Path("out.BAG"));
    // This code shares its low half, 0x6102, with the one above; the upper half tells which output
    // failed.
    EXPECT_EQ(ovComplexAggregation(p), 0x206a6102u);
    EXPECT_EQ(win::GetLastError(), 0x206a6102u);
    EXPECT_TRUE(fs::is_directory(Path("out.BAG")));
    EXPECT_FALSE(fs::exists(Path("out.BSO")));
    EXPECT_EQ(TempFileCount(), 0u);
}

// A callback that returns 0 stops the run; Record below returns 1 to let it go on.
int32_t CancelAtOnce(int32_t) {
    return 0;
}

TEST_F(EntryPointTest, CancelAtTheFirstCallLeavesNoFileOfTheRun) {
    // All three techniques have to honour the cancel and clean up, each with the tables switched
    // on.
    for (int16_t technique :
         {kAggregationForwardStepping, kAggregationCluster, kAggregationSquareCell}) {
        WritePointFile(Path("points.pts"), CornersAndPair());
        ComplexAggregationParams p = Params(1);
        p.technique = technique;
        p.pointTable = 1;
        p.tableFlags = 3;
        p.progress = CancelAtOnce;
        EXPECT_EQ(ovComplexAggregation(p), 0x28000100u) << technique;
        EXPECT_EQ(win::GetLastError(), 0x28000100u);
        EXPECT_EQ(Files(), std::vector<std::string>{"points.pts"}) << technique;
        EXPECT_EQ(TempFileCount(), 0u) << technique;
    }
}

// Record is handed nothing but the value, so the list lives outside the test and must be cleared
// before a run.
std::vector<int32_t> g_progress;
int32_t Record(int32_t value) {
    g_progress.push_back(value);
    return 1;
}

TEST_F(EntryPointTest, SuccessLeavesTheResultAndTheTablesOnly) {
    WritePointFile(Path("points.pts"), CornersAndPair());
    ComplexAggregationParams p = Params(1);
    // The dialog's form: the output name with ".BSO".
    output_ = Path("agg.BSO");
    p.outputPath = output_.c_str();
    p.pointTable = 1;
    p.tableFlags = 3;
    g_progress.clear();
    p.progress = Record;
    // A nonzero start value shows that success resets the last error to 0 and does not merely
    // leave it alone.
    win::SetLastError(123);
    EXPECT_EQ(ovComplexAggregationStdCall(p), 0u);
    EXPECT_EQ(win::GetLastError(), 0u);
    const std::vector<std::string> expected = {
        "agg.BAG",          "agg.dat",          "agg.map",          "agg.tab",
        "aggAggRegion.dat", "aggAggRegion.map", "aggAggRegion.tab", "aggEllipse.dat",
        "aggEllipse.map",   "aggEllipse.tab",   "points.pts"};
    // The comparison depends on order: names are in byte order, where '.' comes before 'A', so
    // "agg.tab" precedes "aggAggRegion.dat". No "agg.BSO" is listed, although that was the name
    // passed in.
    EXPECT_EQ(Files(), expected);
    EXPECT_EQ(TempFileCount(), 0u);
    // Each value once, rising.
    ASSERT_FALSE(g_progress.empty());
    for (size_t i = 1; i < g_progress.size(); ++i)
        EXPECT_GT(g_progress[i], g_progress[i - 1]);
    // The pair taken: (2 - 0) * 100 / 6 + 0.5 gives 33.
    EXPECT_EQ(g_progress.back(), 33);
}

TEST_F(EntryPointTest, AnOutputWithoutExtensionIsUsedWhole) {
    WritePointFile(Path("points.pts"), CornersAndPair());
    ComplexAggregationParams p = Params(1);
    // With no extension to replace, ".BAG" is appended to the whole name.
    output_ = Path("result");
    p.outputPath = output_.c_str();
    ASSERT_EQ(ovComplexAggregation(p), 0u);
    EXPECT_TRUE(fs::exists(Path("result.BAG")));
}

} // namespace
} // namespace blend_test
