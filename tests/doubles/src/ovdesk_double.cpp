// Stands in for ovdesk's exports that the grid, spatial and engine libraries call back.
#include "recorder.h"

#include "ovwin/export.h"

using doubles::Record;

// The exports take and give the types their callers bind them with (bvterra/bvterra.h): a
// call through a pointer to another function type is undefined, and clang's sanitizer stops it.
struct GridHeader;
using ProgressFn = int (*)(int);
using ProgressTextFn = int (*)(const char*);

namespace {
intptr_t P(const void* p) { return reinterpret_cast<intptr_t>(p); }
}  // namespace

extern "C" {

OV_EXPORT const char* ovStringTranslate(int id) {
    Record("ovStringTranslate", {id});
    const char* text = doubles::TextFor("ovStringTranslate", id);
    return text ? text : "";
}

// The grid record is copied into the call record when a test sets an element size, so that
// the test sees the record as it was at the call.
OV_EXPORT int addGrid(GridHeader* grid) { return static_cast<int>(Record("addGrid", {P(grid)}, nullptr, grid, 1)); }
OV_EXPORT int removeGrid(GridHeader* grid) { return static_cast<int>(Record("removeGrid", {P(grid)}, nullptr, grid, 1)); }
OV_EXPORT int ovRefreshMI() { return static_cast<int>(Record("ovRefreshMI", {}, nullptr, nullptr, 0, 1)); }

OV_EXPORT int ovInitProgress(const char* caption, int iconMode) {
    return static_cast<int>(Record("ovInitProgress", {iconMode}, caption ? caption : "", nullptr, 0, 1));
}
OV_EXPORT int ovUpdateProgress(int percent) {
    return static_cast<int>(Record("ovUpdateProgress", {percent}, nullptr, nullptr, 0, 1));
}
OV_EXPORT int ovUpdateProgressText(const char* text) {
    return static_cast<int>(Record("ovUpdateProgressText", {}, text ? text : "", nullptr, 0, 1));
}
OV_EXPORT int ovDestroyProgress() {
    return static_cast<int>(Record("ovDestroyProgress", {}, nullptr, nullptr, 0, 1));
}
OV_EXPORT ProgressFn ovGetProgressCallback() {
    Record("ovGetProgressCallback", {});
    return &ovUpdateProgress;
}
OV_EXPORT ProgressTextFn ovGetProgressTextCallback() {
    Record("ovGetProgressTextCallback", {});
    return &ovUpdateProgressText;
}
OV_EXPORT GridHeader* ovGetCurrentGrid() {
    return reinterpret_cast<GridHeader*>(Record("ovGetCurrentGrid", {}));
}
OV_EXPORT int OvDrawLegend() { return static_cast<int>(Record("OvDrawLegend", {}, nullptr, nullptr, 0, 1)); }
}
