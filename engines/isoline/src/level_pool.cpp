#include "level_pool.h"

#include "ovwin/row_pool.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

namespace isoline {

namespace {

// The stores of the extra tracers together stay below this.
constexpr size_t kStoreBudget = size_t{1} << 30;

// One level's outcome, waiting in its slot to be taken.
struct Traced {
    bool traced = false;
    ApiErrorCode code = 0;
    LevelLines lines;
};

} // namespace

ApiErrorCode TraceLevels(const NodeGrid &grid, const LevelList &levels, LevelRule rule,
                         const TracerCodes &codes, ScratchFile *scratch,
                         const std::function<ApiErrorCode(size_t k)> &before,
                         const std::function<ApiErrorCode(size_t k, const LevelLines &)> &take,
                         const Point *offset) {
    const size_t n = levels.Size();
    const size_t storeBytes = std::max<size_t>(ContourTracer::FirstStoreBytes(grid), 1);
    const unsigned threads = static_cast<unsigned>(std::clamp<size_t>(
        std::min<size_t>({win::RowThreads(), n, kStoreBudget / storeBytes}), 1, win::RowThreads()));

    // The calling thread's tracer builds the pyramid, which the workers' tracers share.
    ContourTracer own(grid, levels, rule, codes, scratch);
    if (ApiErrorCode code = own.Prepare())
        return code;
    // A worker's tracer, prepared on its first use; null when it cannot be (nor its scratch
    // named), and the calling thread traces the worker's levels.
    std::vector<std::unique_ptr<ScratchFile>> scratches(threads);
    std::vector<std::unique_ptr<ContourTracer>> tracers(threads);
    std::vector<uint8_t> unprepared(threads, 0);
    for (unsigned t = 0; t < threads && threads > 1; ++t) {
        scratches[t] = std::make_unique<ScratchFile>();
        if (!scratches[t]->Name())
            unprepared[t] = 1;
    }
    auto tracerOf = [&](unsigned worker) -> ContourTracer * {
        if (threads <= 1)
            return &own;
        if (!tracers[worker] && !unprepared[worker]) {
            auto t =
                std::make_unique<ContourTracer>(grid, levels, rule, codes, scratches[worker].get());
            if (t->Prepare(&own.Pyramid()) == 0)
                tracers[worker] = std::move(t);
            else
                unprepared[worker] = 1;
        }
        return tracers[worker].get();
    };

    std::vector<Traced> slots(win::RowSlots(threads));
    ApiErrorCode result = 0;
    auto trace = [&](ContourTracer &tracer, uint32_t k, Traced &t) {
        t.code = tracer.TraceLevel(k);
        if (t.code == 0 && !t.lines.CopyFrom(tracer.Lines(), offset))
            t.code = codes.storeMemory;
        t.traced = true;
    };
    win::RunRows(
        static_cast<uint32_t>(n), threads,
        [&](uint32_t k, unsigned slot, unsigned worker) {
            Traced &t = slots[slot];
            t.traced = false;
            if (ContourTracer *tracer = tracerOf(worker))
                trace(*tracer, k, t);
        },
        [&](uint32_t k, unsigned slot) {
            Traced &t = slots[slot];
            if ((result = before(k)))
                return false;
            if (!t.traced)
                trace(own, k, t);
            if ((result = t.code) || (result = take(k, t.lines)))
                return false;
            return true;
        });
    return result;
}

} // namespace isoline
