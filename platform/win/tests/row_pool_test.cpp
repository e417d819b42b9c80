/*
 * Tests of the row runner: many rows are computed on one or more threads, then handed to a commit
 * callback that must see them in order on the calling thread. The cases run with one thread and
 * with several, because both must give the same results. The last test covers how the thread count
 * is chosen, and works on process-wide state (an environment variable and an override), so its
 * steps depend on their order.
 */
#include "ovwin/row_pool.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Each row's value depends on the row alone; the commits see them in order on the caller.
TEST(RowPoolTest, CommitsEveryRowInOrderOnTheCallingThreadForAnyThreadCount) {
    for (unsigned threads : {1u, 2u, 8u}) {
        SCOPED_TRACE(threads);
        const uint32_t count = 1000;
        std::vector<uint64_t> slot(win::RowSlots(threads));
        std::vector<uint64_t> seen;
        const std::thread::id caller = std::this_thread::get_id();
        bool allOnCaller = true;
        bool ok = win::RunRows(
            count, threads,
            [&](uint32_t row, unsigned s, unsigned worker) {
                // Checked inside the compute callback, so a worker number can serve as an index
                // into per-thread storage.
                EXPECT_LT(worker, threads);
                uint64_t v = row;
                for (int k = 0; k < 200; ++k)
                    v = v * 6364136223846793005ull + 1442695040888963407ull;
                slot[s] = v;
            },
            [&](uint32_t row, unsigned s) {
                allOnCaller = allOnCaller && std::this_thread::get_id() == caller;
                // Slots are reused in a ring, so a row may be computed only after the row one ring
                // earlier has been committed. Otherwise its value would overwrite one not yet
                // read, and the comparison below would fail.
                EXPECT_EQ(s, row % slot.size());
                seen.push_back(slot[s]);
                return true;
            });
        EXPECT_TRUE(ok);
        EXPECT_TRUE(allOnCaller);
        // Fatal, because the loop below indexes seen up to count.
        ASSERT_EQ(seen.size(), count);
        for (uint32_t row = 0; row < count; ++row) {
            uint64_t v = row;
            for (int k = 0; k < 200; ++k)
                v = v * 6364136223846793005ull + 1442695040888963407ull;
            EXPECT_EQ(seen[row], v);
        }
    }
}

TEST(RowPoolTest, AFalseCommitStopsTheRunAndAComputeFaultSurfacesAtItsRow) {
    for (unsigned threads : {1u, 8u}) {
        SCOPED_TRACE(threads);
        std::vector<uint32_t> committed;
        bool ok = win::RunRows(
            500, threads, [](uint32_t, unsigned, unsigned) {},
            [&](uint32_t row, unsigned) {
                committed.push_back(row);
                // Row 41 is recorded before it returns false, so rows 0 to 41 make 42 commits.
                return row < 41;
            });
        EXPECT_FALSE(ok);
        EXPECT_EQ(committed.size(), 42u);

        committed.clear();
        EXPECT_THROW(win::RunRows(
                         500, threads,
                         [](uint32_t row, unsigned, unsigned) {
                             if (row == 77)
                                 throw std::bad_alloc();
                         },
                         [&](uint32_t row, unsigned) {
                             committed.push_back(row);
                             return true;
                         }),
                     std::bad_alloc);
        // Rows 0 to 76 are still committed, even when other threads have already computed rows
        // beyond 77.
        EXPECT_EQ(committed.size(), 77u);
        // With no rows the commit is not called; if it were, its false would become the result.
        EXPECT_EQ(win::RunRows(
                      0, threads, [](uint32_t, unsigned, unsigned) {},
                      [](uint32_t, unsigned) { return false; }),
                  true);
    }
}

TEST(RowPoolTest, TheEnvironmentLowersTheThreadCountButNeverRaisesIt) {
    ::unsetenv("OVRELLE_THREADS");
    const unsigned hardware = win::RowThreads();
    EXPECT_GE(hardware, 1u);
    ::setenv("OVRELLE_THREADS", "1", 1);
    EXPECT_EQ(win::RowThreads(), 1u);
    ::setenv("OVRELLE_THREADS", "100000", 1);
    EXPECT_EQ(win::RowThreads(), hardware);
    // Zero, negative, non-numeric, trailing characters and empty text all count as no setting.
    for (const char *bad : {"0", "-2", "two", "3x", ""}) {
        ::setenv("OVRELLE_THREADS", bad, 1);
        EXPECT_EQ(win::RowThreads(), hardware) << bad;
    }
    win::OverrideRowThreads(8);
    EXPECT_EQ(win::RowThreads(), 8u);
    // Zero removes the override, and the count falls back to the hardware's.
    win::OverrideRowThreads(0);
    EXPECT_EQ(win::RowThreads(), hardware);
    ::unsetenv("OVRELLE_THREADS");
    EXPECT_EQ(win::RowSlots(1), 1u);
    EXPECT_GE(win::RowSlots(8), 8u);
}

} // namespace
