// The display state of one opened grid file, the list of open displays and the one row
// buffer that every display reads its file rows through.
//
// A state is owned by the plug-in from a successful open until close. Its address is the
// grid's raster handle: the system hands it back to the change entries, which accept it only
// when it is one of the states in the list (see FindDisplay), so no pointer from outside is
// ever read before it is known to be ours.
#pragma once
#include "ovhost/raster_handler.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace ovraster {

constexpr uint32_t kLiveMarker = 0x0CCCCCCC;

// The four operations of a kind; the table's address is also the kind's tag.
struct KindOperations {
    int32_t (*beginRead)(HostRasterObject *object, const RasterRect *destination,
                         const RasterRect *source, double verticalStep, uint32_t *outWidth);
    int32_t (*readRow)(HostRasterObject *object, int32_t row, const uint8_t **pixels,
                       int16_t *flag);
    int32_t (*endRead)(HostRasterObject *object);
    int32_t (*close)(HostRasterObject *object);
};

struct DisplayState {
    uint32_t marker = kLiveMarker;
    const KindOperations *kind = nullptr;
    DisplayState *next = nullptr;
    HostRasterObject *host = nullptr;
    intptr_t gridId = 0;        // from ovgate's ovOpenGrid; 0 when not registered
    uint32_t rowBufferNeed = 0; // bytes of the shared row buffer a full file row takes
    uint8_t nullColour[3] = {255, 255, 255};

    DisplayState() = default;
    DisplayState(const DisplayState &) = delete;
    DisplayState &operator=(const DisplayState &) = delete;
    // A freed state can never pass for a live one.
    ~DisplayState() { marker = 0; }
};

// Appends the state to the list of open displays and makes the shared row buffer large
// enough for it. On failure (no memory) the state is not in the list.
bool JoinOpenDisplays(DisplayState *state);
// Takes the state out of the list; the shared buffer shrinks when it needed the most.
void LeaveOpenDisplays(DisplayState *state);

// The live display state at this address, of the given kind (any kind when null); null when
// the address is not one of the open displays.
DisplayState *FindDisplay(const void *handle, const KindOperations *kind = nullptr);
// The state of a host object, when the object holds one of the open displays and owns it.
DisplayState *StateOf(const HostRasterObject *object);

// The open displays in list order.
DisplayState *FirstOpenDisplay();

// The row buffer shared by every display, at least as large as the largest need of an open
// display.
uint8_t *SharedRowBuffer();
size_t SharedRowBufferSize();

// Zero-filled arrays that report a failed allocation as null instead of throwing.
template <typename T> std::unique_ptr<T[]> TryAllocate(size_t count) {
    return std::unique_ptr<T[]>(new (std::nothrow) T[count ? count : 1]());
}

// Copies the path into the host object; false (nothing copied) when it does not fit.
bool CopyPathIntoHost(HostRasterObject *object, const char *path);

// The end of a region read (entry 106) and the close of a display (entry 107), alike for every
// kind: display is the object's state of that kind (null when it holds none), endRegion the
// kind's release of its region.
template <typename Display>
int32_t EndDisplayRead(HostRasterObject *object, Display *display, void (*endRegion)(Display *)) {
    if (!display)
        return 0;
    endRegion(display);
    object->status = kRasterStatusOk;
    return 1;
}

template <typename Display> int32_t CloseDisplay(HostRasterObject *object, Display *display) {
    if (!display)
        return 0;
    LeaveOpenDisplays(display);
    delete display;
    object->displayState = nullptr;
    object->palette = nullptr;
    object->extra = nullptr;
    object->status = kRasterStatusOk;
    return 1;
}

} // namespace ovraster
