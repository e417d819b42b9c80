/*
 * Computes rows in parallel on worker threads and commits them in row order on the calling thread.
 * Workers take row numbers from a shared counter and leave each result in a slot of a ring, where
 * the caller picks it up, commits it and frees the slot. One mutex guards the counters and slot
 * tables, while compute and commit run outside it. Callers must size per-slot buffers with
 * RowSlots, using the same thread count they pass to RunRows.
 */
#include "ovwin/row_pool.h"
#include "ovwin/environment.h"
#include "ovwin/export.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace win {

namespace {

// A worker may run this many rows ahead of the row being committed, per thread.
constexpr unsigned kSlotsPerThread = 4;
// Cannot collide with a real row: rows are below a 32-bit count, so the highest is UINT32_MAX - 1.
constexpr uint32_t kEmpty = UINT32_MAX;

std::atomic<unsigned> g_override{0};

// The affinity mask comes first because it counts only the processors this thread may run on.
unsigned AvailableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0)
            return static_cast<unsigned>(n);
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

struct Shared {
    std::mutex mutex;
    std::condition_variable ready; // the caller waits for its next row
    std::condition_variable room;  // workers wait for a free slot
    uint32_t next = 0;             // the next row to hand out
    uint32_t committed = 0;        // rows committed so far
    bool stop = false;
    std::vector<uint32_t> slotRow; // the row finished in each slot, or kEmpty
    std::vector<std::exception_ptr> slotError;
};

} // namespace

OV_EXPORT void OverrideRowThreads(unsigned threads) {
    g_override = threads;
}

// A nonzero override wins outright, uncapped. Otherwise the variable can only lower the count:
// with 8 processors, "4" gives 4 and "16" gives 8, while "0", "4x" or an empty value is ignored.
OV_EXPORT unsigned RowThreads() {
    if (unsigned forced = g_override)
        return forced;
    unsigned threads = AvailableProcessors();
    const std::string text = GetEnvironmentVariable("OVRELLE_THREADS");
    unsigned asked = 0;
    const char *end = text.data() + text.size();
    auto [at, ec] = std::from_chars(text.data(), end, asked);
    if (ec == std::errc() && at == end && asked > 0)
        threads = std::min(threads, asked);
    return threads;
}

OV_EXPORT unsigned RowSlots(unsigned threads) {
    return threads <= 1 ? 1 : threads * kSlotsPerThread;
}

OV_EXPORT bool
RunRows(uint32_t count, unsigned threads,
        const std::function<void(uint32_t row, unsigned slot, unsigned worker)> &compute,
        const std::function<bool(uint32_t row, unsigned slot)> &commit) {
    if (threads <= 1 || count <= 1) {
        for (uint32_t r = 0; r < count; ++r) {
            compute(r, 0, 0);
            if (!commit(r, 0))
                return false;
        }
        return true;
    }

    const unsigned slots = RowSlots(threads);
    Shared shared;
    shared.slotRow.assign(slots, kEmpty);
    shared.slotError.resize(slots);

    auto work = [&](unsigned worker) {
        for (;;) {
            uint32_t r;
            {
                std::unique_lock lock(shared.mutex);
                // Keeps unfinished rows within one ring length, so no two share a slot. With 8
                // slots and 3 rows committed, row 10 may start, but row 11 must wait because it
                // maps to slot 3, still held by row 3.
                shared.room.wait(lock, [&] {
                    return shared.stop || shared.next >= count ||
                           shared.next < shared.committed + slots;
                });
                if (shared.stop || shared.next >= count)
                    return;
                r = shared.next++;
            }
            const unsigned slot = r % slots;
            std::exception_ptr error;
            try {
                compute(r, slot, worker);
            } catch (...) {
                // An exception leaving a thread function would terminate the process, so it is
                // stored for the caller to rethrow at this row's turn, after all earlier rows are
                // committed.
                error = std::current_exception();
            }
            {
                std::lock_guard lock(shared.mutex);
                shared.slotRow[slot] = r;
                shared.slotError[slot] = error;
            }
            shared.ready.notify_one();
        }
    };

    std::vector<std::thread> pool;
    // Declared after the pool and shared state so it is destroyed first, joining the workers on
    // every exit, including a throw from commit or thread creation.
    struct Join {
        Shared &shared;
        std::vector<std::thread> &pool;
        ~Join() {
            {
                std::lock_guard lock(shared.mutex);
                shared.stop = true;
            }
            shared.room.notify_all();
            for (std::thread &t : pool)
                t.join();
        }
    } join{shared, pool};
    const unsigned workers = static_cast<unsigned>(std::min<uint32_t>(threads, count));
    pool.reserve(workers);
    for (unsigned w = 0; w < workers; ++w)
        pool.emplace_back(work, w);

    for (uint32_t r = 0; r < count; ++r) {
        const unsigned slot = r % slots;
        std::exception_ptr error;
        {
            std::unique_lock lock(shared.mutex);
            shared.ready.wait(lock, [&] { return shared.slotRow[slot] == r; });
            error = shared.slotError[slot];
        }
        if (error)
            std::rethrow_exception(error);
        const bool more = commit(r, slot);
        {
            std::lock_guard lock(shared.mutex);
            shared.slotRow[slot] = kEmpty;
            shared.slotError[slot] = nullptr;
            shared.committed = r + 1;
            if (!more)
                shared.stop = true;
        }
        // Wakes every worker, since after a stop all of them must leave their wait.
        shared.room.notify_all();
        if (!more)
            return false;
    }
    return true;
}

} // namespace win
