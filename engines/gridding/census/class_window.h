// Demographic apportioning: a numeric grid's values gathered onto the cells of a classified
// grid's window and summed per class, or per connected class area (class_tracing.h), into a
// new table.
#pragma once
#include "owned_text.h"
#include "region_value_grid.h"

#include "bvcells/api_error.h"
#include "bvcells/grid_records.h"

#include <cstdint>
#include <string>
#include <vector>

namespace census {

// The classified grid's cells over the numeric grid, with the values gathered onto them.
// Cell (column, row) has its centre at (x0 + column c, y0 + row c); rows run south to north.
// Class indexes are held wide: a traced cell holds its index negated.
struct ClassWindow {
    double x0 = 0, y0 = 0, cellSize = 0;
    int32_t columns = 0, rows = 0;
    std::vector<int32_t> classes;
    std::vector<float> values;
    std::vector<OwnedText> labels; // by class index; index 0 holds nothing
    // The cells that can receive values (inclusive); empty when last < first.
    int32_t firstColumn = 0, firstRow = 0, lastColumn = -1, lastRow = -1;
    std::string coordSys;

    bool Inside(int32_t column, int32_t row) const {
        return column >= 0 && column < columns && row >= 0 && row < rows;
    }
    int32_t &Class(int32_t column, int32_t row) {
        return classes[static_cast<size_t>(row) * columns + column];
    }
    float &Value(int32_t column, int32_t row) {
        return values[static_cast<size_t>(row) * columns + column];
    }
    const char *Label(int32_t index) const {
        return index > 0 && static_cast<size_t>(index) < labels.size() ? labels[index].c_str() : "";
    }
};

struct DemographicRequest {
    const GridHeader *numericGrid = nullptr;
    const GridHeader *classGrid = nullptr;
    const char *resultTable = nullptr;
    bool regions = false;
    bool densities = false;
    ProgressCallback progress = nullptr;
};

// The whole run; 0 or an ApiErrorCode (0x20000102 a grid not opened or read, 0x20000191 |
// table error << 12 the result table not made or closed, 0x20000100 cancelled).
ApiErrorCode RunDemographicAnalysis(const DemographicRequest &request);

// The steps, exposed for the tests. The numeric grid read whole, south row first.
ApiErrorCode ReadNumericGrid(const char *path, RegionValueGrid *grid);
// The classified grid's window over the numeric grid, its labels, and the gathered values.
ApiErrorCode ReadClassWindow(const char *path, const RegionValueGrid &numeric, ClassWindow *window);
void GatherValues(const RegionValueGrid &numeric, ClassWindow *window);

// A row's text: "label \t value" with six decimals.
std::string ClassRowText(const char *label, float value);

// value / (c c count), 0 for a class without cells.
float Density(float sum, double cellSize, float count);

} // namespace census
