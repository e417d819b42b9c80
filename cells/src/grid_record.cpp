/*
 * Builds, fills and frees the in-memory record of a grid, and checks that a record looks like a
 * grid. Records and their parts come from calloc and go back through free, so a part that was
 * never set is a null pointer the freeing code can pass over. The constructors return null when
 * memory runs out, and FreeGridRecord takes the whole tree apart.
 */
#include "grid_record.h"

#include "bvcells/bvcells.h"
#include "grid_io.h"
#include "paths.h"
#include "twins.h"

#include <algorithm>

#include <cstdlib>
#include <cstring>

namespace cells {

void FreeHistogram(NumericGridInfo *info) {
    if (!info || !info->histogram)
        return;
    std::free(info->histogram->bins);
    std::free(info->histogram);
    // Cleared so that a second call, or a later FreeGridRecord, finds nothing to free.
    info->histogram = nullptr;
}

void FreeDictionaryEntries(ClassDictionary *dictionary) {
    if (!dictionary || !dictionary->entries)
        return;
    // highestIndex is itself a valid slot, so a value of 3 means four slots, 0 to 3. Unused slots
    // are null and skipped.
    for (uint32_t i = 0; i <= dictionary->highestIndex; ++i) {
        if (ClassEntry *entry = dictionary->entries[i]) {
            std::free(entry->label);
            std::free(entry);
        }
    }
    std::free(dictionary->entries);
    dictionary->entries = nullptr;
}

void FreeGridRecord(GridHeader *grid) {
    if (!grid)
        return;
    // Must come first, while the record and its path still exist.
    CloseHandle(*grid);
    for (char *text : {grid->path, grid->tabPath, grid->coordSys, grid->coordSysName,
                       grid->description, grid->unitsName})
        std::free(text);
    if (NumericGridInfo *info = grid->numericInfo) {
        FreeHistogram(info);
        std::free(info->zUnitsText);
        std::free(info);
    }
    if (ClassDictionary *dictionary = grid->classDictionary) {
        FreeDictionaryEntries(dictionary);
        std::free(dictionary);
    }
    std::free(grid);
}

char *NewText(const std::string &text, size_t capacity) {
    // At least capacity characters plus a terminator: with capacity 10, a 3-character text gets 11
    // bytes and a 15-character one gets 16.
    size_t size = std::max(capacity, text.size()) + 1;
    auto *buffer = static_cast<char *>(std::calloc(size, 1));
    if (buffer)
        std::memcpy(buffer, text.data(), text.size());
    return buffer;
}

// Returns the buffer that now holds the text: current if the value fits, else a new one, or null
// when memory runs out. In those last two cases current is neither changed nor freed, so the
// caller still has to deal with it.
char *StoreText(char *current, size_t capacity, const std::string &text, bool cut) {
    std::string value = cut && text.size() > capacity ? text.substr(0, capacity) : text;
    if (current && value.size() <= capacity) {
        // Clears capacity + 1 bytes, so current must be at least that large, as buffers from
        // NewText with the same capacity are.
        std::memset(current, 0, capacity + 1);
        std::memcpy(current, value.data(), value.size());
        return current;
    }
    return NewText(value, capacity);
}

GridRecordPtr NewGridRecord() {
    GridRecordPtr grid(static_cast<GridHeader *>(std::calloc(1, sizeof(GridHeader))));
    if (!grid)
        return nullptr;
    grid->path = NewText("", OV_PATH_CAPACITY);
    grid->tabPath = NewText("", OV_PATH_CAPACITY);
    grid->coordSys = NewText("", OV_COORDSYS_CAPACITY);
    grid->coordSysName = NewText("", OV_COORDSYS_CAPACITY);
    grid->description = NewText("", OV_DESCRIPTION_CAPACITY);
    grid->unitsName = NewText("", OV_UNITS_NAME_CAPACITY);
    if (!grid->path || !grid->tabPath || !grid->coordSys || !grid->coordSysName ||
        !grid->description || !grid->unitsName)
        return nullptr;
    return grid;
}

NumericGridInfo *NewNumericInfo() {
    auto *info = static_cast<NumericGridInfo *>(std::calloc(1, sizeof(NumericGridInfo)));
    if (!info)
        return nullptr;
    info->zUnitsText = NewText("", OV_Z_UNITS_CAPACITY);
    if (!info->zUnitsText) {
        std::free(info);
        return nullptr;
    }
    return info;
}

ClassDictionary *NewClassDictionary() {
    return static_cast<ClassDictionary *>(std::calloc(1, sizeof(ClassDictionary)));
}

ClassEntry *NewClassEntry() {
    return static_cast<ClassEntry *>(std::calloc(1, sizeof(ClassEntry)));
}

} // namespace cells

using namespace cells;

extern "C" {

BVCELLS_API int32_t ovValidateGrid(const GridHeader *grid) {
    // Written as a negated comparison so that a version that is not a number is refused too.
    if (!grid || !(grid->version >= 2.0f) || !grid->path)
        return 0;
    std::string ext = FileExtension(grid->path);
    if (grid->gridType == OV_GRID_NUMERIC)
        return ext == ".grd";
    if (grid->gridType == OV_GRID_CLASSIFIED)
        return ext == ".grc";
    return 0;
}
}

BVCELLS_TWIN(ovValidateGridStdCall, ovValidateGrid)
