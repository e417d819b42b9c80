// The written grid of a DEM from its raw profile rows: the elevations of one raw row placed at
// every sx-th output column, and the block of sy output rows between two raw rows filled
// across profiles, along them and inside each cell by linear and bilinear interpolation.
#pragma once
#include <cstddef>
#include <cstdint>

namespace ingest {

constexpr int16_t kDemVoid = -32767;
constexpr float kDemNullCell = -2e37f;

struct DemLattice {
    size_t profiles = 0;           // C: raw columns
    size_t sx = 1, sy = 1;         // output columns per profile step, output rows per raw step
    double zResolution = 1;        // metres or feet per raw unit
    const double *datum = nullptr; // the local datum elevation of each raw column
    size_t Columns() const { return (profiles - 1) * sx + 1; }
};

// raw * zResolution + datum as a cell; null when the value is beyond a cell's range, so that
// no elevation becomes an infinite cell.
float DemCell(int16_t raw, double zResolution, double datum);
bool DemCellPresent(float v);

// Output row (Columns() cells) from a raw row of C elevations: null everywhere but at the
// profile columns.
void BuildDemRow(const DemLattice &lattice, const int16_t *raw, float *out);

// block holds sy rows of Columns() cells, row 0 already the current output row; next is the
// output row of the following raw row, or null for the last one. Fills block row 0 between
// profiles and, with next, rows 1 to sy - 1 (null where a neighbour is void).
void DensifyDemBlock(const DemLattice &lattice, const float *next, float *block);

} // namespace ingest
