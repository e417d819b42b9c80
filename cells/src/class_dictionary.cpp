// Adding classes to the dictionary of a classified grid.
#include "bvcells/bvcells.h"
#include "grid_record.h"
#include "result.h"
#include "twins.h"

#include <cstdlib>
#include <cstring>

using namespace cells;

extern "C" {

BVCELLS_API ApiErrorCode ovAddGRCDictItem(GridHeader *grid, uint16_t *index, const char *label,
                                          double value, uint32_t colour) {
    if (!ovValidateGrid(grid) || !index)
        return Fail(OV_API_ERROR(OV_ERR_INVALID));
    ClassDictionary *dict = grid->classDictionary;
    if (grid->gridType != OV_GRID_CLASSIFIED || !dict || (!dict->valueFlag && !label))
        return OV_ERR_NO_GRID;
    uint32_t chosen = 0;
    if (dict->classCount >= dict->highestIndex) {
        if (dict->highestIndex == 0xFFFF)
            return OV_ERR_NO_GRID;
        uint32_t elements = dict->highestIndex + 2u;
        auto *entries = static_cast<ClassEntry **>(std::calloc(elements, sizeof(ClassEntry *)));
        if (!entries)
            return Fail(OV_API_ERROR(OV_ERR_MEMORY));
        if (dict->entries)
            std::memcpy(entries + 1, dict->entries + 1, dict->highestIndex * sizeof(ClassEntry *));
        chosen = dict->highestIndex + 1u;
        ClassEntry *entry = NewClassEntry();
        if (!entry) {
            std::free(entries);
            return Fail(OV_API_ERROR(OV_ERR_MEMORY));
        }
        std::free(dict->entries);
        dict->entries = entries;
        dict->highestIndex = static_cast<uint16_t>(chosen);
        dict->entries[chosen] = entry;
    } else {
        for (chosen = 1; chosen <= dict->highestIndex && dict->entries[chosen]; ++chosen) {
        }
        ClassEntry *entry = NewClassEntry();
        if (!entry)
            return Fail(OV_API_ERROR(OV_ERR_MEMORY));
        dict->entries[chosen] = entry;
    }
    ClassEntry *entry = dict->entries[chosen];
    entry->red = static_cast<uint8_t>(colour);
    entry->green = static_cast<uint8_t>(colour >> 8);
    entry->blue = static_cast<uint8_t>(colour >> 16);
    if (dict->valueFlag) {
        entry->value = value;
    } else {
        entry->label = NewText(label, 0);
        if (!entry->label) {
            std::free(entry);
            dict->entries[chosen] = nullptr;
            return Fail(OV_API_ERROR(OV_ERR_MEMORY));
        }
    }
    ++dict->classCount;
    *index = static_cast<uint16_t>(chosen);
    return 0;
}

} // extern "C"

BVCELLS_TWIN(ovAddGRCDictItemStdCall, ovAddGRCDictItem)
