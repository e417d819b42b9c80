// A stack of numeric grids on one lattice: the checks against the first grid, the cell size
// of the stack, resampled copies of the grids of another cell size, the common region cut
// to an optional rectangle, and lattice rows read from every grid at once, nulls as 0.0 with
// the mask of the cells valid in all grids.
//
// The rows are read from the grids (or their copies) on demand, so a pass over the stack
// holds one row per grid and one mask row; a caller that needs the stack on disk writes the
// rows it reads.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bvcells/grid_records.h"
#include "ovfactor/ovfactor.h"
#include "progress.h"
#include "work_files.h"

namespace factor {

struct Extent {
    double xmin, ymin, xmax, ymax;
};

// What differs between the libraries that build the stack: their result numbers, their
// progress points (a negative point is not reported) and whether nulls are kept as read.
struct StackRules {
    int32_t tooFewGrids, otherCoordSys, otherUnits, workFileNotMade, noOverlap, rectOutside,
        rowNotRead, copyNotDeleted, cancelled;
    int32_t checkedPoint, cellSizePoint, resampledPoint, regionPoint;
    // Per grid: gridBase + i × 80 / N after the lattice is set (negative: the caller reports
    // its own per-grid points), then endPoint.
    int32_t gridBase, endPoint;
    bool keepNulls; // values as read (a null below -1e37) and the mask left at 1
};

// A progress point; false ends the preparation with the rules' `cancelled`.
using StackProgress = std::function<bool(int32_t percent)>;

// The intersection of the extents (touching edges overlap): 0, or 916 when two do not
// overlap or the intersection is empty.
int32_t CommonExtent(const std::vector<Extent> &extents, Extent *common);

class GridStack {
public:
    GridStack() = default;
    ~GridStack();
    GridStack(const GridStack &) = delete;
    GridStack &operator=(const GridStack &) = delete;

    int32_t Count() const { return static_cast<int32_t>(grids_.size()); }
    int32_t Columns() const { return ncols_; }
    int32_t Rows() const { return nrows_; }
    double CellSize() const { return cell_; }
    double X0() const { return x0_; }
    double Y0() const { return y0_; }

    // Lattice row j (from the south, west to east): values[g × Columns() + i] for grid g
    // (0.0 for a null) and mask[i] = 1 where every grid has a value; with keepNulls the
    // values as read and the mask all 1. 0, or rowNotRead when a grid row cannot be read.
    int32_t ReadRow(int32_t row, double *values, uint8_t *mask);

    // Closes the grids and deletes the resampled copies: 0, or copyNotDeleted.
    int32_t Release();

private:
    friend int32_t PrepareGridStack(int32_t, GridHeader **, const ExtentRect *, int32_t,
                                    const StackRules &, const StackProgress &, GridStack *);
    struct Member {
        GridHeader *grid = nullptr; // opened by the stack
        int32_t firstColumn = 0;    // of the lattice's west column
        int32_t firstRow = 0;       // from the south, of the lattice's south row
    };
    std::vector<Member> grids_;
    std::unique_ptr<WorkFiles> copies_;
    std::vector<float> row_;
    StackRules rules_{};
    int32_t ncols_ = 0, nrows_ = 0;
    double cell_ = 0, x0_ = 0, y0_ = 0;
};

// Checks the grids, in this order: fewer than 2 (911), coordinate systems without blanks
// (917) and distance units (918) against the first; then takes the cell size (cellRule 0
// the smallest, else the largest), resamples the others into copies in the first grid's
// folder (912 when no name or copy can be made), opens every grid (912), finds the common
// region (916), cuts it to rect (919 when it lies outside) and sets the lattice. Progress
// points 2, 5, 7, 12, then 20 + i × 80 / N per grid.
int32_t PrepareGridStack(int32_t count, GridHeader **grids, const ExtentRect *rect,
                         int32_t cellRule, const Progress &progress, GridStack *stack);

// The same under a library's own rules: rect may be null; every point goes to `progress`.
int32_t PrepareGridStack(int32_t count, GridHeader **grids, const ExtentRect *rect,
                         int32_t cellRule, const StackRules &rules, const StackProgress &progress,
                         GridStack *stack);

} // namespace factor
