/*
 * Brings a stack of grids onto one lattice and reads it row by row. PrepareGridStack checks the
 * headers, picks the cell size, resamples grids of another size into working files, opens
 * everything and stores each grid's offset into the shared region. ReadRow applies those offsets
 * and may be called only after the preparation has returned 0. Release closes the grids and
 * deletes the copies, and the destructor calls it for a stack left half built by a failure. Result
 * numbers, progress points and the treatment of nulls come from the StackRules kept in the stack.
 */
#include "grid_stack.h"

#include <algorithm>
#include <cmath>

#include "bvcells/bvcells.h"
#include "bvterra/bvterra.h"

namespace factor {
namespace {

// Lattice positions are whole numbers of cells apart; this much of a cell is taken for
// rounding of the coordinates.
constexpr double kSnap = 1e-6;

// CommonExtent's own answer when two extents do not overlap.
constexpr int32_t kNoOverlapCode = 916;

// A null text becomes an empty one, so a grid without a coordinate system matches one whose text
// is only blanks. Only the space character is dropped.
std::string WithoutBlanks(const char *text) {
    std::string s;
    for (const char *p = text ? text : ""; *p; ++p) {
        if (*p != ' ')
            s += *p;
    }
    return s;
}

// Without the snap, rounding could lose a cell: 0.3 / 0.1 comes out just below 3 in doubles and
// would be floored to 2.
int32_t Cells(double distance, double cell) {
    return static_cast<int32_t>(std::floor(distance / cell + kSnap));
}

} // namespace

// Extents that merely touch count as overlapping and give a region of zero width, which still
// holds one line of nodes. `extents` must not be empty, and *common is written only on success.
int32_t CommonExtent(const std::vector<Extent> &extents, Extent *common) {
    for (size_t a = 0; a < extents.size(); ++a) {
        for (size_t b = a + 1; b < extents.size(); ++b) {
            const Extent &p = extents[a], &q = extents[b];
            if (p.xmax < q.xmin || q.xmax < p.xmin || p.ymax < q.ymin || q.ymax < p.ymin)
                return kNoOverlapCode;
        }
    }
    Extent e = extents.at(0);
    for (const Extent &x : extents) {
        e.xmin = std::max(e.xmin, x.xmin);
        e.ymin = std::max(e.ymin, x.ymin);
        e.xmax = std::min(e.xmax, x.xmax);
        e.ymax = std::min(e.ymax, x.ymax);
    }
    if (e.xmax < e.xmin || e.ymax < e.ymin)
        return kNoOverlapCode;
    *common = e;
    return 0;
}

GridStack::~GridStack() { Release(); }

// The grids are closed first, since some of them may be the working copies removed next. A second
// call finds nothing left and returns 0. The destructor drops the result, so a caller who needs to
// know about a copy left behind must call this itself.
int32_t GridStack::Release() {
    for (Member &m : grids_) {
        if (m.grid)
            ovCloseGrid(reinterpret_cast<intptr_t>(m.grid));
        m.grid = nullptr;
    }
    grids_.clear();
    const bool removed = !copies_ || copies_->RemoveAll();
    copies_.reset();
    return removed ? 0 : rules_.copyNotDeleted;
}

// Fills `values` grid after grid, ncols_ numbers each, so it needs room for all grids. The mask is
// shared by the stack: one null in any grid clears the column, and no later grid sets it again.
// With keepNulls the values pass unchanged and the mask stays 1.
int32_t GridStack::ReadRow(int32_t row, double *values, uint8_t *mask) {
    std::fill(mask, mask + ncols_, uint8_t{1});
    row_.resize(static_cast<size_t>(ncols_));
    for (size_t g = 0; g < grids_.size(); ++g) {
        const Member &m = grids_[g];
        // Stack rows count from the south, the rows of ovReadGRDRow from the north. With 100 rows
        // and firstRow 10, stack row 0 is file row 89.
        const int32_t fromNorth = m.grid->nrows - 1 - (m.firstRow + row);
        if (ovReadGRDRow(m.grid, static_cast<uint16_t>(fromNorth),
                         static_cast<uint16_t>(m.firstColumn), static_cast<uint16_t>(ncols_),
                         row_.data()) != 0)
            return rules_.rowNotRead;
        double *out = values + g * static_cast<size_t>(ncols_);
        for (int32_t i = 0; i < ncols_; ++i) {
            if (rules_.keepNulls) {
                out[i] = row_[i];
            } else if (row_[i] < -1e37f) {
                out[i] = 0.0;
                mask[i] = 0;
            } else {
                out[i] = row_[i];
            }
        }
    }
    return 0;
}

int32_t PrepareGridStack(int32_t count, GridHeader **grids, const ExtentRect *rect,
                         int32_t cellRule, const StackRules &rules, const StackProgress &progress,
                         GridStack *stack) {
    // A negative point means that this step is not reported; otherwise a false answer from
    // `progress` ends the preparation.
    const auto report = [&](int32_t point) { return point < 0 || progress(point); };
    // Stored before the first return, because Release takes its result number from here even after
    // a failed preparation.
    stack->rules_ = rules;
    if (count < 2 || !grids)
        return rules.tooFewGrids;
    for (int32_t i = 0; i < count; ++i) {
        if (!grids[i] || !grids[i]->path)
            return rules.tooFewGrids;
    }
    const std::string firstSystem = WithoutBlanks(grids[0]->coordSys);
    for (int32_t i = 1; i < count; ++i) {
        if (WithoutBlanks(grids[i]->coordSys) != firstSystem)
            return rules.otherCoordSys;
        if (grids[i]->unitsCode != grids[0]->unitsCode)
            return rules.otherUnits;
    }
    if (!report(rules.checkedPoint))
        return rules.cancelled;

    double cell = grids[0]->cellSize;
    for (int32_t i = 1; i < count; ++i) {
        const double size = grids[i]->cellSize; // the record is packed
        cell = cellRule == 0 ? std::min(cell, size) : std::max(cell, size);
    }
    if (!report(rules.cellSizePoint))
        return rules.cancelled;

    stack->copies_ = std::make_unique<WorkFiles>(FolderOf(grids[0]->path));
    std::vector<std::string> paths;
    for (int32_t i = 0; i < count; ++i) {
        // Exact comparison works because `cell` was copied from one of these grids, so at least
        // one is used as it is. A size that differs only in its last digits is resampled.
        if (grids[i]->cellSize == cell) {
            paths.emplace_back(grids[i]->path);
            continue;
        }
        // The resizer names the files of a name without lower-case letters in capitals, so
        // the copy of a numbered name is "k.GRD" with "k.TAB".
        const std::string tab = stack->copies_->Reserve({"GRD", "TAB"});
        if (tab.empty() || ovResizeGrid(grids[i], cell, tab.c_str(), nullptr) != 0)
            return rules.workFileNotMade;
        paths.push_back(tab.substr(0, tab.size() - 3) + "GRD");
    }
    if (!report(rules.resampledPoint))
        return rules.cancelled;

    std::vector<Extent> extents;
    for (const std::string &path : paths) {
        GridHeader *grid = reinterpret_cast<GridHeader *>(ovOpenGrid(path.c_str(), nullptr));
        if (!grid)
            return rules.workFileNotMade;
        // Added before the checks below, so that a refused grid is still closed by Release.
        stack->grids_.push_back({grid, 0, 0});
        if (grid->gridType != 1 || grid->nrows < 1 || grid->ncols < 1)
            return rules.workFileNotMade;
        // The extents are read from the opened files, since a resampled copy need not end where
        // its source did.
        const Extent e = {grid->xmin, grid->ymin, grid->xmax, grid->ymax};
        extents.push_back(e);
    }
    Extent common{};
    if (CommonExtent(extents, &common) != 0)
        return rules.noOverlap;
    if (rect) {
        if (common.xmax < rect->xmin || rect->xmax < common.xmin || rect->ymax < common.ymin ||
            common.ymax < rect->ymin)
            return rules.rectOutside;
        // The cut keeps to the first grid's nodes inside the rectangle.
        const Extent &first = extents[0];
        // Rounds up to the next node: with first.xmin 0, cell 10 and a rectangle from 23, the
        // region starts at 30. The upper edges need no such step, as Cells rounds them down later.
        if (rect->xmin > common.xmin)
            common.xmin = first.xmin + std::ceil((rect->xmin - first.xmin) / cell - kSnap) * cell;
        if (rect->ymin > common.ymin)
            common.ymin = first.ymin + std::ceil((rect->ymin - first.ymin) / cell - kSnap) * cell;
        common.xmax = std::min(common.xmax, rect->xmax);
        common.ymax = std::min(common.ymax, rect->ymax);
        // Catches a rectangle that falls between two nodes: 23 ... 27 on a cell of 10 gives a
        // start of 30 and an end of 27.
        if (common.xmax < common.xmin - kSnap * cell || common.ymax < common.ymin - kSnap * cell)
            return rules.rectOutside;
    }
    if (!report(rules.regionPoint))
        return rules.cancelled;

    stack->cell_ = cell;
    stack->x0_ = common.xmin;
    stack->y0_ = common.ymin;
    // Extents run from node to node, hence the extra one: 0 ... 100 with cell 10 is 10 cells but
    // 11 columns.
    int32_t ncols = Cells(common.xmax - common.xmin, cell) + 1;
    int32_t nrows = Cells(common.ymax - common.ymin, cell) + 1;
    for (size_t g = 0; g < stack->grids_.size(); ++g) {
        GridStack::Member &m = stack->grids_[g];
        const double west = m.grid->xmin, south = m.grid->ymin;
        m.firstColumn = std::max(0, Cells(common.xmin - west, cell));
        m.firstRow = std::max(0, Cells(common.ymin - south, cell));
        // Grids whose nodes do not fall on whole cells read no column or row beyond their own.
        ncols = std::min(ncols, static_cast<int32_t>(m.grid->ncols) - m.firstColumn);
        nrows = std::min(nrows, static_cast<int32_t>(m.grid->nrows) - m.firstRow);
        // The grids share 80 points above the base: with base 20 and 4 grids the reports are 20,
        // 40, 60 and 80.
        if (rules.gridBase >= 0 && !report(rules.gridBase + static_cast<int32_t>(g) * 80 / count))
            return rules.cancelled;
    }
    if (ncols < 1 || nrows < 1)
        return rules.noOverlap;
    stack->ncols_ = ncols;
    stack->nrows_ = nrows;
    if (!report(rules.endPoint))
        return rules.cancelled;
    return 0;
}

} // namespace factor
