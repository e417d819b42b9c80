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
    ApiErrorCode code = 0;
    LevelLines lines;
};

} // namespace

ApiErrorCode TraceLevels(const NodeGrid &grid, const LevelList &levels, LevelRule rule,
                         const TracerCodes &codes, ScratchFile *scratch,
                         const std::function<ApiErrorCode(size_t k)> &before,
                         const std::function<ApiErrorCode(size_t k, const LevelLines &)> &take) {
    const size_t n = levels.Size();
    const size_t storeBytes = std::max<size_t>(ContourTracer::FirstStoreBytes(grid), 1);
    const unsigned threads = static_cast<unsigned>(std::clamp<size_t>(
        std::min<size_t>({win::RowThreads(), n, kStoreBudget / storeBytes + 1}), 1,
        win::RowThreads()));

    std::vector<std::unique_ptr<ScratchFile>> scratches;
    std::vector<std::unique_ptr<ContourTracer>> tracers;
    tracers.push_back(std::make_unique<ContourTracer>(grid, levels, rule, codes, scratch));
    if (ApiErrorCode code = tracers[0]->Prepare())
        return code;
    for (unsigned t = 1; t < threads; ++t) {
        auto own = std::make_unique<ScratchFile>();
        if (!own->Name())
            return codes.scratchName;
        tracers.push_back(std::make_unique<ContourTracer>(grid, levels, rule, codes, own.get()));
        scratches.push_back(std::move(own));
        if (ApiErrorCode code = tracers.back()->Prepare(&tracers[0]->Pyramid()))
            return code;
    }

    std::vector<Traced> slots(win::RowSlots(threads));
    ApiErrorCode result = 0;
    win::RunRows(
        static_cast<uint32_t>(n), threads,
        [&](uint32_t k, unsigned slot, unsigned worker) {
            Traced &t = slots[slot];
            ContourTracer &tracer = *tracers[worker];
            t.code = tracer.TraceLevel(k);
            if (t.code == 0 && !t.lines.CopyFrom(tracer.Lines()))
                t.code = codes.storeMemory;
        },
        [&](uint32_t k, unsigned slot) {
            const Traced &t = slots[slot];
            if ((result = before(k)) || (result = t.code) || (result = take(k, t.lines)))
                return false;
            return true;
        });
    return result;
}

} // namespace isoline
