/*
 * Turns raw elevation rows into denser output rows. BuildDemRow converts one raw row with DemCell
 * and leaves nulls between the profile columns; DensifyDemBlock then fills the gaps from two such
 * rows. It takes its source values from the profile columns alone, so no interpolated cell feeds
 * another cell's corners.
 */
#include "dem_blocks.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace ingest {

float DemCell(int16_t raw, double zResolution, double datum) {
    if (raw == kDemVoid)
        return kDemNullCell;
    const double z = double(raw) * zResolution + datum;
    // The negated test also catches NaN, which fails every comparison.
    if (!(std::fabs(z) <= double(FLT_MAX)))
        return kDemNullCell;
    return float(z);
}

bool DemCellPresent(float v) {
    // A threshold halfway to the null value, so no exact float comparison is needed.
    return v > -1e37f;
}

void BuildDemRow(const DemLattice &lattice, const int16_t *raw, float *out) {
    std::fill(out, out + lattice.Columns(), kDemNullCell);
    for (size_t j = 0; j < lattice.profiles; ++j)
        out[j * lattice.sx] = DemCell(raw[j], lattice.zResolution, lattice.datum[j]);
}

void DensifyDemBlock(const DemLattice &lattice, const float *next, float *block) {
    const size_t sx = lattice.sx, sy = lattice.sy, width = lattice.Columns();
    const size_t profiles = lattice.profiles;
    // Row 0 is spared because it already holds the current output row.
    std::fill(block + width, block + sy * width, kDemNullCell);
    const float inverse = 1.0f / float(sx * sy);
    for (size_t j = 0; j < profiles; ++j) {
        const size_t at = j * sx;
        const bool last = j + 1 == profiles;
        const float a = block[at];
        const float b = last ? kDemNullCell : block[at + sx];
        const float n1 = next ? next[at] : kDemNullCell;
        const float n2 = next && !last ? next[at + sx] : kDemNullCell;
        if (!DemCellPresent(a))
            continue;
        if (!last && sx > 1 && DemCellPresent(b)) {
            // With a = 10, b = 16 and sx = 3 the step is 2, giving 12 and 14.
            const float step = (b - a) / float(sx);
            float v = a;
            for (size_t l = 1; l < sx; ++l)
                block[at + l] = v += step;
        }
        if (next && sy > 1 && DemCellPresent(n1)) {
            const float step = (n1 - a) / float(sy);
            float v = a;
            for (size_t k = 1; k < sy; ++k)
                block[k * width + at] = v += step;
        }
        if (!last && next && sx > 1 && sy > 1 && DemCellPresent(b) && DemCellPresent(n1) &&
            DemCellPresent(n2)) {
            for (size_t k = 1; k < sy; ++k)
                for (size_t l = 1; l < sx; ++l) {
                    const float fx = float(l), fy = float(k);
                    const float gx = float(sx - l), gy = float(sy - k);
                    // Each corner weighs more the nearer it is. With sx = sy = 2 all four weights
                    // are 1 and the cell is their mean.
                    block[k * width + at + l] =
                        (gx * gy * a + fx * gy * b + gx * fy * n1 + fx * fy * n2) * inverse;
                }
        }
    }
}

} // namespace ingest
