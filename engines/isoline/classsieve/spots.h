// Spots of one class: their detection by the outline walk and the row-scan take, and the mask
// and neighbour ring of one spot.
#pragma once
#include <cstdint>
#include <vector>

#include "ovblocks/block_arrays.h"

#include "sieve_grid.h"

namespace classsieve {

// A grid corner: corner (c, r) is where cells (c - 1, r - 1), (c, r - 1), (c - 1, r) and
// (c, r) meet.
struct Corner {
    int32_t c = 0, r = 0;
};

struct Spot {
    // The outline's corners in walking order without the closing repeat; a corner passed
    // twice occurs twice.
    ovblocks::BlkArr<Corner> vertices;
};

// The spots of value v in the grid's current state, in detection order: start cells by
// columns, within a column by rows; cells a spot takes start no later spot. `taken` is the
// caller's working map of cols x rows bytes (cleared here).
void DetectSpots(const T_net_parm &grid, int16_t v, std::vector<uint8_t> *taken,
                 ovblocks::BlkArr<Spot> *spots);

// What the decision needs of a spot.
struct SpotMask {
    int32_t c0 = 0, r0 = 0, width = 0, height = 0; // the vertices' bounding box
    std::vector<uint8_t> marked;                    // width x height, row after row
    int64_t cellCount = 0;
    std::vector<int16_t> ring; // the current values of the ring's cells, repeats included

    bool Marked(int c, int r) const {
        return c >= c0 && r >= r0 && c < c0 + width && r < r0 + height &&
               marked[static_cast<size_t>(r - r0) * width + (c - c0)] != 0;
    }
};

// False when a vertex lies in the last column or row of corners (such a spot stays as it is);
// otherwise the mask (the cell of every vertex, and the cells an odd number of outline edges
// lie at or left of on the line a third of a cell below each row's top), its cell count and
// the ring of unmarked cells around every vertex.
bool AnalyseSpot(const T_net_parm &grid, const Spot &spot, SpotMask *mask);

// The vertices the crossing scan runs over: runs of four or more on one vertical line, or of
// three or more on one horizontal line, reduced to their first and last, positions compared in
// map units with the tolerance 10^(e - 8) of their magnitude.
std::vector<Corner> ReduceCollinear(const T_net_parm &grid, const ovblocks::BlkArr<Corner> &v);

} // namespace classsieve
