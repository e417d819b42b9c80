// Resampled grid sources: an open grid presented on another lattice (the nodes origin + i x
// cell size in x and y). Numeric grids are interpolated from their stored 16-bit codes
// (bilinear, with a triangle and edge rule where nodes are missing) or, when they already lie
// on the lattice with its cell size, read directly; classified grids take the nearest node,
// with class indices replaced by their rank in the grid's dictionary. Sources live in the
// library's SourceTable and are addressed by handle.
//
// Every operation clears the thread's last error when it starts. A failure returns 0 and
// leaves 0x28000000 + its number as the last error: 0x280001DF (a handle that fails the
// handle test, a lattice cell size at or below 0, a target of more than 65535 columns or
// rows, an aligned numeric grid without 2-byte cells, a class asked of a numeric source),
// 0x28000105 (no memory), 0x28000281 (the grid is not of the type asked for). Failures of
// the grid library's openers and readers keep the code they left.
#pragma once
#include "bvcells/grid_records.h"

#include <cstdint>

namespace terra {

// An open grid as splicing and resizing see it. Fields that do not apply to the grid's type
// are zero.
struct GridSummary {
    uint32_t gridType; // 1 numeric, 2 classified
    uint16_t ncols, nrows;
    double xmin, ymin, xmax, ymax;
    double cellSize;
    char coordSys[256];
    char zUnitsText[32];
    uint16_t classCount;
    float zMin, zMax;
    uint8_t zUnitsCode;
    uint16_t inflectionCount;
    ColourInflection inflections[OV_MAX_INFLECTIONS];
};

// The lattice grid a source serves.
struct SourceSummary {
    uint32_t gridType;
    uint16_t ncols, nrows;
    double xmin, ymin, xmax, ymax;
    double cellSize;
    float zMin, zMax;
    uint8_t zUnitsCode;
    char zUnitsText[32];
    char coordSys[256];
};

// One class of a classified source; label points into the shared class-label buffer and stays
// valid until the next class is asked for.
struct SourceClass {
    uint16_t index;
    uint8_t valueFlag;
    uint8_t red, green, blue;
    const char *label; // text dictionaries
    double value;      // value dictionaries
};

// With flags bit 0 set, gridOrPath is an open GridHeader; clear, it is a grid file path that
// the source opens through bvterra's ovOpenGrid (no raster handle) and closes when it closes.
// The source's handle, or 0.
constexpr uint32_t kSourceFromHeader = 1;
uint32_t OpenResampledSource(int32_t gridType, const void *gridOrPath, double cellSize,
                             double originX, double originY, uint32_t flags);
int DescribeResampledSource(uint32_t handle, SourceSummary *out);
// The GridSummary of the grid as it was when the source was opened.
int DescribeSourceGrid(uint32_t handle, GridSummary *out);
// count values of target row `row` from target column firstColumn: u16 codes (0 null) or,
// with asFloat, f32 values (null: the lowest f32) for numeric sources; u16 class ranks
// (0 null) for classified ones, which ignore asFloat.
int ReadResampledRow(uint32_t handle, void *out, uint16_t row, uint16_t firstColumn, uint16_t count,
                     int asFloat);
// On: a row cache, and the grid file kept open between reads. Off: both released.
int SetSourceActive(uint32_t handle, int on);
// 1 when a source was closed (with the grid it opened itself); its handle is dropped.
int CloseResampledSource(uint32_t handle);
int GetSourceClassCount(uint32_t handle, uint16_t *count);
// The class at 0-based position ordinal among the classes present, in ascending index order.
int GetSourceClass(uint32_t handle, uint16_t ordinal, SourceClass *out);

void DescribeGrid(const GridHeader &grid, GridSummary *out);
// Whether value lies on the lattice origin + i x cell; *index gets i when asked for.
bool IsOnLattice(double value, double origin, double cell, int32_t *index);
// 0 for index 0, for an index above the highest or without entry; otherwise the number of
// classes present among indices 1 to index.
uint16_t ClassRank(const ClassDictionary &dictionary, uint16_t index);

// The lowest f32, the null of rows read as values.
constexpr float kSourceNullValue = -3.4028235e38f;

} // namespace terra
