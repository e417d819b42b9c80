// Numeric grids of generated terrain for the terrain tools' tests.
#pragma once
#include "grid_fixtures.h"

#include <functional>

namespace terratest {

// Turns a height function of column and row into a stored numeric grid that the terrain tests can
// open. The function is sampled into memory first, since the value range is taken from the samples
// and set in the header before the first row is written. The finished grid is then reopened
// through its .tab path.
constexpr uint8_t kMetres = 7;

class TerrainFixture : public GridFixture {
protected:
    // A numeric grid of ncols x nrows nodes from (west, north), z in metres from height(c, r).
    GridHeader *Terrain(const std::string &name, int ncols, int nrows, double cell, double west,
                        double north, const std::function<float(int, int)> &height,
                        const char *coordSys = kPlane, uint8_t zUnits = kMetres,
                        double zMin = NAN, double zMax = NAN) {
        std::vector<std::vector<float>> rows(static_cast<size_t>(nrows),
                                             std::vector<float>(static_cast<size_t>(ncols)));
        float lo = 1e30f, hi = -1e30f;
        for (int r = 0; r < nrows; ++r)
            for (int c = 0; c < ncols; ++c) {
                rows[r][c] = height(c, r);
                // Null cells stay out of the range; one of them would otherwise pull the minimum
                // down to the null marker.
                if (rows[r][c] > kNullCell) {
                    lo = std::min(lo, rows[r][c]);
                    hi = std::max(hi, rows[r][c]);
                }
            }
        GridHeader *grid = nullptr;
        std::string tab = dir_.File(name + ".tab");
        EXPECT_EQ(ovCreateGrid(&grid, tab.c_str(), coordSys, west, west + (ncols - 1) * cell,
                               north - (nrows - 1) * cell, north, static_cast<uint16_t>(ncols),
                               static_cast<uint16_t>(nrows), OV_GRID_NUMERIC, 0, name.c_str()),
                  0u);
        if (!grid)
            return nullptr;
        grid->numericInfo->zMin = std::isnan(zMin) ? lo : zMin;
        // Flat terrain still gets a range one unit wide: height 0 everywhere gives 0 to 1. NaN
        // stands for a limit the caller leaves to the samples.
        grid->numericInfo->zMax = std::isnan(zMax) ? (hi > lo ? hi : lo + 1) : zMax;
        grid->numericInfo->zUnitsCode = zUnits;
        for (int r = 0; r < nrows; ++r) {
            EXPECT_EQ(ovWriteGRDRow(grid, static_cast<uint16_t>(r), 0,
                                    static_cast<uint16_t>(ncols), rows[r].data()),
                      0u);
        }
        EXPECT_EQ(ovFinishGridCreate(grid), 0u);
        return Open(tab);
    }

};

} // namespace terratest
