/*
 * Sums a numeric grid's values over the cells of a classified grid and writes the totals to a new
 * table. RunDemographicAnalysis reads the numeric grid, fits the class grid's window to its extent
 * and adds up the values that fall on each window cell. These steps share one ClassWindow and must
 * run in that order, since the window depends on the numeric extent, and the gathering on the
 * window's origin and zeroed values. The rows then come from TraceClassAreas, one per connected
 * area, or from AppendClassTotals, one per class index.
 */
#include "class_window.h"

#include "class_tracing.h"
#include "engine_frame.h"
#include "table_access.h"

#include "bvcells/bvcells.h"
#include "bvterra/bvterra.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace census {

namespace {

constexpr size_t kLabelRoom = 256;

// Converts toward zero and saturates, because casting a double outside the int32_t range is
// undefined: 3.9 gives 3, -3.9 gives -3 and 1e12 gives INT32_MAX.
int32_t Trunc(double v) {
    // The negated comparison lets NaN enter this branch as well, where it becomes 0.
    if (!(v > -2147483648.0))
        return v != v ? 0 : INT32_MIN;
    if (!(v < 2147483647.0))
        return INT32_MAX;
    return static_cast<int32_t>(v);
}

// A grid opened by path for one step, closed when the step ends.
class OpenedGrid {
public:
    // A null path leaves grid_ null, the same state as a failed open, so callers need only one
    // test.
    explicit OpenedGrid(const char *path)
        : grid_(path ? reinterpret_cast<GridHeader *>(ovOpenGrid(path, nullptr)) : nullptr) {}
    ~OpenedGrid() {
        if (grid_)
            ovCloseGrid(reinterpret_cast<intptr_t>(grid_));
    }
    // A copy would close the same grid a second time.
    OpenedGrid(const OpenedGrid &) = delete;
    OpenedGrid &operator=(const OpenedGrid &) = delete;
    GridHeader *get() const { return grid_; }

private:
    GridHeader *grid_;
};

// The name of the value column: the grid's description as the table library takes a
// column name (1 to 31 bytes, no control character or double quote, not "Class").
std::string ValueColumnName(const std::string &description) {
    std::string name = description.substr(0, 31);
    for (char &c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == '"' || c == 0x7F)
            c = ' ';
    // The lowered copy serves only the comparison, so "CLASS" is also replaced while other names
    // keep their case. An empty name and one of spaces only become "Value" too.
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    if (name.find_first_not_of(' ') == std::string::npos || lower == "class")
        return "Value";
    return name;
}

// Makes one pass over the touched range, then appends a row for each class index from 1. A class
// without cells there still gets a row, with 0. A row that fails to append shows a message box,
// and the result stays 0.
ApiErrorCode AppendClassTotals(ClassWindow *window, TableHandle table, bool densities) {
    const size_t classCount = window->labels.size();
    std::vector<float> count(classCount, 0.0f), sum(classCount, 0.0f);
    for (int32_t row = window->firstRow; row <= window->lastRow; ++row)
        for (int32_t col = window->firstColumn; col <= window->lastColumn; ++col) {
            const int32_t k = window->Class(col, row);
            // Cells of index 0 and cells whose index lies beyond the dictionary have no total to
            // go to and are skipped.
            if (k > 0 && static_cast<size_t>(k) < classCount) {
                // The cell counts even if no value was gathered onto it, so a density is taken
                // over the class's whole area in the range.
                count[static_cast<size_t>(k)] += 1;
                sum[static_cast<size_t>(k)] += window->Value(col, row);
            }
        }
    for (size_t k = 1; k < classCount; ++k) {
        float value = sum[k];
        if (densities)
            value = Density(value, window->cellSize, count[k]);
        const std::string text = ClassRowText(window->labels[k].c_str(), value);
        if (!TableAppendRow(table, text.c_str(), nullptr, nullptr))
            ShowMessageBox(kInsertRowError);
    }
    return 0;
}

} // namespace

std::string ClassRowText(const char *label, float value) {
    // Beyond the label, the largest float needs 47 characters with sign and six decimals; with the
    // separator and the terminator that makes 51, within the 64 added.
    std::vector<char> text(std::strlen(label) + 64);
    std::snprintf(text.data(), text.size(), "%s \t %f", label, static_cast<double>(value));
    return text.data();
}

float Density(float sum, double cellSize, float count) {
    // Keeps a class without cells from dividing by zero. Otherwise a sum of 24 over 3 cells of
    // size 2 gives 24 / (4 * 3) = 2.
    if (count <= 0)
        return 0;
    return static_cast<float>(sum / (cellSize * cellSize * count));
}

