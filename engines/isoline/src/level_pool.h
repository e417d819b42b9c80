// The kept levels traced on the row pool and handed back in level order, so that the lines
// are written, and progress reported, as one tracer going through the levels would.
#pragma once
#include "contour_tracer.h"
#include "line_store.h"

#include <functional>

namespace isoline {

// Prepares the calling thread's tracer (its pyramid, its stores, the scratch given, named),
// whose pyramid the workers' tracers share; each worker prepares its own tracer and scratch
// on its first level, and a level whose worker could not is traced on the calling thread.
// On the calling thread, for k = 0 .. n - 1 in order, before(k) runs, then, once level k is
// traced, take(k, its lines), offset (when not null) added to every point of them by the
// thread that traced the level. The first code that preparing the calling thread's tracer,
// before, a trace or take gives ends the run and is returned. The threads are fewer where
// their stores would hold too much memory; the codes and lines are the same for any number.
ApiErrorCode TraceLevels(const NodeGrid &grid, const LevelList &levels, LevelRule rule,
                         const TracerCodes &codes, ScratchFile *scratch,
                         const std::function<ApiErrorCode(size_t k)> &before,
                         const std::function<ApiErrorCode(size_t k, const LevelLines &)> &take,
                         const Point *offset = nullptr);

} // namespace isoline
