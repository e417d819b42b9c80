// The class dictionaries of classified grids: adding, copying, reading and changing classes,
// and counting the cells of each class.
#include "bvcells/bvcells.h"
#include "call_outs.h"
#include "grid_io.h"
#include "grid_record.h"
#include "result.h"
#include "twins.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace cells {

namespace {

// The entry at index, or null when the dictionary has no class there.
ClassEntry *EntryAt(const GridHeader *grid, uint32_t index) {
    // The callers rely on this one test for a null grid, a grid of another type and a missing
    // dictionary, so they may use grid freely once an entry has come back. Null stands both for an
    // index past highestIndex and for a free index in the middle of the array.
    if (!grid || grid->gridType != OV_GRID_CLASSIFIED)
        return nullptr;
    const ClassDictionary *dict = grid->classDictionary;
    if (!dict || !dict->entries || index > dict->highestIndex)
        return nullptr;
    return dict->entries[index];
}

void CopyLabel(const char *label, char *out) {
    std::strcpy(out, label);
}

// A copy of a dictionary's entries with the shape ovCopyGRCDict gives them: highestIndex + 2
// elements, element 0 and free indices null. Null when out of memory (nothing is kept).
ClassEntry **CopyEntries(const ClassDictionary &source) {
    // Indices 0 to highestIndex take highestIndex + 1 elements, and one more stays null as a
    // spare. With highestIndex 3 that makes 5 elements, of which 1 to 3 can be filled.
    const uint32_t elements = source.highestIndex + 2u;
    auto *entries = static_cast<ClassEntry **>(std::calloc(elements, sizeof(ClassEntry *)));
    if (!entries)
        return nullptr;
    // This local dictionary only gives FreeDictionaryEntries the shape it works on, so that a
    // failure halfway can release the entries made so far. The elements not reached yet are null
    // from calloc.
    ClassDictionary copy = {};
    copy.highestIndex = source.highestIndex;
    copy.entries = entries;
    for (uint32_t i = 1; source.entries && i <= source.highestIndex; ++i) {
        const ClassEntry *from = source.entries[i];
        if (!from)
            continue;
        ClassEntry *to = NewClassEntry();
        if (!to) {
            FreeDictionaryEntries(&copy);
            return nullptr;
        }
        // Stored before it is filled, so that the cleanup after a failed label copy finds this
        // entry too.
        entries[i] = to;
        to->reserved0 = from->reserved0;
        to->red = from->red;
        to->green = from->green;
        to->blue = from->blue;
        to->reserved4 = from->reserved4;
        to->value = from->value;
        // A class without a label is copied without one; only a failed copy of an existing label
        // gives up.
        if (from->label && !(to->label = NewText(from->label, 0))) {
            FreeDictionaryEntries(&copy);
            return nullptr;
        }
    }
    return entries;
}

// Keeps a file handle in the record for the length of one call when it had none.
class CallHandle {
public:
    explicit CallHandle(GridHeader &grid) : grid_(grid) {
        // A handle already in the record is used as it is, and owned_ stays false so that the
        // destructor leaves it open.
        if (HasHandle(grid))
            return;
        FileDescriptor fd;
        // A constructor has no result to return, so a failed open is remembered and the caller has
        // to ask Failed() before reading.
        if (!fd.Open(grid.path, OpenMode::Read)) {
            failed_ = true;
            return;
        }
        KeepHandle(grid, std::move(fd));
        owned_ = true;
    }
    ~CallHandle() {
        if (owned_)
            CloseHandle(grid_);
    }
    CallHandle(const CallHandle &) = delete;
    CallHandle &operator=(const CallHandle &) = delete;
    bool Failed() const { return failed_; }

private:
    GridHeader &grid_;
    bool owned_ = false;
    bool failed_ = false;
};

} // namespace

} // namespace cells

using namespace cells;

