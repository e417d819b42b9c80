// The kept levels traced on the row pool and handed back in level order, so that the lines
// are written, and progress reported, as one tracer going through the levels would.
#pragma once
#include "contour_tracer.h"
#include "line_store.h"

#include <functional>

namespace isoline {

// Prepares a tracer per thread of the row pool (the first one's pyramid shared, the first
// tracer's scratch the one given, named; the others name their own) and traces the levels
// on them. On the calling thread, for k = 0 .. n - 1 in order, before(k) runs, then, once
// level k is traced, take(k, its lines). The first code that preparing, before, a trace or
// take gives ends the run and is returned. The threads are fewer where their stores would
// hold too much memory; the codes and lines are the same for any number.
ApiErrorCode TraceLevels(const NodeGrid &grid, const LevelList &levels, LevelRule rule,
                         const TracerCodes &codes, ScratchFile *scratch,
                         const std::function<ApiErrorCode(size_t k)> &before,
                         const std::function<ApiErrorCode(size_t k, const LevelLines &)> &take);

} // namespace isoline
