// The region value grid: the value of every region of a table spread over the cells whose
// centres lie inside its parts, written as a numeric grid described "Regions Grid".
#pragma once
#include "region_parts.h"

#include "bvcells/api_error.h"

#include <cstdint>
#include <string>
#include <vector>

#ifndef OV_PROGRESS_CALLBACK_DEFINED
#define OV_PROGRESS_CALLBACK_DEFINED
typedef int32_t (*ProgressCallback)(int32_t percent);
typedef int32_t (*ProgressTextCallback)(const char *text);
#endif

namespace census {

// A value of the window at or below this is no value; cells start at kNoValue.
constexpr float kNoValueLimit = -1e36f;
constexpr float kNoValue = -1e37f;

// The lattice over the regions' extent and the window of it that is kept. Cell (i, j) of
// the lattice has its centre at origin + (i + 1/2, j + 1/2) cell; window rows run south to
// north.
struct RegionValueGrid {
    int32_t totalColumns = 0, totalRows = 0;
    double originX = 0, originY = 0, cellSize = 0;
    std::string coordSys;
    std::string name; // the value column's name
    int32_t firstColumn = 0, firstRow = 0, lastColumn = -1, lastRow = -1;
    int32_t windowColumns = 0, windowRows = 0;
    std::vector<float> cells;

    float &At(int32_t windowColumn, int32_t windowRow) {
        return cells[static_cast<size_t>(windowRow) * windowColumns + windowColumn];
    }
};

// The arguments of ovPolygonsGrid.
struct PolygonsGridRequest {
    const char *tablePath = nullptr;
    const char *outputPath = nullptr;
    const char *coordSys = nullptr;
    int32_t valueColumn = 0;
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    double cellSize = 0;
    double sliverTolerance = 0;
    ProgressCallback progress = nullptr;
};

// The whole run; 0 or an ApiErrorCode (0x20000100 cancelled or more than 1e9 cells,
// 0x2000015F no region in the working extent, 0x20000191 | table error << 12, 0x2000016E
// arguments or a window that no grid can hold, the grid library's codes for the output).
ApiErrorCode MakeRegionValueGrid(const PolygonsGridRequest &request);

// Spreads one part's value over the cells of its centres (steps of the run, exposed for
// the tests): crossings by scan line, cells by pairs, the single cell of a part that holds
// no centre, the pooling with values already there. The part's Y must be snapped already;
// ymin and ymax of its rings are those before snapping.
class PartRasteriser {
public:
    explicit PartRasteriser(RegionValueGrid *grid);
    void Spread(const RegionPart &part);

private:
    // The lines of one ring: row k0 on `first`, every later row on its own scan line.
    struct RingLines {
        int32_t k0, k1;
        double first;
    };
    double ScanLine(int32_t row) const;
    RingLines LinesOf(const Ring &ring) const;
    // Pairs the crossings of lattice rows [base, end) into cells: those in the window are
    // kept (window indexes), all are counted.
    void PairRows(const RegionPart &part, const std::vector<RingLines> &lines, int32_t base,
                  int32_t end);
    RegionValueGrid *grid_;
    // One crossing list per lattice row of a batch: a part is scanned in batches of rows, so
    // a part far taller than the window never needs a list per row of its own height.
    std::vector<ovblocks::BlkArr<double>> crossings_;
    struct Cell {
        int32_t column, row;
    };
    ovblocks::BlkArr<Cell> kept_;
    int64_t total_ = 0; // the part's cells, inside the window or not
};

// Snaps the Y of every vertex of the row's rings down to a multiple of 1e-5; areas and Y
// ranges keep their values from before.
void SnapOrdinates(RowRegion *region);

// Turns rows of `columns` cells upside down in place: the grids' files run north to south,
// the engine's rows south to north.
void ReverseRows(std::vector<float> *cells, size_t columns);

// Writes the window as the grid (one block, north row first), with its z range, z units
// and colour stops; the cells are left north row first. 0 or the grid library's code (the
// file is taken away then).
ApiErrorCode WriteRegionValueGrid(RegionValueGrid *grid, const char *outputPath);

} // namespace census
