// The levels are traced on several threads: the polyline and the band tables, the result
// code and every progress value are those of one thread, also for levels whose stores must
// grow and for a cancel while tracing.
#include "isoline_test_support.h"

#include <cstdlib>

namespace isoline_test {
namespace {

using ContourThreadsTest = ContourTest;

// Hills and a null patch; with the ripple the middle levels cross most cells, so that their
// stores grow.
GridSpec Hills(bool ripple, int bytesPerCell = 2) {
    GridSpec g;
    g.bytesPerCell = bytesPerCell;
    g.ncols = ripple ? 220 : 90;
    g.nrows = ripple ? 180 : 70;
    g.zmin = 0;
    g.zmax = 100;
    g.z = [ripple](int r, int c) {
        // Both comparisons are strict, so the patch covers rows 21 to 29 and columns 51 to 69,
        // which lies inside the smaller 90 x 70 grid too.
        if (r > 20 && r < 30 && c > 50 && c < 70)
            return std::nan("");
        const double hills = 50 + 30 * std::sin(c / 13.0) * std::cos(r / 17.0);
        // The remainder runs from 0 to 4, so the ripple steps between -3 and 3: at row 0, column 1
        // it is (13 % 5 - 2) * 1.5 = 1.5. Neighbouring cells jump up and down, which makes nearby
        // levels cross them again and again.
        const double wave = ripple ? ((r * 7 + c * 13) % 5 - 2) * 1.5 : 0.0;
        return std::clamp(hills + wave, 0.0, 100.0);
    };
    return g;
}

struct Outcome {
    ApiErrorCode code = 0;
    std::vector<int32_t> progress;
    std::string files;
    bool operator==(const Outcome &) const = default;
};

TEST_F(ContourThreadsTest, AnyNumberOfThreadsWritesTheOneThreadTablesCodeAndProgress) {
    WriteGrid(Path("rippled.grd"), Hills(true));
    WriteGrid(Path("hills.grd"), Hills(false));
    WriteGrid(Path("wide.grd"), Hills(true, 4));
    GridHeader rippled = Grid("rippled.grd"), hills = Grid("hills.grd"), wide = Grid("wide.grd");
    std::vector<ContourLevel> levels;
    // The values climb from 12 to 83.5, enough to span the heights, which stay between 17 and 83
    // even with the ripple.
    for (int i = 0; i < 14; ++i)
        levels.push_back(Level(12 + 5.5 * i, 1 + i % 3, 2, 0x10101 * i, 2, 0x20202 * i, 0));
    // This value lies below all heights and comes last, so the list is not in ascending order.
    levels.push_back(Level(0, 0, 0));
    const int32_t count = static_cast<int32_t>(levels.size());
    struct Case {
        const char *what;
        bool regions;
        int cancelAt;
        bool wideCodes = false;
    };
    const Case cases[] = {
        {"polylines", false, -1},
        {"polylines of 4-byte codes", false, -1, true},
        {"bands", true, -1},
        {"polylines cancelled at the sixth level", false, 5},
        {"bands cancelled at the fourth level", true, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto run = [&](const char *threads) {
            const char *names[] = {"out.tab", "out.dat", "out.map", "out.id"};
            // A missing file reads back as an empty string, so the old outputs must go first or a
            // cancelled run would pick up the tables of the run before.
            for (const char *name : names)
                fs::remove(Path(name));
            if (threads)
                setenv("OVRELLE_THREADS", threads, 1);
            else
                unsetenv("OVRELLE_THREADS");
            // The log is one static object for the whole process; without the reset the call count
            // would go on from the previous run and the cancel would miss its call.
            Progress() = ProgressLog{};
            Progress().cancelAt = c.cancelAt;
            Outcome o;
            o.code = c.regions
                         ? ovRegionContour(&hills, Path("out.tab").c_str(), count, levels.data(), 0,
                                           RecordProgress)
                         : ovPlineContour(c.wideCodes ? &wide : &rippled, Path("out.tab").c_str(),
                                          count, levels.data(), RecordProgress);
            unsetenv("OVRELLE_THREADS");
            o.progress = Progress().values;
            // The name goes in front of each file's bytes, so that content landing in the wrong
            // file also makes the outcomes differ.
            for (const char *name : names)
                o.files += std::string(name) + ":" + ReadBytes(Path(name));
            EXPECT_TRUE(TempFiles().empty());
            return o;
        };
        const Outcome one = run("1");
        EXPECT_EQ(one.code, c.cancelAt < 0 ? 0u : 0x28000100u);
        EXPECT_FALSE(one.progress.empty());
        // The table is read here, while the files of the one-thread run are still on disk; the
        // runs below remove them.
        if (c.cancelAt < 0) {
            EXPECT_GT(ReadTable(Path("out.tab")).rows.size(), 14u);
        }
        // The null entry stands for an unset variable. It needs the cast because a bare nullptr
        // beside string literals leaves the list without a common element type.
        for (const char *threads : {"2", "3", static_cast<const char *>(nullptr)}) {
            SCOPED_TRACE(threads ? threads : "unset");
            EXPECT_TRUE(run(threads) == one);
        }
    }
}

} // namespace
} // namespace isoline_test
