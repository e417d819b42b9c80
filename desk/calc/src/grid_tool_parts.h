// What the grid tool dialogs (export, resize, reprojection, splicer, trim, conversion) share:
// the output names proposed beside a grid's table, the numbers of their panels and the
// lattice a cell size gives an extent.
#pragma once
#include <cstdint>
#include <string>

namespace ovdesk {

// The grid's .tab path without its last four characters, followed by suffix
// ("dem.tab", "_Resized.tab" gives "dem_Resized.tab").
std::string SuffixedTab(const std::string &tab, const std::string &suffix);

// A number in the number format with 15 digits and `decimals` decimals.
std::string NumberText(double value, int decimals);

// The nodes along an extent at a cell size: ceil(extent / cellSize + 1); 33000 (beyond any
// accepted grid) when that cannot be computed.
int64_t NodeCount(double extent, double cellSize);

// The file size in k of a grid of that lattice: (columns x rows x bytes + 1028) div 1024.
int64_t GridFileKilobytes(int64_t columns, int64_t rows, int32_t bytesPerValue);

// "<columns> x <rows>", in the number format without decimals.
std::string DimensionsText(int64_t columns, int64_t rows);

} // namespace ovdesk
