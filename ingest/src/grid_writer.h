// The importer's own build of the grid-writing operations: a grid is created at full size,
// given its z range or its classes, written by rows, and finished with its header, class
// dictionary, trailer and .tab companion, or cancelled (its file deleted). The header layout
// and the cell encoding are the grid library's own source, built into this library.
//
// Every operation answers 1 (or a handle) on success and 0 on failure, with an ApiErrorCode
// left as the thread's last error. Handles are valid from create until finish or cancel.
#pragma once
#include "bvcells/grid_records.h"

#include <cstdint>

namespace ingest {

struct CreatedGrid;
using GridHandle = CreatedGrid *;

// Kind word of a new grid (the IMPORTINFO kind).
constexpr uint32_t kGridNumeric = 1;
constexpr uint32_t kGridClassified = 2;
constexpr uint32_t kGridWideCodes = 0x80000000u;    // numeric: 4-byte codes
constexpr uint32_t kGridWideClasses = 0x08000000u;  // classified: 2-byte class indices
constexpr uint32_t kGridWideClassesB = 0x04000000u; // classified: also 2-byte indices
constexpr uint32_t kGridNoClear = 0x02000000u;      // classified: cells need no clearing
// Bits a kind word must not hold (written as two masks: they are bit sets, not result codes).
constexpr uint32_t kNumericForbidden = 0x3C000000u | 0xFFFCu;
constexpr uint32_t kClassifiedForbidden = 0x30000000u | 0xFFFCu;

// One class handed to ovAddGRCDictItem; the label is copied.
struct ClassItem {
    uint32_t notUsed;
    uint16_t classCode;
    const char *label;
    uint8_t red, green, blue;
};

// path: its extension becomes ".grd" or ".grc" and ".tab" for the companion. zUnits: a unit
// code byte; code 65 is followed by the units text (at most 31 characters). Refused (0):
// fewer than two rows or columns, empty extents, forbidden kind bits, a clause or file name
// that cannot stand on one line of the .tab, a units text too long, cells that are not
// square, a file of 4 GB or more, a file that cannot be created or sized.
GridHandle ovCreateGrid(const char *path, const char *coordSys, double xmin, double xmax,
                        double ymin, double ymax, uint16_t ncols, uint16_t nrows,
                        const char *description, uint32_t kind, const uint8_t *zUnits,
                        uint32_t reserved);
// Before the first row of a numeric grid: values are encoded against [zMin, zMax] as they are
// written. Without it they are kept as f32 in the grid file until finish.
int ovSetZRange(GridHandle grid, float zMin, float zMax);
// Before finish, a numeric grid's colour ramp; stops beyond the 64 a grid keeps are not taken.
int ovSetInflections(GridHandle grid, uint16_t count, const ColourInflection *stops);
// The next class index (1, 2, ...) of a classified grid.
int ovAddGRCDictItem(GridHandle grid, const ClassItem *item);
// Numeric: f32 values (at or below -1e37 null). Classified: u16 class indices.
int ovWriteGRDRow(GridHandle grid, const void *values, uint16_t row, uint16_t firstCol,
                  uint16_t count);
inline int ovWriteGRCRow(GridHandle grid, const uint16_t *indices, uint16_t row, uint16_t firstCol,
                         uint16_t count) {
    return ovWriteGRDRow(grid, indices, row, firstCol, count);
}
int ovWriteGRDBlock(GridHandle grid, const float *values, uint16_t firstRow, uint16_t firstCol,
                    uint16_t colCount, uint16_t rowCount, uint32_t stride);
// Key and value for the .tab's metadata block; refused for an empty key and for a text with
// a double quote or a line break.
int ovAddMetaData(GridHandle grid, const char *key, const char *value);
// Encodes kept values, writes header, dictionary, trailer and .tab, and frees the handle.
int ovFinishGridCreate(GridHandle grid);
// Deletes the grid file and frees the handle.
int ovCancelGridCreate(GridHandle grid);

// The character-set name written into new .tab files (at most 13 characters).
void SetTabCharSet(const char *name);
const char *TabCharSet();

} // namespace ingest