extern "C" {

BVCELLS_API ApiErrorCode ovAddGRCDictItem(GridHeader *grid, uint16_t *index, const char *label,
                                          double value, uint32_t colour) {
    if (!ovValidateGrid(grid) || !index)
        return Fail(OV_API_ERROR(OV_ERR_INVALID));
    ClassDictionary *dict = grid->classDictionary;
    // The flag decides which argument counts: a value dictionary takes the value and ignores the
    // label, any other needs a label and ignores the value.
    if (grid->gridType != OV_GRID_CLASSIFIED || !dict || (!dict->valueFlag && !label))
        return OV_ERR_NO_GRID;
    // The lowest free index; the class count only says whether to look, so that a count a
    // caller changed can never lead past the array.
    uint32_t chosen = 0;
    if (dict->entries && dict->classCount < dict->highestIndex)
        for (uint32_t i = 1; i <= dict->highestIndex && !chosen; ++i)
            if (!dict->entries[i])
                chosen = i;
    // The pointer frees only the entry itself, not its label, so the returns below that come after
    // the label was copied have to free the label by hand.
    std::unique_ptr<ClassEntry, decltype(&std::free)> entry(NewClassEntry(), &std::free);
    if (!entry)
        return Fail(OV_API_ERROR(OV_ERR_MEMORY));
    // Red is the lowest byte of colour: 0x0080FF gives red 255, green 128 and blue 0.
    entry->red = static_cast<uint8_t>(colour);
    entry->green = static_cast<uint8_t>(colour >> 8);
    entry->blue = static_cast<uint8_t>(colour >> 16);
    if (dict->valueFlag) {
        entry->value = value;
    } else if (!(entry->label = NewText(label, 0))) {
        return Fail(OV_API_ERROR(OV_ERR_MEMORY));
    }
    if (chosen == 0) {
        // Every index up to the highest is taken: the array grows by one, and a dictionary
        // that already ends at the largest index refuses the class instead of wrapping.
        if (dict->highestIndex == 0xFFFF) {
            std::free(entry->label);
            return OV_ERR_NO_GRID;
        }
        // highestIndex is still the old one here, so this is exactly one element for each index
        // from 0 to the new highest. With highestIndex 3 there are 5 elements, entries 1 to 3 are
        // carried over and the new class gets index 4.
        uint32_t elements = dict->highestIndex + 2u;
        auto *entries = static_cast<ClassEntry **>(std::calloc(elements, sizeof(ClassEntry *)));
        if (!entries) {
            std::free(entry->label);
            return Fail(OV_API_ERROR(OV_ERR_MEMORY));
        }
        if (dict->entries)
            std::memcpy(entries + 1, dict->entries + 1, dict->highestIndex * sizeof(ClassEntry *));
        std::free(dict->entries);
        dict->entries = entries;
        chosen = dict->highestIndex + 1u;
        dict->highestIndex = static_cast<uint16_t>(chosen);
    }
    // The dictionary owns the entry from here on. Nothing after this point can fail, so the array
    // and the count change together.
    dict->entries[chosen] = entry.release();
    ++dict->classCount;
    *index = static_cast<uint16_t>(chosen);
    return 0;
}

BVCELLS_API ApiErrorCode ovCopyGRCDict(const GridHeader *source, GridHeader *destination) {
    if (!ovValidateGrid(source) || !ovValidateGrid(destination) || source == destination)
        return Fail(OV_API_ERROR(OV_ERR_INVALID));
    if (source->gridType != OV_GRID_CLASSIFIED || destination->gridType != OV_GRID_CLASSIFIED ||
        !source->classDictionary || !destination->classDictionary)
        return Fail(OV_API_ERROR(OV_ERR_WRONG_KIND));
    const ClassDictionary &from = *source->classDictionary;
    // Copied in full before the destination gives up anything, so that running out of memory
    // leaves its old dictionary intact.
    ClassEntry **entries = CopyEntries(from);
    if (!entries)
        return Fail(OV_API_ERROR(OV_ERR_MEMORY));
    ClassDictionary &to = *destination->classDictionary;
    FreeDictionaryEntries(&to);
    to.entries = entries;
    to.valueFlag = from.valueFlag;
    to.highestIndex = from.highestIndex;
    to.classCount = from.classCount;
    return 0;
}

BVCELLS_API ApiErrorCode ovGetGRCDictItem(const GridHeader *grid, int32_t index,
                                          ClassDictItem *item) {
    const ClassEntry *entry = index >= 0 ? EntryAt(grid, static_cast<uint32_t>(index)) : nullptr;
    // A class that has only a value and no label is reported like a missing one, since this call
    // hands out text and colour.
    if (!entry || !entry->label || !item || !item->label)
        return Fail(OV_API_ERROR(OV_ERR_NO_CLASS));
    CopyLabel(entry->label, item->label);
    item->red = entry->red;
    item->green = entry->green;
    item->blue = entry->blue;
    return 0;
}

BVCELLS_API ApiErrorCode ovUpdateClassString(GridHeader *grid, uint16_t index, const char *label) {
    ClassEntry *entry = EntryAt(grid, index);
    if (!entry || !label)
        return Fail(OV_API_ERROR(OV_ERR_INVALID));
    if (grid->dataKind & OV_KIND_VALUE_DICT)
        return Fail(OV_API_ERROR(OV_ERR_WRONG_KIND));
    // The new text is made before the old one is freed: a failure keeps the old label, and label
    // may even point at the text being replaced.
    char *copy = NewText(label, 0);
    if (!copy)
        return Fail(OV_API_ERROR(OV_ERR_MEMORY));
    std::free(entry->label);
    entry->label = copy;
    grid->dirty = 1;
    return 0;
}

BVCELLS_API ApiErrorCode ovUpdateClassColor(GridHeader *grid, uint16_t index, uint8_t red,
                                            uint8_t green, uint8_t blue) {
    ClassEntry *entry = EntryAt(grid, index);
    if (!entry)
        return Fail(OV_API_ERROR(OV_ERR_INVALID));
    entry->red = red;
    entry->green = green;
    entry->blue = blue;
    grid->dirty = 1;
    // With a rasterHandle in the record the display is told as well, in the same packing
    // ovAddGRCDictItem takes, red in the lowest byte.
    if (void *display = grid->rasterHandle)
        DisplaySetClassColour(display, index, red | (green << 8) | (blue << 16));
    return 0;
}

BVCELLS_API ApiErrorCode MBGetGRCDict(const GridHeader *grid, ClassDictItem *items) {
    if (!grid)
        return Fail(OV_API_ERROR(OV_ERR_INVALID));
    const ClassDictionary *dict = grid->classDictionary;
    if (!dict || !dict->entries)
        return 0;
    // Items are filled without gaps, so the place of an item is not its class index: labelled
    // classes at 1 and 3 go to items[0] and items[1].
    ClassDictItem *next = items;
    for (uint32_t i = 0; i <= dict->highestIndex; ++i) {
        const ClassEntry *entry = dict->entries[i];
        if (!entry || !entry->label)
            continue;
        // An item with a null label pointer ends the caller's array. If a class is still left
        // then, the call fails, but the items before it are already filled.
        if (!next || !next->label)
            return Fail(OV_API_ERROR(OV_ERR_OUTSIDE));
        next->red = entry->red;
        next->green = entry->green;
        next->blue = entry->blue;
        CopyLabel(entry->label, next->label);
        ++next;
    }
    return 0;
}

BVCELLS_API ApiErrorCode ovGetGRCHistogram(GridHeader *grid, uint32_t *counts) {
    if (!grid || !grid->path || !counts)
        return Fail(OV_API_ERROR(OV_ERR_INVALID));
    if (grid->gridType != OV_GRID_CLASSIFIED)
        return Fail(OV_API_ERROR(OV_ERR_WRONG_KIND));
    const uint16_t ncols = grid->ncols;
    std::unique_ptr<uint16_t[]> row(new (std::nothrow) uint16_t[ncols ? ncols : 1]);
    if (!row)
        return Fail(OV_API_ERROR(OV_ERR_MEMORY));
    // Set up before the loop so that the record holds an open file during all the row reads; each
    // return below closes it again if it was opened here.
    CallHandle handle(*grid);
    if (handle.Failed())
        return Fail(OV_API_ERROR(OV_ERR_OPEN));
    // Counted per call first, so that a failed read leaves the caller's counts as they were.
    const uint32_t bins = (grid->classDictionary ? grid->classDictionary->highestIndex : 0) + 1u;
    // The empty parentheses set every bin to zero. Index 0 has a bin of its own, hence one more
    // than highestIndex.
    std::unique_ptr<uint32_t[]> added(new (std::nothrow) uint32_t[bins]());
    if (!added)
        return Fail(OV_API_ERROR(OV_ERR_MEMORY));
    for (uint16_t r = 0; r < grid->nrows; ++r) {
        if (uint32_t number = ovReadGRCRow(grid, r, 0, ncols, row.get()))
            return Fail(OV_API_ERROR(number));
        for (uint16_t c = 0; c < ncols; ++c)
            ++added[row[c]];
    }
    // Added to the caller's numbers, not stored over them, so the caller clears the array first or
    // gathers several grids in it. It needs highestIndex + 1 elements.
    for (uint32_t i = 0; i < bins; ++i)
        counts[i] += added[i];
    return 0;
}

} // extern "C"

BVCELLS_TWIN(ovAddGRCDictItemStdCall, ovAddGRCDictItem)
BVCELLS_TWIN(ovCopyGRCDictStdCall, ovCopyGRCDict)
BVCELLS_TWIN(ovGetGRCDictItemStdCall, ovGetGRCDictItem)
BVCELLS_TWIN(ovUpdateClassStringStdCall, ovUpdateClassString)
BVCELLS_TWIN(ovUpdateClassColorStdCall, ovUpdateClassColor)
BVCELLS_TWIN(ovGetGRCHistogramStdCall, ovGetGRCHistogram)
