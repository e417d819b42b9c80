#include "call_outs.h"

#include "ovwin/module.h"

namespace cells {

namespace {

constexpr char kDeskModule[] = "ovdesk.dll";
constexpr char kRasterModule[] = "ovraster.rhl";
constexpr int kSetInflectionsEntry = 120;

template <typename F> F BindDesk(const char *name) {
    win::Module desk = win::GetModuleHandle(kDeskModule);
    return desk ? reinterpret_cast<F>(win::GetProcAddress(desk, name)) : nullptr;
}

} // namespace

DeskProgress::DeskProgress()
    : init_(BindDesk<InitFn>("ovInitProgress")), update_(BindDesk<UpdateFn>("ovUpdateProgress")),
      destroy_(BindDesk<DestroyFn>("ovDestroyProgress")) {}

void DeskProgress::Init(const char *caption, int iconMode) {
    if (init_)
        init_(caption, iconMode);
}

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
    refresh();
    return true;
}

bool DisplaySetInflections(void *rasterHandle, uint16_t count, const ColourInflection *stops) {
    using SetInflectionsFn = int (*)(void *, uint16_t, const ColourInflection *);
    win::Module raster = win::GetModuleHandle(kRasterModule);
    if (!raster)
        return false;
    auto set =
        reinterpret_cast<SetInflectionsFn>(win::GetProcByNumber(raster, kSetInflectionsEntry));
    if (!set)
        return false;
    set(rasterHandle, count, stops);
    return true;
}

} // namespace cells
