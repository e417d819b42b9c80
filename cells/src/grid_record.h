// Making and freeing GridHeader records with their texts and parts.
#pragma once
#include "bvcells/grid_records.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace cells {

void FreeHistogram(NumericGridInfo *info);
void FreeDictionaryEntries(ClassDictionary *dictionary);
// Releases every text, the kept file handle, the numeric part or the dictionary, and the
// record itself. Null is ignored.
void FreeGridRecord(GridHeader *grid);

struct GridRecordDeleter {
    void operator()(GridHeader *grid) const { FreeGridRecord(grid); }
};
using GridRecordPtr = std::unique_ptr<GridHeader, GridRecordDeleter>;

// A zeroed record whose text fields hold empty texts with their capacities; null when out of
// memory.
GridRecordPtr NewGridRecord();
NumericGridInfo *NewNumericInfo();
ClassDictionary *NewClassDictionary();
ClassEntry *NewClassEntry();

// The buffer that a text field of the given capacity should point at to hold text: current,
// rewritten in place, when it fits (so pointers that callers were given stay valid), else a
// new one (cut false) or current with the text cut to the capacity (cut true). Null when out
// of memory; current is then untouched.
char *StoreText(char *current, size_t capacity, const std::string &text, bool cut);
// Packed records have unaligned pointer fields, so a field is never handled by its address:
// CELLS_SET_TEXT(grid->path, capacity, text, cut) is true when the field now holds text.
#define CELLS_SET_TEXT(field, capacity, text, cut)                                                 \
    ([&]() -> bool {                                                                               \
        char *stored_ = ::cells::StoreText((field), (capacity), (text), (cut));                    \
        if (stored_ && stored_ != (field)) {                                                       \
            std::free(field);                                                                      \
            (field) = stored_;                                                                     \
        }                                                                                          \
        return stored_ != nullptr;                                                                 \
    }())
// A copy of text in a new buffer of at least capacity + 1 bytes; null when out of memory.
char *NewText(const std::string &text, size_t capacity);

inline std::string TextOf(const char *text) {
    return text ? std::string(text) : std::string();
}

// Bytes per cell of a data kind (1, 2 or 4).
inline uint8_t BytesPerValue(uint8_t dataKind) {
    if (dataKind & OV_KIND_CODES32)
        return 4;
    if (dataKind & OV_KIND_BYTE_INDEX)
        return 1;
    return 2;
}
inline bool NumericKindValid(uint8_t dataKind) {
    return dataKind == 0 || dataKind == 1;
}
inline bool ClassifiedKindValid(uint8_t dataKind) {
    return dataKind == 0 || dataKind == 2 || dataKind == 16 || dataKind == 18;
}

inline uint64_t CellCount(const GridHeader &grid) {
    return static_cast<uint64_t>(grid.ncols) * grid.nrows;
}
inline uint64_t CellAreaBytes(const GridHeader &grid) {
    return CellCount(grid) * grid.bytesPerValue;
}

} // namespace cells
