/*
 * Keeps the linked list of open displays and one row buffer that they all share. Joining grows the
 * buffer to the largest need on the list and leaving may shrink it, so a pointer from
 * SharedRowBuffer is good only until the next join or leave. Handles from outside are matched
 * against the list before they are used.
 */
#include "display_state.h"

#include <algorithm>
#include <cstring>

namespace ovraster {

namespace {

struct RowBuffer {
    std::unique_ptr<uint8_t[]> block;
    size_t size = 0;

    // A failed resize keeps the old block and size.
    bool Resize(size_t bytes) {
        // A request for 0 bytes still allocates 4, which keeps the block non-null, while size
        // records the 0 that was asked for.
        std::unique_ptr<uint8_t[]> fresh = TryAllocate<uint8_t>(std::max<size_t>(bytes, 4));
        if (!fresh)
            return false;
        block = std::move(fresh);
        size = bytes;
        return true;
    }
};

DisplayState *firstDisplay = nullptr;

RowBuffer &Buffer() {
    // Four bytes from the start, so that the buffer is never null.
    static RowBuffer buffer = [] {
        RowBuffer b;
        b.block = TryAllocate<uint8_t>(4);
        return b;
    }();
    return buffer;
}

size_t LargestNeed(const DisplayState *except) {
    size_t need = 0;
    for (DisplayState *s = firstDisplay; s; s = s->next)
        if (s != except)
            need = std::max<size_t>(need, s->rowBufferNeed);
    return need;
}

void Unlink(DisplayState *state) {
    for (DisplayState **link = &firstDisplay; *link; link = &(*link)->next) {
        if (*link == state) {
            *link = state->next;
            state->next = nullptr;
            return;
        }
    }
}

} // namespace

bool JoinOpenDisplays(DisplayState *state) {
    DisplayState **link = &firstDisplay;
    for (; *link; link = &(*link)->next)
        if (*link == state)
            return true;
    state->next = nullptr;
    *link = state;
    RowBuffer &buffer = Buffer();
    // The state is linked first so that LargestNeed counts it; a failed resize takes it out again
    // and leaves the buffer as it was.
    if (state->rowBufferNeed > buffer.size && !buffer.Resize(LargestNeed(nullptr))) {
        Unlink(state);
        return false;
    }
    return true;
}

void LeaveOpenDisplays(DisplayState *state) {
    Unlink(state);
    RowBuffer &buffer = Buffer();
    // Only a display with the largest need can let the buffer shrink. The result may be ignored,
    // as a failed resize keeps the old block, which is large enough.
    if (state->rowBufferNeed >= buffer.size)
        buffer.Resize(LargestNeed(state));
}

DisplayState *FindDisplay(const void *handle, const KindOperations *kind) {
    if (!handle)
        return nullptr;
    // Compares addresses before touching the marker, so a stale handle is not dereferenced.
    for (DisplayState *s = firstDisplay; s; s = s->next)
        if (s == handle)
            return s->marker == kLiveMarker && (!kind || s->kind == kind) ? s : nullptr;
    return nullptr;
}

DisplayState *StateOf(const HostRasterObject *object) {
    if (!object)
        return nullptr;
    DisplayState *state = FindDisplay(object->displayState);
    // An object whose displayState was copied from another object is turned away here.
    return state && state->host == object ? state : nullptr;
}

DisplayState *FirstOpenDisplay() {
    return firstDisplay;
}

uint8_t *SharedRowBuffer() {
    return Buffer().block.get();
}

size_t SharedRowBufferSize() {
    return Buffer().size;
}

bool CopyPathIntoHost(HostRasterObject *object, const char *path) {
    size_t length = std::strlen(path);
    if (length >= sizeof object->path)
        return false;
    std::memset(object->path, 0, sizeof object->path);
    std::memcpy(object->path, path, length);
    return true;
}

} // namespace ovraster
