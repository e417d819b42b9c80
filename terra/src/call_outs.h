// Calls out of bvterra: into ovdesk and ovraster when they are loaded (never loading them),
// into the linked bvcells for the entries bvterra exports under the same names, and the
// shared ways of reporting a failure.
#pragma once
#include "bvcells/api_error.h"
#include "bvtables32.h"

#include "ovwin/last_error.h"
#include "ovwin/module.h"

#include <cstdint>

#define BVTERRA_TWIN(twin, target)                                                                 \
    extern "C" BVTERRA_API decltype(target) twin __attribute__((alias(#target)));

namespace terra {

// An export of ovdesk, looked up among the loaded modules at each call; null when absent.
template <typename Fn> Fn DeskEntry(const char *name) {
    win::Module desk = win::GetModuleHandle("ovdesk.dll");
    return desk ? reinterpret_cast<Fn>(win::GetProcAddress(desk, name)) : nullptr;
}

// A numbered entry point of the raster display plug-in, when it is loaded.
template <typename Fn> Fn RasterEntry(int number) {
    win::Module raster = win::GetModuleHandle("ovraster.rhl");
    return raster ? reinterpret_cast<Fn>(win::GetProcByNumber(raster, number)) : nullptr;
}

// An export of the linked bvcells that bvterra also exports under the same name, so that a
// plain call would bind to bvterra's own.
template <typename Fn> Fn CellsEntry(const char *name) {
    win::Module cells = win::GetModuleHandle("bvcells.dll");
    return cells ? reinterpret_cast<Fn>(win::GetProcAddress(cells, name)) : nullptr;
}

// Sets the code as the thread's last error and returns it.
inline ApiErrorCode Fail(ApiErrorCode code) {
    win::SetLastError(code);
    return code;
}

// A failure of the table library: (TableLastError() << 12) | 0x20000191, not set as the
// thread's last error.
inline ApiErrorCode TableFailure() {
    return (static_cast<uint32_t>(TableLastError()) << 12) | 0x20000191u;
}

// Whether the table library was started by ovInit or by the projection-file lookup.
bool TableLibraryStarted();
void MarkTableLibraryStarted();

} // namespace terra
