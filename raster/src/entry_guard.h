// Keeps every failure inside an entry point: whatever the body throws becomes result 0, with
// the status word of the host object (when there is one) saying why.
#pragma once
#include "ovhost/raster_handler.h"

#include <cstdint>
#include <new>

namespace ovraster {

template <typename Body> int32_t Guarded(HostRasterObject *object, Body &&body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc &) {
        if (object)
            object->status = kRasterStatusOutOfMemory;
    } catch (...) {
        if (object)
            object->status = kRasterStatusReadFailed;
    }
    return 0;
}

} // namespace ovraster
