// The entry points through which the grid file library and the spatial services change what
// a displayed grid shows (120, 121, 124, 125). A refusal changes nothing.
#include "classified_display.h"
#include "display_state.h"
#include "entry_guard.h"
#include "numeric_display.h"

#include "ovraster/ovraster.h"
#include "ovwin/export.h"

#include <type_traits>

using namespace ovraster;

namespace {

// Looking up with the numeric kind's tag makes the downcast valid: the handle of an open
// classified display gives null here, as an unknown address does, and the entries below turn null
// into 0.
NumericDisplay *NumericHandle(void *handle) {
    return static_cast<NumericDisplay *>(FindDisplay(handle, &kNumericKind));
}

} // namespace

extern "C" {

OV_EXPORT int32_t OV_NUMBERED_ENTRY(120)(void *rasterHandle, uint16_t count,
                                         const ColourInflection *inflections) {
    NumericDisplay *display = NumericHandle(rasterHandle);
    // The setter runs only for a display that was found, and its answer is reduced to 1 or 0.
    return display && SetNumericInflections(display, count, inflections) ? 1 : 0;
}

OV_EXPORT int32_t OV_NUMBERED_ENTRY(121)(void *rasterHandle, uint32_t mode) {
    NumericDisplay *display = NumericHandle(rasterHandle);
    return display && SetNumericDisplayMode(display, mode) ? 1 : 0;
}

OV_EXPORT int32_t OV_NUMBERED_ENTRY(124)(void *rasterHandle, uint16_t classIndex, uint32_t colour) {
    // The classified tag is the mirror case: a numeric display's handle is refused with 0.
    auto *display = static_cast<ClassifiedDisplay *>(FindDisplay(rasterHandle, &kClassifiedKind));
    return display && SetClassColour(display, classIndex, colour) ? 1 : 0;
}

OV_EXPORT int32_t OV_NUMBERED_ENTRY(125)(void *rasterHandle, const DisplayChange *change) {
    NumericDisplay *display = NumericHandle(rasterHandle);
    if (!display || !change)
        return 0;
    // Starting at 1 means that a change with none of the flags set counts as a success.
    int32_t result = 1;
    if (change->flags & kDisplayChangeInflections)
        result = SetNumericInflections(display, change->inflectionCount, change->inflections);
    // The mode is tried only if the inflections were accepted or not part of the change. With all
    // three flags set and the inflections refused, the mode stays as it was, the shading is still
    // set and the entry returns 0.
    if ((change->flags & kDisplayChangeMode) && result == 1)
        result = SetNumericDisplayMode(display, change->displayMode);
    // The shading bytes are taken whatever became of the other parts.
    if (change->flags & kDisplayChangeShading)
        SetNumericShading(display, change->shadeBrightness, change->shadeContrast);
    return result;
}

} // extern "C"

// An entry whose signature drifts from its declared function type stops the build here.
static_assert(std::is_same_v<decltype(&OV_NUMBERED_ENTRY(120)), RhSetInflectionsFn>);
static_assert(std::is_same_v<decltype(&OV_NUMBERED_ENTRY(121)), RhSetDisplayModeFn>);
static_assert(std::is_same_v<decltype(&OV_NUMBERED_ENTRY(124)), RhSetClassColourFn>);
static_assert(std::is_same_v<decltype(&OV_NUMBERED_ENTRY(125)), RhApplyDisplayChangeFn>);
