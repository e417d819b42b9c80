// The entry points that the host calls (101 to 108, 126), the registration entries that the
// spatial services call at their start and stop (122, 123), and the empty ordinals 109 to
// 119. No failure leaves an entry point as an exception: the host reads the status word.
#include "classified_display.h"
#include "display_state.h"
#include "entry_guard.h"
#include "numeric_display.h"
#include "registration.h"

#include "ovhost/raster_handler.h"
#include "ovraster/ovraster.h"
#include "ovwin/export.h"

#include <cstring>
#include <type_traits>
#include <vector>

using namespace ovraster;

namespace {

const RasterHandlerInfo &HandlerInfo() {
    static const RasterHandlerInfo info = [] {
        RasterHandlerInfo i{};
        i.version = 1;
        std::strcpy(i.handlerName, "ovraster.RHL");
        std::strcpy(i.formatName, "Brivane Grid");
        i.extensionCount = 2;
        std::strcpy(i.extensions[0], "grd");
        std::strcpy(i.extensions[1], "grc");
        return i;
    }();
    return info;
}

} // namespace

extern "C" {

OV_EXPORT int32_t OV_NUMBERED_ENTRY(101)(RasterHandlerInfo *info) {
    if (!info)
        return 0;
    std::memcpy(info, &HandlerInfo(), sizeof *info);
    return 1;
}

OV_EXPORT int32_t OV_NUMBERED_ENTRY(102)(const char *path) {
    return Guarded(nullptr, [&] {
        if (!path)
            return 0;
        return ClassifiedFilePasses(path) || NumericHeaderPasses(path) ? 1 : 0;
    });
}

OV_EXPORT int32_t OV_NUMBERED_ENTRY(103)(HostRasterObject *object, const char *path, int32_t) {
    if (!object)
        return 0;
    return Guarded(object, [&] {
        // Every later read reopens the file by the path kept in the object, so a path that
        // does not fit whole would name another file.
        if (!path || std::strlen(path) >= sizeof object->path) {
            object->status = kRasterStatusCannotOpen;
            return 0;
        }
        if (StateOf(object)) { // already open: the host must close it first
            object->status = kRasterStatusCannotOpen;
            return 0;
        }
        if (!OpenClassified(object, path) && !OpenNumeric(object, path))
            return 0;
        RegisterDisplay(static_cast<DisplayState *>(object->displayState));
        return 1;
    });
}

OV_EXPORT int32_t OV_NUMBERED_ENTRY(104)(HostRasterObject *object, const RasterRect *destination,
                                         const RasterRect *source, double verticalStep,
                                         uint32_t *outWidth) {
    if (!object)
        return 0;
    return Guarded(object, [&] {
        DisplayState *state = StateOf(object);
        if (!state) {
            if (outWidth)
                *outWidth = 0;
            object->status = kRasterStatusCannotOpen;
            return 0;
        }
        return state->kind->beginRead(object, destination, source, verticalStep, outWidth);
    });
}

OV_EXPORT int32_t OV_NUMBERED_ENTRY(105)(HostRasterObject *object, int32_t row,
                                         const uint8_t **pixels, int16_t *flag) {
    if (!object)
        return 0;
    return Guarded(object, [&] {
        DisplayState *state = StateOf(object);
        return state ? state->kind->readRow(object, row, pixels, flag) : 0;
    });
}

OV_EXPORT int32_t OV_NUMBERED_ENTRY(106)(HostRasterObject *object) {
    if (!object)
        return 0;
    return Guarded(object, [&] {
        DisplayState *state = StateOf(object);
        return state ? state->kind->endRead(object) : 0;
    });
}

OV_EXPORT int32_t OV_NUMBERED_ENTRY(107)(HostRasterObject *object) {
    if (!object)
        return 0;
    return Guarded(object, [&] {
        DisplayState *state = StateOf(object);
        if (!state)
            return 1;
        UnregisterDisplay(state);
        // The system may have closed the display from inside ovCloseGrid.
        state = StateOf(object);
        return state ? state->kind->close(object) : 1;
    });
}

OV_EXPORT uint32_t OV_NUMBERED_ENTRY(108)(HostRasterObject *object) {
    return object ? object->status : 0;
}

OV_EXPORT int32_t OV_NUMBERED_ENTRY(122)() {
    return Guarded(nullptr, [] {
        // Registration calls into the whole system; walk a copy of the list and skip any
        // display that went away meanwhile.
        std::vector<DisplayState *> displays;
        for (DisplayState *s = FirstOpenDisplay(); s; s = s->next)
            displays.push_back(s);
        for (DisplayState *s : displays)
            if (FindDisplay(s))
                RegisterDisplay(s);
        return 1;
    });
}

OV_EXPORT int32_t OV_NUMBERED_ENTRY(123)() {
    for (DisplayState *s = FirstOpenDisplay(); s; s = s->next)
        s->gridId = 0;
    return 0;
}

OV_EXPORT int32_t OV_NUMBERED_ENTRY(126)(HostRasterObject *object, RasterHostOption *option) {
    if (!object || !option)
        return 0;
    option->option &= 1;
    if (option->option)
        object->optionValue = option->value;
    return 0;
}

// Present in the export table, never called.
#define OV_EMPTY_ENTRY(n)                                                                          \
    OV_EXPORT int32_t OV_NUMBERED_ENTRY(n)() {                                                     \
        return 0;                                                                                  \
    }
OV_EMPTY_ENTRY(109)
OV_EMPTY_ENTRY(110)
OV_EMPTY_ENTRY(111)
OV_EMPTY_ENTRY(112)
OV_EMPTY_ENTRY(113)
OV_EMPTY_ENTRY(114)
OV_EMPTY_ENTRY(115)
OV_EMPTY_ENTRY(116)
OV_EMPTY_ENTRY(117)
OV_EMPTY_ENTRY(118)
OV_EMPTY_ENTRY(119)
#undef OV_EMPTY_ENTRY

} // extern "C"

// The entries have exactly the types the host binds them as.
static_assert(std::is_same_v<decltype(&OV_NUMBERED_ENTRY(101)), RhGetInfoFn>);
static_assert(std::is_same_v<decltype(&OV_NUMBERED_ENTRY(102)), RhCanOpenFn>);
static_assert(std::is_same_v<decltype(&OV_NUMBERED_ENTRY(103)), RhOpenFn>);
static_assert(std::is_same_v<decltype(&OV_NUMBERED_ENTRY(104)), RhBeginReadFn>);
static_assert(std::is_same_v<decltype(&OV_NUMBERED_ENTRY(105)), RhReadRowFn>);
static_assert(std::is_same_v<decltype(&OV_NUMBERED_ENTRY(106)), RhEndReadFn>);
static_assert(std::is_same_v<decltype(&OV_NUMBERED_ENTRY(107)), RhCloseFn>);
static_assert(std::is_same_v<decltype(&OV_NUMBERED_ENTRY(108)), RhGetStatusFn>);
static_assert(std::is_same_v<decltype(&OV_NUMBERED_ENTRY(122)), RhRegisterOpenGridsFn>);
static_assert(std::is_same_v<decltype(&OV_NUMBERED_ENTRY(123)), RhForgetGridIdsFn>);
static_assert(std::is_same_v<decltype(&OV_NUMBERED_ENTRY(126)), RhSetHostOptionFn>);
