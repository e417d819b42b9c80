// Rows worked out on several threads and handed back in row order. A job whose rows do not
// depend on each other computes each row on any worker into buffers of its own slot, and the
// calling thread takes the rows one after another, in order, to write them, add them up and
// report progress: the job's files, sums and progress values are the same for any number of
// threads, and the job's callback never runs on another thread.
#pragma once
#include <cstdint>
#include <functional>

namespace win {

// The threads a row job may use: the processors this process may run on, lowered (never
// raised) by a positive whole number in OVRELLE_THREADS. 1 runs every row on the calling
// thread.
unsigned RowThreads();

// Makes RowThreads() give exactly this many threads, whatever the processors and the
// environment, so that tests and benchmarks can compare thread counts; 0 ends the override.
void OverrideRowThreads(unsigned threads);

// Slots a run on this many threads cycles through; row r uses slot r % RowSlots(threads).
// A job sizes its per-row buffers by it. 1 for one thread.
unsigned RowSlots(unsigned threads);

// compute(row, slot, worker) works out one row into the buffers of slot; worker (below
// threads) names the thread, for scratch of its own. commit(row, slot) runs on the calling
// thread for rows 0 .. count-1 in order, each after its compute; false from it stops the run
// and no further commit follows. With one thread both run on the calling thread, compute of a
// row just before its commit. An exception from compute reaches the caller when its row's
// turn to be committed comes; one from commit at once. False when commit stopped the run.
bool RunRows(uint32_t count, unsigned threads,
             const std::function<void(uint32_t row, unsigned slot, unsigned worker)> &compute,
             const std::function<bool(uint32_t row, unsigned slot)> &commit);

} // namespace win
