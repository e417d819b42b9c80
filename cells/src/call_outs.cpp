/*
 * Resolves each entry point to a typed function pointer and calls through it, by name in the desk
 * module and by number in the raster one. DeskProgress keeps its three pointers for its lifetime,
 * while the free functions look theirs up again on every call.
 */
#include "call_outs.h"

#include "ovwin/module.h"

namespace cells {

namespace {

constexpr char kDeskModule[] = "ovdesk.dll";
constexpr char kRasterModule[] = "ovraster.rhl";
constexpr int kSetInflectionsEntry = 120;
constexpr int kSetClassColourEntry = 124;

// The cast is unchecked, so F must match the exported function's real signature.
template <typename F> F BindDesk(const char *name) {
    win::Module desk = win::GetModuleHandle(kDeskModule);
    return desk ? reinterpret_cast<F>(win::GetProcAddress(desk, name)) : nullptr;
}

template <typename F> F BindRaster(int number) {
    win::Module raster = win::GetModuleHandle(kRasterModule);
    return raster ? reinterpret_cast<F>(win::GetProcByNumber(raster, number)) : nullptr;
}

} // namespace

DeskProgress::DeskProgress()
    : init_(BindDesk<InitFn>("ovInitProgress")), update_(BindDesk<UpdateFn>("ovUpdateProgress")),
      destroy_(BindDesk<DestroyFn>("ovDestroyProgress")) {}

void DeskProgress::Init(const char *caption, int iconMode) {
    if (init_)
        init_(caption, iconMode);
}

// Without the entry point this gives true, so a job runs on instead of seeing a cancel.
bool DeskProgress::Update(int percent) {
    return !update_ || update_(percent) != 0;
}

void DeskProgress::Destroy() {
    if (destroy_)
        destroy_();
}

bool RefreshHost() {
    using RefreshFn = int (*)();
    auto refresh = BindDesk<RefreshFn>("ovRefreshMI");
    if (!refresh)
        return false;
    // The result is dropped: true below means the call was made, not that it succeeded.
    refresh();
    return true;
}

bool DisplaySetInflections(void *rasterHandle, uint16_t count, const ColourInflection *stops) {
    using SetInflectionsFn = int (*)(void *, uint16_t, const ColourInflection *);
    auto set = BindRaster<SetInflectionsFn>(kSetInflectionsEntry);
    if (!set)
        return false;
    set(rasterHandle, count, stops);
    return true;
}

// The handle is passed on without a null test, and the plug-in's own result is ignored.
bool DisplaySetClassColour(void *rasterHandle, uint16_t index, uint32_t colour) {
    using SetClassColourFn = int (*)(void *, uint16_t, uint32_t);
    auto set = BindRaster<SetClassColourFn>(kSetClassColourEntry);
    if (!set)
        return false;
    set(rasterHandle, index, colour);
    return true;
}

} // namespace cells
