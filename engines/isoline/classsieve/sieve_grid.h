// ClassSieve's build of the in-memory grid classes: f64 frame and steps, 16-bit z range,
// blank and cells. The rows hold the source's rows in file order (row 0 is the file's first
// row), so a cell (c, r) is z[r][c].
#pragma once
#include <cstdint>
#include <string>

#include "ovnumerics/net.h"

#include "bvcells/grid_records.h"

namespace classsieve {

struct SieveBuild : NetBuildDefaults {
    using Frame = double;
    using ZRange = int16_t;
    using Step = double;
    using Cell = int16_t;
    using Blank = int16_t;
    static constexpr bool kInitSetsBlank = false;
    static constexpr Blank kInitBlank = 0;
    static constexpr ZRange kMinZStart = 32767;
    static constexpr ZRange kMaxZStart = -32768;
};

class T_net_parm : public NetParm<SieveBuild> {
public:
    // The blank of the sieve's grids.
    static constexpr int16_t kBlank = -32768;

    // Stores v as the grid's blank value.
    void SetInputMould(int16_t v) { blank = v; }

    int16_t &At(int c, int r) { return z[r][c]; }
    int16_t At(int c, int r) const { return z[r][c]; }
    bool Inside(int c, int r) const { return c >= 0 && r >= 0 && c < cols && r < rows; }
};

// Sizes the grid after the source (frame, steps, counts, blank) with every cell blank. False
// when memory is missing.
bool ShapeLike(const GridHeader &source, T_net_parm *grid);

// Reads the cells straight from the grid file from byte 1024: 1-byte values as indices 0 to
// 255, 2-byte values as signed 16-bit numbers; then the z range. False when the file does not
// open or is short, or when a 2-byte cell holds a value above 32767 (it cannot be carried).
bool ReadCells(const GridHeader &source, T_net_parm *grid);

} // namespace classsieve
