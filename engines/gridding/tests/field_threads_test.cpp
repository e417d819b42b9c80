// Every job works its rows on several threads: the grid file and the progress values are
// those of one thread, whatever their number.
#include "field_test_support.h"

#include "ovwin/row_pool.h"

#include <fstream>
#include <functional>
#include <iterator>
#include <random>

namespace field_test {
namespace {

using Threads = FieldTest;

// Held at file scope because the jobs take a plain function pointer, which cannot carry a capture.
// The test clears it before each run.
std::vector<int32_t> g_progress;
// The 1 lets the job go on, so every run reports through to its end.
int32_t Record(int32_t percent) {
    g_progress.push_back(percent);
    return 1;
}

// Binary mode keeps line-end bytes untouched, so the comparison is byte for byte. A missing file
// comes back as an empty string, which the size check in the test catches.
std::string ReadFileBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The generator is seeded by the caller, so a repeated seed repeats the points; x and y lie in 0
// ... side, z in 1 ... 50.
std::vector<Point> Scattered(double side, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> at(0, side);
    std::uniform_real_distribution<float> z(1, 50);
    std::vector<Point> points;
    // Elements in braces are evaluated left to right, so the draws come in the order x, y, z for
    // each point.
    for (int i = 0; i < 300; ++i)
        points.push_back({at(random), at(random), z(random)});
    return points;
}

TEST_F(Threads, EveryJobWritesTheSameGridAndReportsTheSameProgressOnAnyNumberOfThreads) {
    using Job = std::function<ApiErrorCode(const std::string &, const std::string &)>;
    // earth picks which of the two point files the job reads.
    struct Case {
        const char *name;
        bool earth;
        Job run;
    };
    const Case cases[] = {
        {"inverse distance, four sectors", false,
         [](const std::string &in, const std::string &out) {
             return ovInvDistWeighting(in.c_str(), out.c_str(), 1, 25, 2, 12, 10, 2, 2, 6, 4,
                                       Record);
         }},
        {"rectangular", false,
         [](const std::string &in, const std::string &out) {
             return ovRectangularInterpolation(in.c_str(), out.c_str(), 1, 20, Record);
         }},
        {"Huff model on the earth", true,
         [](const std::string &in, const std::string &out) {
             return ovHuffModel(in.c_str(), out.c_str(), 0.02, 40000, 2, 30000, 1, 1, 3, Record);
         }},
        {"location profiler", false,
         [](const std::string &in, const std::string &out) {
             return ovLocationProfiler(in.c_str(), out.c_str(), 1, 30, 30, 1, 5, 2, 1, 0.99999,
                                       0.01, -200000, 0.01, 0.01, 99, Record);
         }},
        {"location profiler sum", false,
         [](const std::string &in, const std::string &out) {
             return ovLocationProfilerSum(in.c_str(), out.c_str(), 1, 30, 30, 1, 5, 2, 2, 0.99999,
                                          0.01, -200000, 0.01, 0.01, 99, Record);
         }},
        {"kernel smoothing", false,
         [](const std::string &in, const std::string &out) {
             return ovKernelSmoothing(in.c_str(), out.c_str(), 1, 15, 1, 1, 8, 0, 0, Record);
         }},
    };
    PointFileFields plain, earth;
    earth.coordSys = kLongLatCoordSys;
    WritePointFile(Path("plain.bin"), Scattered(150, 5), plain);
    // The earth points fill a square of 2 degrees, the plain ones a square of 150 m.
    WritePointFile(Path("earth.bin"), Scattered(2, 6), earth);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string first;
        std::vector<int32_t> firstProgress;
        // One thread must come first: its file and progress are what the later runs are compared
        // with.
        for (unsigned threads : {1u, 2u, 8u}) {
            SCOPED_TRACE(threads);
            g_progress.clear();
            win::OverrideRowThreads(threads);
            const ApiErrorCode rc =
                c.run(Path(c.earth ? "earth.bin" : "plain.bin"), Path("out.tab"));
            // The override goes back to 0 before the first ASSERT, which leaves the test on
            // failure; set back later, the forced number could stay on for other tests.
            win::OverrideRowThreads(0);
            ASSERT_EQ(rc, 0u);
            const std::string bytes = ReadFileBytes(Path("out.grd"));
            // At least 1024 + 20000 = 21024 bytes, so two empty or tiny files cannot pass as
            // equal.
            ASSERT_GT(bytes.size(), 1024u + 100 * 100 * 2);
            if (threads == 1) {
                first = bytes;
                firstProgress = g_progress;
                EXPECT_EQ(g_progress.back(), 100);
            } else {
                // Comparing inside EXPECT_TRUE keeps a failure from printing two whole binary
                // files.
                EXPECT_TRUE(bytes == first);
                if (threads == 8) {
                    EXPECT_EQ(g_progress, firstProgress);
                }
            }
            // Without the removal, a run that wrote nothing would be compared with the file of the
            // run before and pass.
            fs::remove(Path("out.grd"));
            fs::remove(Path("out.tab"));
        }
    }
}

} // namespace
} // namespace field_test