ApiErrorCode ReadNumericGrid(const char *path, RegionValueGrid *grid) {
    OpenedGrid opened(path);
    GridHeader *g = opened.get();
    if (!g || g->gridType != OV_GRID_NUMERIC)
        return OV_API_ERROR(kCensusGridNotOpened);
    grid->coordSys = g->coordSys ? g->coordSys : "";
    grid->name = g->description ? g->description : "";
    grid->windowColumns = grid->totalColumns = g->ncols;
    grid->windowRows = grid->totalRows = g->nrows;
    grid->originX = g->xmin;
    grid->originY = g->ymin;
    grid->cellSize = g->cellSize;
    grid->cells.resize(static_cast<size_t>(g->ncols) * g->nrows);
    // A nonzero answer means the block could not be read; it is reported like a grid that did not
    // open.
    if (ovReadGRDBlock(g, 0, 0, g->nrows, g->ncols, grid->cells.data()))
        return OV_API_ERROR(kCensusGridNotOpened);
    // The block arrives north row first, while GatherValues takes row 0 as the southernmost.
    ReverseRows(&grid->cells, g->ncols);
    return 0;
}

ApiErrorCode ReadClassWindow(const char *path, const RegionValueGrid &numeric,
                             ClassWindow *window) {
    OpenedGrid opened(path);
    GridHeader *g = opened.get();
    // The cell size is a divisor throughout the window arithmetic, so zero, negative and NaN sizes
    // are refused here.
    if (!g || g->gridType != OV_GRID_CLASSIFIED || !(g->cellSize > 0))
        return OV_API_ERROR(kCensusGridNotOpened);
    window->coordSys = g->coordSys ? g->coordSys : "";
    const double c = g->cellSize;
    window->cellSize = c;
    // The numeric grid's extent as the engine has always compared it: in single precision.
    const float nXmin = static_cast<float>(numeric.originX);
    const float nYmin = static_cast<float>(numeric.originY);
    const float nXmax =
        static_cast<float>((numeric.totalColumns - 1) * numeric.cellSize + numeric.originX);
    const float nYmax =
        static_cast<float>((numeric.totalRows - 1) * numeric.cellSize + numeric.originY);
    // The first class cell centre at or beyond the numeric grid's first, stepped there by
    // the cell size as the lattice runs (the jump only skips whole cells far away).
    const auto firstCentre = [c](double start, float limit) {
        double x = start;
        // The jump stops at least one cell short of the limit, and the loop below does the rest.
        // With start 0, c 10 and limit 25, skip is 1, x jumps to 10 and then steps to 20 and 30. A
        // start already at or past the limit is returned unchanged.
        const double skip = std::floor((limit - start) / c) - 1;
        if (skip > 0)
            x = start + skip * c;
        while (x < limit)
            x += c;
        return x;
    };
    window->x0 = firstCentre(g->xmin, nXmin);
    window->y0 = firstCentre(g->ymin, nYmin);
    // Offsets of the window within the class grid, counted from its west and south edges: x0 30
    // with xmin 0 and c 10 gives column 3.
    const int32_t firstColumn = Trunc((window->x0 - g->xmin) / c);
    const int32_t firstRow = Trunc((window->y0 - g->ymin) / c);
    // The window reaches the class cell that holds the numeric grid's last cell centre,
    // which lies up to half a numeric cell beyond its last class centre at or below that
    // centre; ending at that class centre would drop the values on the last cells.
    const double xEnd = nXmax + numeric.cellSize / 2, yEnd = nYmax + numeric.cellSize / 2;
    // The count includes both end cells, hence the + 1. Grids that do not overlap give zero or a
    // negative number, which becomes 0.
    window->columns = std::max(
        0, Trunc((std::min<double>(xEnd, (g->ncols - 1) * c + g->xmin) - window->x0) / c + 1));
    window->rows = std::max(
        0, Trunc((std::min<double>(yEnd, (g->nrows - 1) * c + g->ymin) - window->y0) / c + 1));
    // A window that would run past the class grid is emptied instead of being read.
    if (firstColumn + window->columns > g->ncols || firstRow + window->rows > g->nrows)
        window->columns = window->rows = 0;
    const size_t cells = static_cast<size_t>(window->columns) * window->rows;
    window->classes.assign(cells, 0);
    window->values.assign(cells, 0.0f);
    if (cells > 0) {
        std::vector<uint16_t> northFirst(cells);
        // The block's rows count from the north, firstRow from the south. With 100 grid rows, 20
        // window rows and firstRow 30, reading starts at row 50 and ends at 69, which is row 30
        // from the south.
        if (ovReadGRCBlock(g, static_cast<uint16_t>(g->nrows - window->rows - firstRow),
                           static_cast<uint16_t>(firstColumn), static_cast<uint16_t>(window->rows),
                           static_cast<uint16_t>(window->columns), northFirst.data()))
            return OV_API_ERROR(kCensusGridNotOpened);
        const size_t cols = static_cast<size_t>(window->columns);
        // Turns the rows south first and widens the indexes to int32_t, since area tracing marks a
        // cell by negating its index.
        for (size_t r = 0; r < static_cast<size_t>(window->rows); ++r)
            for (size_t col = 0; col < cols; ++col)
                window->classes[r * cols + col] =
                    northFirst[(static_cast<size_t>(window->rows) - 1 - r) * cols + col];
    }
    // Without a dictionary, labels still holds the entry for index 0, so a class index can always
    // be used directly as the subscript.
    const int32_t highest = g->classDictionary ? g->classDictionary->highestIndex : 0;
    window->labels.assign(static_cast<size_t>(highest) + 1, OwnedText());
    std::vector<char> label(kLabelRoom);
    for (int32_t i = 1; i <= highest; ++i) {
        ClassDictItem item{0, 0, 0, label.data()};
        // The buffer serves every item, so it is emptied first to keep an earlier label from
        // showing through.
        label[0] = '\0';
        if (ovGetGRCDictItem(g, i, &item) == 0)
            window->labels[static_cast<size_t>(i)].Assign(label.data());
    }
    return 0;
}

