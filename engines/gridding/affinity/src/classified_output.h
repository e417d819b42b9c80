// The classified grid of a run and the coefficient table of a training.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "stack_files.h"

namespace affinity {

struct DictionaryEntry {
    std::string label;
    uint8_t red, green, blue;
};

// Writes the grid over the whole lattice: raster holds nrows rows of ncols class numbers
// (an index into the dictionary), the northern row first. Raises 924 when the grid cannot be
// created or finished; no grid is left then.
void WriteClassifiedGrid(const Lattice &lattice, const std::vector<uint8_t> &raster,
                         const std::vector<DictionaryEntry> &dictionary, const std::string &path);

// The table of float columns `names`, one row per coefficient row, each value with 8
// significant digits followed by a TAB; no coordinate system. Raises 497.
void WriteCoefficientTable(const std::vector<std::string> &names,
                           const std::vector<std::vector<double>> &rows, const std::string &path);

// The coefficient rows of a table: `rows` rows of every column. Raises 918 when the table
// cannot be opened, has not `columns` columns or fewer than `rows` rows, or a row cannot be
// read.
std::vector<std::vector<double>> ReadCoefficientTable(const std::string &path, int32_t columns,
                                                      int32_t rows);

} // namespace affinity
