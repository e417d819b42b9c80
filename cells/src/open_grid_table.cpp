/*
 * Keeps the open grids in an array indexed by id, along with the current character set name and
 * the library's folder. TakeSlot and ReleaseSlot fill and empty the slots, and the lookups walk
 * them from 1 to the capacity. Slot 0 stays empty so that an id of 0 can mean no grid. No lock
 * guards this shared state, so calls that change it must not overlap with other calls.
 */
#include "open_grid_table.h"

#include "bvcells/bvcells.h"
#include "grid_record.h"
#include "result.h"
#include "twins.h"

#include "ovwin/module.h"

#include <cstring>
#include <new>
#include <vector>

namespace cells {

namespace {

// slots always has capacity + 1 entries, null where free, which lets the loops index up to and
// including capacity.
struct OpenGridTable {
    int32_t capacity = kTableGrowth;
    int32_t openCount = 0;
    std::vector<GridHeader *> slots = std::vector<GridHeader *>(kTableGrowth + 1, nullptr);

    ~OpenGridTable() {
        // Grids still open at unload are released without rewriting their headers.
        for (GridHeader *grid : slots)
            FreeGridRecord(grid);
    }
};

// Built on the first call, so it does not depend on the order in which static objects of different
// sources are set up.
OpenGridTable &Table() {
    static OpenGridTable table;
    return table;
}

struct CharSet {
    char name[OV_CHARSET_CAPACITY + 1] = "WindowsLatin1";
};

CharSet &CharSetName() {
    static CharSet charSet;
    return charSet;
}

// Refuses empty and overlong names, control characters, the double quote and DEL.
bool AcceptableCharSetName(const char *name) {
    size_t n = strnlen(name, OV_CHARSET_CAPACITY + 1);
    if (n == 0 || n > OV_CHARSET_CAPACITY)
        return false;
    for (size_t i = 0; i < n; ++i) {
        // Without the unsigned type, bytes from 0x80 up could be negative and be refused as
        // control characters.
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == '"' || c == 0x7F)
            return false;
    }
    return true;
}

} // namespace

int32_t TakeSlot(GridHeader *grid) {
    OpenGridTable &t = Table();
    for (int32_t id = 1; id <= t.capacity; ++id) {
        if (!t.slots[id]) {
            t.slots[id] = grid;
            ++t.openCount;
            return id;
        }
    }
    // The resize comes before the capacity changes, so a failure leaves the table as it was. With
    // all 256 slots taken, it makes 513 entries, the new id is 257 and the capacity becomes 512.
    try {
        t.slots.resize(static_cast<size_t>(t.capacity) + kTableGrowth + 1, nullptr);
    } catch (const std::bad_alloc &) {
        return 0;
    }
    int32_t id = t.capacity + 1;
    t.capacity += kTableGrowth;
    t.slots[id] = grid;
    ++t.openCount;
    return id;
}

void ReleaseSlot(int32_t id) {
    OpenGridTable &t = Table();
    // An id out of range or already free is ignored, so the count drops once per grid.
    if (id < 1 || id > t.capacity || !t.slots[id])
        return;
    t.slots[id] = nullptr;
    if (t.openCount > 0)
        --t.openCount;
}

int32_t SlotOf(const GridHeader *grid) {
    OpenGridTable &t = Table();
    // Free slots hold null too, so without this test a null grid would match the first of them.
    if (!grid)
        return 0;
    for (int32_t id = 1; id <= t.capacity; ++id)
        if (t.slots[id] == grid)
            return id;
    return 0;
}

int32_t TableCapacity() {
    return Table().capacity;
}

// The address of a function in this library leads to its own file rather than the host program's;
// the result is worked out once.
const std::string &ModuleDirectory() {
    static const std::string directory =
        win::DirectoryOf(win::ModulePathOf(reinterpret_cast<const void *>(&ovGetRevision)));
    return directory;
}

} // namespace cells

using namespace cells;

extern "C" {

// An id out of range is reported through Fail, while a free slot within range gives null without
// an error.
BVCELLS_API GridHeader *ovGetGridHeaderFromID(int32_t id) {
    OpenGridTable &t = Table();
    if (id < 1 || id > t.capacity) {
        Fail(OV_API_ERROR(OV_ERR_NO_GRID));
        return nullptr;
    }
    return t.slots[id];
}

BVCELLS_API GridHeader *ovGetGridHeaderFromName(const char *name) {
    OpenGridTable &t = Table();
    if (!name)
        return nullptr;
    for (int32_t id = 1; id <= t.capacity; ++id) {
        GridHeader *grid = t.slots[id];
        // The match is exact, case included, and the lowest id wins.
        if (grid && grid->tabPath && std::strcmp(grid->tabPath, name) == 0)
            return grid;
    }
    return nullptr;
}

BVCELLS_API int32_t ovGetNumGridsOpen(void) {
    OpenGridTable &t = Table();
    int32_t n = 0;
    for (int32_t id = 1; id <= t.capacity; ++id)
        n += t.slots[id] != nullptr;
    return n;
}

// Writes the pointers in id order without gaps or an end mark, so array needs room for
// ovGetNumGridsOpen entries.
BVCELLS_API ApiErrorCode ovGetOpenGridStructs(GridHeader **array) {
    OpenGridTable &t = Table();
    if (!array)
        return Fail(OV_API_ERROR(OV_ERR_INVALID));
    for (int32_t id = 1; id <= t.capacity; ++id)
        if (t.slots[id])
            *array++ = t.slots[id];
    return 0;
}

BVCELLS_API const char *ovGetCharSetName(void) {
    return CharSetName().name;
}

// Returns the name now in force, which is the old one when the new is null or refused.
BVCELLS_API const char *ovSetCharSetName(const char *name) {
    CharSet &charSet = CharSetName();
    if (name && AcceptableCharSetName(name)) {
        // Clearing the buffer supplies the terminator that memcpy leaves out.
        std::memset(charSet.name, 0, sizeof charSet.name);
        std::memcpy(charSet.name, name, std::strlen(name));
    }
    return charSet.name;
}

BVCELLS_API double ovGetRevision(void) {
    return 3.0;
}

} // extern "C"

BVCELLS_TWIN(ovGetNumGridsOpenStdCall, ovGetNumGridsOpen)
BVCELLS_TWIN(ovGetOpenGridStructsStdCall, ovGetOpenGridStructs)
BVCELLS_TWIN(ovGetCharSetNameStdCall, ovGetCharSetName)
BVCELLS_TWIN(ovSetCharSetNameStdCall, ovSetCharSetName)
BVCELLS_TWIN(ovGetRevisionStdCall, ovGetRevision)
