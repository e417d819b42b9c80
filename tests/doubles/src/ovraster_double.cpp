// Stands in for the raster display plug-in's numbered entry points 120-125.
#include "recorder.h"

#include "ovwin/export.h"

#include <cstdint>

using doubles::Record;

// The entries take the types their callers bind them with (ovraster/ovraster.h): a call
// through a pointer to another function type is undefined, and clang's sanitizer stops it.
struct ColourInflection;
// Read directly through the caller's pointer, so field order and widths have to agree with the
// caller's record. inflections points to inflectionCount elements.
struct DisplayChange {
    uint32_t flags;
    uint8_t shadeBrightness;
    uint8_t shadeContrast;
    uint16_t inflectionCount;
    const ColourInflection* inflections;
    uint32_t displayMode;
};

namespace {
intptr_t P(const void* p) { return reinterpret_cast<intptr_t>(p); }
}  // namespace

extern "C" {

// The element type is incomplete here, so its size cannot be taken with sizeof. The array is
// copied only after a test sets the element size under the name "rhSetInflections".
OV_EXPORT int OV_NUMBERED_ENTRY(120)(void* handle, uint16_t count,
                                     const ColourInflection* inflections) {
    return static_cast<int>(Record("rhSetInflections", {P(handle), count, P(inflections)},
                                   nullptr, inflections, count, 1));
}
OV_EXPORT int OV_NUMBERED_ENTRY(121)(void* handle, uint32_t mode) {
    return static_cast<int>(Record("rhSetDisplayMode", {P(handle), mode}, nullptr, nullptr, 0, 1));
}
OV_EXPORT int OV_NUMBERED_ENTRY(122)() {
    return static_cast<int>(Record("rhRegisterOpenGrids", {}, nullptr, nullptr, 0, 1));
}
OV_EXPORT int OV_NUMBERED_ENTRY(123)() {
    return static_cast<int>(Record("rhForgetGridIds", {}, nullptr, nullptr, 0, 1));
}
OV_EXPORT int OV_NUMBERED_ENTRY(124)(void* handle, uint16_t index, uint32_t colour) {
    return static_cast<int>(
        Record("rhSetClassColour", {P(handle), index, static_cast<intptr_t>(colour)}, nullptr,
               nullptr, 0, 1));
}
// Without a script this answers 1, or 0 for a null change, whose record holds the handle alone.
// Otherwise the arguments are, from index 0: handle, flags, brightness, contrast, inflection count
// and display mode. The inflections pointer is not among them; the array's contents go to the
// record's bytes when an element size is set.
OV_EXPORT int OV_NUMBERED_ENTRY(125)(void* handle, const DisplayChange* change) {
    if (!change)
        return static_cast<int>(Record("rhApplyDisplayChange", {P(handle)}, nullptr, nullptr, 0, 0));
    return static_cast<int>(Record(
        "rhApplyDisplayChange",
        {P(handle), static_cast<intptr_t>(change->flags), change->shadeBrightness,
         change->shadeContrast, change->inflectionCount,
         static_cast<intptr_t>(change->displayMode)},
        nullptr, change->inflections, change->inflectionCount, 1));
}
}