// Adds to window->values, so it must run once, on a window fresh from ReadClassWindow. It also
// sets the touched range, to which both ways of writing rows confine their scan.
void GatherValues(const RegionValueGrid &numeric, ClassWindow *window) {
    const double nc = numeric.cellSize, c = window->cellSize;
    const float nXmin = static_cast<float>(numeric.originX);
    const float nYmin = static_cast<float>(numeric.originY);
    for (int32_t j = 0; j < numeric.totalRows; ++j)
        for (int32_t i = 0; i < numeric.totalColumns; ++i) {
            const float v = numeric.cells[static_cast<size_t>(j) * numeric.totalColumns + i];
            // Skips cells without a value; the negated test drops NaN too, which would otherwise
            // spoil the whole sum.
            if (!(v > kNoValueLimit))
                continue;
            // Trunc cuts toward zero, so a position less than one class cell before x0 still lands
            // in column 0: with x0 30 and c 10, position 27 gives -0.3 and then 0.
            const int32_t col = Trunc(((i + 0.5) * nc + nXmin - window->x0) / c);
            const int32_t row = Trunc(((j + 0.5) * nc + nYmin - window->y0) / c);
            if (window->Inside(col, row))
                window->Value(col, row) += v;
        }
    // The same formula applied to the first and last numeric column and row, clamped to the
    // window. For an empty window the last index becomes -1, so loops over the range do nothing.
    window->firstColumn = std::max(0, Trunc((0.5 * nc + nXmin - window->x0) / c));
    window->lastColumn = std::min(
        window->columns - 1, Trunc(((numeric.totalColumns - 0.5) * nc + nXmin - window->x0) / c));
    window->firstRow = std::max(0, Trunc((0.5 * nc + nYmin - window->y0) / c));
    window->lastRow = std::min(window->rows - 1,
                               Trunc(((numeric.totalRows - 0.5) * nc + nYmin - window->y0) / c));
}

// Both grids are read before the table is created, so a grid that cannot be read leaves no new
// table.
ApiErrorCode RunDemographicAnalysis(const DemographicRequest &request) {
    if (!request.numericGrid || !request.classGrid || !request.resultTable)
        return OV_API_ERROR(kCensusInvalid);
    ProgressCallback progress = request.progress ? request.progress : DefaultProgress;
    RegionValueGrid numeric;
    if (ApiErrorCode rc = ReadNumericGrid(request.numericGrid->path, &numeric))
        return rc;
    ClassWindow window;
    if (ApiErrorCode rc = ReadClassWindow(request.classGrid->path, numeric, &window))
        return rc;
    GatherValues(numeric, &window);

    size_t width = 1; // the table library refuses a character column of width 0
    for (const OwnedText &label : window.labels)
        width = std::max(width, label.size());
    ColumnDescriptor columns[2] = {};
    std::snprintf(columns[0].name, sizeof columns[0].name, "%s", "Class");
    columns[0].type = kColumnChar;
    // The width field is a single byte, so the widest label is capped before the cast.
    columns[0].width = static_cast<uint8_t>(std::min<size_t>(width, 254));
    std::snprintf(columns[1].name, sizeof columns[1].name, "%s",
                  ValueColumnName(numeric.name).c_str());
    columns[1].type = kColumnFloat;
    CoordStruct cs{};
    if (request.regions)
        ovCoordString2CoordStruct(window.coordSys.c_str(), &cs);
    OpenTable table(TableCreate(request.resultTable, columns, 2, request.regions ? &cs : nullptr,
                                kTableCreateOption));
    if (!table)
        return TableFailure();
    // Only the tracing takes the progress callback; the class totals cannot be cancelled.
    ApiErrorCode rc = request.regions
                          ? TraceClassAreas(&window, table.get(), request.densities, progress)
                          : AppendClassTotals(&window, table.get(), request.densities);
    if (rc) {
        // A run that stops part way leaves no half-filled table behind.
        TableDrop(table.Release());
        return rc;
    }
    // Closing can fail as well, so success is reported only after it.
    return table.Close() ? 0 : TableFailure();
}

} // namespace census
