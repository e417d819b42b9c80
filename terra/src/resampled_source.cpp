/*
 * Presents a grid as if its nodes lay on a lattice with a caller's origin and cell size, one
 * target row at a time. OpenResampledSource borrows or opens the grid, picks the lattice nodes
 * that cover it and returns a handle under which this state is kept. ReadResampledRow then yields
 * class ranks of the nearest node for classified grids, or interpolated codes or values for
 * numeric ones. SetSourceActive may be switched on in between to give the readers a row cache,
 * which pays off when rows are read in sequence. CloseResampledSource ends the use of the handle
 * and closes the grid if it was opened here.
 */
#include "resampled_source.h"

#include "bvcells/bvcells.h"
#include "bvterra/bvterra.h"

#include "handle_tables.h"
#include "step_failure.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace terra {

namespace {

// Reported when the grid is not of the type the caller asked for.
constexpr uint32_t kWrongType = 641;

// The state behind one handle. The grid pointer is borrowed unless ownsGrid is set.
struct ResampledSource {
    GridHeader *grid = nullptr;
    int32_t gridType = 0;
    double originX = 0, originY = 0, cellSize = 0;
    bool ownsGrid = false;
    // The row cache while active: one converted source row (classified) or two source rows of
    // stored codes (numeric, upperRow and lowerRow point into it).
    std::vector<uint16_t> rowCache;
    // True only while active and while the buffer holds what cachedRow says; a failed read clears
    // it.
    bool cacheValid = false;
    int32_t cachedRow = -1; // classified: the target row; numeric: the upper source row
    bool active = false;
    GridSummary gridSummary{};
    SourceSummary target{};
    // Positions of the outermost target nodes. Target row 0 lies at yb and rows run downwards,
    // while columns run upwards from xa.
    double xa = 0, xb = 0, ya = 0, yb = 0;
    // Numeric: the grid's own nodes are the lattice nodes, so rows are passed on without
    // interpolation.
    bool aligned = false;
    bool sameCell = false; // classified: the grid's cell size is the lattice's
    // The two halves of the cache swap roles as reading moves by a row, so upperRow may point to
    // the second half.
    uint16_t *upperRow = nullptr;
    uint16_t *lowerRow = nullptr;
    float zMin = 0, zMax = 0;
    // Width of the band along the grid's border where nodes already count as outside.
    double tolerance = 0;
    std::vector<uint16_t> ranks; // classified: rank of each class index
};

// The difference is judged relative to the larger size: 30 and 30.000000001 differ by 1e-9, below
// 3e-9, and count as equal. The comparison is strict, so two zeros do not.
bool SameSize(double a, double b) {
    return std::fabs(a - b) < 1e-10 * std::max(std::fabs(a), std::fabs(b));
}

ResampledSource *Find(uint32_t handle) {
    void *object = nullptr;
    if (!LookUpHandle(SourceTable(), handle, &object) || !object)
        return nullptr;
    return static_cast<ResampledSource *>(object);
}

// Fast access is switched off while the grid is still open, and the handle is dropped last. A null
// source is accepted, in which case only the handle goes.
void Release(uint32_t handle, ResampledSource *source) {
    if (source) {
        if (source->active && source->grid)
            ovFastAccess(source->grid, 0);
        if (source->ownsGrid && source->grid)
            ovCloseGrid(reinterpret_cast<intptr_t>(source->grid));
        delete source;
    }
    DropHandle(SourceTable(), handle);
}

void CloseFromTable(uint32_t handle) {
    CloseResampledSource(handle);
}
// Runs during static initialisation and registers the closer with the handle tables.
// CloseFromTable exists because CloseResampledSource returns a value the callback type has no room
// for.
[[maybe_unused]] const bool closerRegistered = (SetSourceCloser(&CloseFromTable), true);

// Lattice nodes whose nearest grid node exists.
bool ClassifiedTarget(ResampledSource *s) {
    // Starts from lattice nodes at or outside each border and steps inwards until the nearest grid
    // row or column exists. With ymin = 100, ymax = 190, ten rows and both cell sizes 10, an
    // origin of 3 starts ya at 93, whose nearest row is 10; one step to 103 gives row 9, which
    // exists.
    const GridSummary &g = s->gridSummary;
    const double c = s->cellSize, ox = s->originX, oy = s->originY, gs = g.cellSize;
    auto nearestRow = [&](double y) { return std::floor((g.ymax - y) / gs + 0.5); };
    auto nearestColumn = [&](double x) { return std::floor((x - g.xmin) / gs + 0.5); };
    // Each walk ends within two steps of its start; the limits only guard odd inputs.
    double ya = std::floor((g.ymin - oy) / c) * c + oy;
    for (int i = 0; i < 4 && nearestRow(ya) >= g.nrows; ++i)
        ya += c;
    double yb = std::ceil((g.ymax - oy) / c) * c + oy;
    for (int i = 0; i < 4 && nearestRow(yb) < 0; ++i)
        yb -= c;
    double xa = std::floor((g.xmin - ox) / c) * c + ox;
    for (int i = 0; i < 4 && nearestColumn(xa) < 0; ++i)
        xa += c;
    double xb = std::ceil((g.xmax - ox) / c) * c + ox;
    for (int i = 0; i < 4 && nearestColumn(xb) >= g.ncols; ++i)
        xb -= c;
    // One node more than the number of steps, with 0.5 added so that rounding error in the
    // quotient cannot lose one.
    double cols = std::floor((xb - xa) / c + 1.5), rows = std::floor((yb - ya) / c + 1.5);
    // Written as a negated range so that NaN is refused too; the counts must fit in 16 bits.
    if (!(cols >= 1 && cols <= 65535 && rows >= 1 && rows <= 65535))
        return false;
    s->xa = xa, s->xb = xb, s->ya = ya, s->yb = yb;
    s->target.ncols = static_cast<uint16_t>(cols);
    s->target.nrows = static_cast<uint16_t>(rows);
    s->target.cellSize = c;
    s->sameCell = SameSize(gs, c);
    return true;
}

// The first lattice node at or below lo, and the first beyond hi.
void LatticeSpan(double lo, double hi, double c, double phase, double *a, double *b) {
    // With lo = 103, hi = 148, c = 10 and phase 5, first goes from 105 to 95 and last from 155 to
    // 145, so the span runs from 95 to 155. It needs c > 0, or the loops would not end.
    double first = std::floor(lo / c) * c + phase;
    while (first > lo)
        first -= c;
    double last = std::ceil(hi / c) * c + phase;
    while (last > hi)
        last -= c;
    *a = first;
    *b = last + c;
}

bool NumericTarget(ResampledSource *s) {
    const GridSummary &g = s->gridSummary;
    const double c = s->cellSize;
    // Equal cell sizes are not enough: the lower-left corner must also fall on the lattice in both
    // directions.
    s->aligned = SameSize(g.cellSize, c) && IsOnLattice(g.xmin, s->originX, c, nullptr) &&
                 IsOnLattice(g.ymin, s->originY, c, nullptr);
    if (s->aligned) {
        // The grid's own extent and cell size are taken over unchanged, so that target rows and
        // columns equal source rows and columns, which ReadNumericRow relies on.
        s->xa = g.xmin, s->xb = g.xmax, s->ya = g.ymin, s->yb = g.ymax;
        s->target.ncols = g.ncols;
        s->target.nrows = g.nrows;
        s->target.cellSize = g.cellSize;
    } else {
        // The phase is the origin's distance above a multiple of the cell size, from 0 up to one
        // cell. An origin of 1234 with cell 100 gives 34, and -30 gives 70 because floor rounds
        // downwards.
        const double px = s->originX - std::floor(s->originX / c) * c;
        const double py = s->originY - std::floor(s->originY / c) * c;
        LatticeSpan(g.xmin, g.xmax, c, px, &s->xa, &s->xb);
        LatticeSpan(g.ymin, g.ymax, c, py, &s->ya, &s->yb);
        // The ends are whole cells apart, so 0.01 is enough to absorb rounding: 95 to 155 in steps
        // of 10 gives floor(7.01) = 7 nodes.
        double cols = std::floor((s->xb - s->xa) / c + 1.01);
        double rows = std::floor((s->yb - s->ya) / c + 1.01);
        if (!(cols >= 1 && cols <= 65535 && rows >= 1 && rows <= 65535))
            return false;
        s->target.ncols = static_cast<uint16_t>(cols);
        s->target.nrows = static_cast<uint16_t>(rows);
        s->target.cellSize = c;
    }
    s->zMin = g.zMin;
    s->zMax = g.zMax;
    s->target.zMin = g.zMin;
    s->target.zMax = g.zMax;
    s->target.zUnitsCode = g.zUnitsCode;
    std::memcpy(s->target.zUnitsText, g.zUnitsText, sizeof g.zUnitsText);
    // Scales with the longer side of the grid, since rounding error grows with the size of the
    // coordinates' range.
    s->tolerance = 1e-10 * std::max(g.xmax - g.xmin, g.ymax - g.ymin);
    return true;
}

// Numbers the classes in use from 1 in index order, the same numbering as ClassRank but looked up
// without a scan. Entries at 1, 3 and 4 get the ranks 1, 2 and 3, while index 2 keeps 0. Without a
// dictionary the table stays empty and RankOf gives 0 throughout.
void BuildRanks(ResampledSource *s) {
    const ClassDictionary *d = s->grid->classDictionary;
    if (!d)
        return;
    s->ranks.assign(static_cast<size_t>(d->highestIndex) + 1, 0);
    uint16_t rank = 0;
    for (uint32_t i = 1; i <= d->highestIndex && d->entries; ++i)
        if (d->entries[i])
            s->ranks[i] = ++rank;
}

// An index beyond the dictionary becomes null instead of reading past the table.
uint16_t RankOf(const ResampledSource &s, uint16_t index) {
    return index < s.ranks.size() ? s.ranks[index] : 0;
}

// The row buffer a read uses: the cache while active, else a buffer of the call.
uint16_t *RowSpace(ResampledSource *s, std::vector<uint16_t> *scratch, size_t size) {
    // The scratch vector belongs to the caller, so the pointer returned stays valid for the length
    // of its read.
    if (s->active && s->rowCache.size() >= size)
        return s->rowCache.data();
    scratch->resize(size);
    return scratch->data();
}

int ReadClassifiedRow(ResampledSource *s, uint16_t *out, uint16_t row, uint16_t first,
                      uint16_t count, FailureStep *step) {
    const GridSummary &g = s->gridSummary;
    // The source row nearest to the target row, with halves rounded downwards in the grid.
    const double k = std::floor((g.ymax - (s->yb - row * s->cellSize)) / g.cellSize + 0.5);
    // The output is cleared first, so that rows and columns without a nearest node are null and
    // still count as a successful read.
    std::fill(out, out + count, uint16_t{0});
    if (k < 0 || k >= g.nrows)
        return 1;
    std::vector<uint16_t> scratch;
    uint16_t *cells = RowSpace(s, &scratch, g.ncols);
    // The cache is keyed by target row and holds ranks, not raw indices; a hit must skip the
    // conversion below, which would otherwise rank the ranks.
    if (!(s->active && s->cacheValid && s->cachedRow == row)) {
        step->Next(0);
        // The whole source row is read even for a part of it, so that a later request for other
        // columns of the same row can be served from the cache.
        uint32_t rc = ovReadGRXRow(s->grid, static_cast<uint16_t>(k), 0, g.ncols, cells);
        if (rc != 0) {
            // A classified row read leaves the reader's bare number.
            win::SetLastError(rc);
            // The failed read may have overwritten part of the cached row.
            s->cacheValid = false;
            return 0;
        }
        for (uint32_t i = 0; i < g.ncols; ++i)
            cells[i] = RankOf(*s, cells[i]);
        // Outside active mode the cells sit in the scratch buffer, which dies with the call.
        s->cacheValid = s->active;
        s->cachedRow = row;
    }
    // With equal cell sizes target column 0 lies nearest to grid column 0, so the columns match
    // one to one. Otherwise the position is converted: xa = 100, xmin = 98, cells of 30 over 10
    // and column 2 give trunc(62 / 10 + 0.5) = 6.
    for (uint32_t j = 0; j < count; ++j) {
        double column =
            s->sameCell
                ? double(first) + j
                : std::trunc((s->xa + (double(first) + j) * s->cellSize - g.xmin) / g.cellSize +
                             0.5);
        if (column >= 0 && column < g.ncols)
            out[j] = cells[static_cast<size_t>(column)];
    }
    return 1;
}

// The two source rows k and k + 1 in upper and lower, reusing what the cache holds.
bool FetchRowPair(ResampledSource *s, int32_t k, uint16_t **upper, uint16_t **lower,
                  std::vector<uint16_t> *scratch) {
    // The caller must make sure that rows k and k + 1 both exist. The pointers returned lead into
    // the cache or into scratch, so they hold only until the next fetch or the end of the caller's
    // buffer.
    const uint16_t ncols = s->gridSummary.ncols;
    if (!s->active) {
        scratch->resize(2 * size_t{ncols});
        *upper = scratch->data();
        *lower = scratch->data() + ncols;
        return ovGetRawNodeRows16(s->grid, static_cast<uint16_t>(k), 2, scratch->data()) == 0;
    }
    bool ok = true;
    // Both rows are already in place.
    if (s->cacheValid && s->cachedRow == k) {
    } else if (s->cacheValid && s->cachedRow == k - 1) {
        // Reading has moved down by one. If rows 7 and 8 are cached and 8 is asked for, the swap
        // makes row 8 the upper one and only row 9 is read.
        std::swap(s->upperRow, s->lowerRow);
        ok = ovGetRawNodeRows16(s->grid, static_cast<uint16_t>(k + 1), 1, s->lowerRow) == 0;
    } else if (s->cacheValid && s->cachedRow == k + 1) {
        // Reading has moved up by one: the old upper row becomes the lower, and only the new upper
        // row is read.
        std::swap(s->upperRow, s->lowerRow);
        ok = ovGetRawNodeRows16(s->grid, static_cast<uint16_t>(k), 1, s->upperRow) == 0;
    } else {
        ok = ovGetRawNodeRows16(s->grid, static_cast<uint16_t>(k), 1, s->upperRow) == 0 &&
             ovGetRawNodeRows16(s->grid, static_cast<uint16_t>(k + 1), 1, s->lowerRow) == 0;
    }
    // After a failed read the halves may hold rows that do not belong together, so the next call
    // must load both afresh.
    s->cacheValid = ok;
    s->cachedRow = k;
    *upper = s->upperRow;
    *lower = s->lowerRow;
    return ok;
}

// The code of a lattice node inside the cell whose corners hold the codes UL, UR, LL, LR
// (0 missing); fx from the left, fy the weight of the upper row.
double CellCode(double UL, double UR, double LL, double LR, double fx, double fy, double ratio) {
    // Lets a node on the diagonal between two triangles count as inside despite rounding.
    constexpr double e = 1e-10;
    const int present = (UL != 0) + (UR != 0) + (LL != 0) + (LR != 0);
    // With four corners this is the bilinear mean; the weights add up to 1.
    if (present == 4)
        return UL * fy * (1 - fx) + UR * fx * fy + LL * (1 - fx) * (1 - fy) + LR * fx * (1 - fy);
    // Three corners define a plane, used only inside their triangle. With LR missing and LL = 10,
    // UL = 20, UR = 40, the point fx = 0.25, fy = 0.5 gives 10 + 5 + 5 = 20, while fx = 0.5, fy =
    // 0.25 lies in the missing half and gives 0.
    if (present == 3) {
        if (LR == 0)
            return fx < fy + e ? LL + (UL - LL) * fy + (UR - UL) * fx : 0;
        if (LL == 0)
            return fx + fy > 1 - e ? UL + (UR - UL) * fx + (LR - UR) * (1 - fy) : 0;
        if (UR == 0)
            return fx + fy < 1 + e ? LL + (UL - LL) * fy + (LR - LL) * fx : 0;
        return fy < fx + e ? LL + (LR - LL) * fx + (UR - LR) * fy : 0;
    }
    // Two corners count only when they share an edge and the node lies closer to it than ratio, in
    // source cells. With ratio 0.25 and the lower corners present, fy = 0.2 is interpolated along
    // the edge and fy = 0.3 is null. Diagonal pairs fall through to 0.
    if (present == 2) {
        if (fy < ratio && LL != 0 && LR != 0)
            return LL + (LR - LL) * fx;
        if (1 - fy < ratio && UL != 0 && UR != 0)
            return UL + (UR - UL) * fx;
        if (fx < ratio && LL != 0 && UL != 0)
            return LL + (UL - LL) * fy;
        if (1 - fx < ratio && LR != 0 && UR != 0)
            return LR + (UR - LR) * fy;
    }
    return 0;
}

void CodesToValues(const ResampledSource &s, const uint16_t *codes, float *values, size_t n) {
    // Codes 1 to 65535 span zMin to zMax in 65534 steps, and 0 is reserved for null. With zMin = 0
    // and a step of 0.001, code 1001 stands for 1000 * 0.001 = 1.
    const float step = (s.zMax - s.zMin) * (1.0f / 65534.0f);
    // From the last column backwards, so that codes and values may share the buffer.
    for (size_t j = n; j-- > 0;) {
        uint16_t code = codes[j];
        values[j] = code == 0 ? kSourceNullValue : static_cast<float>(code - 1) * step + s.zMin;
    }
}

int ReadNumericRow(ResampledSource *s, void *out, uint16_t row, uint16_t first, uint16_t count,
                   bool asFloat, FailureStep *step) {
    const GridSummary &g = s->gridSummary;
    if (s->aligned) {
        // Aligned rows are handed on as 16-bit codes, so other cell widths are refused.
        if (s->grid->bytesPerValue != 2)
            return step->Fail(kStepHandle);
        if (asFloat) {
            step->Next(0);
            return ovReadGRXRow(s->grid, row, first, count, out) == 0 ? 1 : 0;
        }
        std::vector<uint16_t> scratch;
        uint16_t *cells = RowSpace(s, &scratch, g.ncols);
        step->Next(0);
        if (ovGetRawNodeRows16(s->grid, row, 1, cells) != 0)
            return 0;
        // RowSpace may have lent out the cache, whose earlier contents are then overwritten.
        s->cacheValid = false;
        std::memcpy(out, cells + first, size_t{count} * 2);
        return 1;
    }
    // Codes are composed in place; values take the same room (4 bytes each) at the end.
    std::vector<uint16_t> codeSpace;
    uint16_t *codes = static_cast<uint16_t *>(out);
    if (asFloat) {
        // Codes for a float read go to a buffer of their own and are converted into out at the
        // end.
        codeSpace.assign(count, 0);
        codes = codeSpace.data();
    } else {
        std::fill(codes, codes + count, uint16_t{0});
    }
    const double y = s->yb - row * s->cellSize;
    const double gs = g.cellSize;
    // Rows on or beyond the border, within the tolerance, are left null without touching the grid.
    if (!(y > g.ymax - s->tolerance || y < g.ymin + s->tolerance)) {
        // Row k lies at or above y and k + 1 below it. With ymax = 200, 10 per cell and y = 183, k
        // is 1 (at 190) and fy = (183 - 180) / 10 = 0.3, the weight of the upper row.
        const int32_t k = static_cast<int32_t>(std::floor((g.ymax - y) / gs));
        if (k >= 0 && k + 1 < g.nrows) {
            const double fy = (y - (g.ymax - (k + 1) * gs)) / gs;
            // Half a target cell measured in source cells: the reach CellCode allows from an edge
            // with two known corners.
            const double ratio = s->cellSize / (2 * gs);
            std::vector<uint16_t> scratch;
            uint16_t *upper = nullptr, *lower = nullptr;
            step->Next(0);
            if (!FetchRowPair(s, k, &upper, &lower, &scratch))
                return 0;
            for (uint32_t j = 0; j < count; ++j) {
                const double x = s->xa + (double(first) + j) * s->cellSize;
                if (x < g.xmin + s->tolerance || x > g.xmax - s->tolerance)
                    continue;
                int32_t i = static_cast<int32_t>(std::floor((x - g.xmin) / gs));
                // Rounding near the right border could give the last column, and i + 1 would then
                // lie outside the row.
                i = std::clamp(i, 0, g.ncols - 2);
                const double fx = (x - (g.xmin + i * gs)) / gs;
                double v = CellCode(upper[i], upper[i + 1], lower[i], lower[i + 1], fx, fy, ratio);
                // Rounds half up and keeps the code within 16 bits; a missing result stays 0.
                codes[j] = static_cast<uint16_t>(std::clamp(std::trunc(v + 0.5), 0.0, 65535.0));
            }
        }
    }
    // Also runs for rows outside the grid, so that their zeros reach the caller as
    // kSourceNullValue.
    if (asFloat)
        CodesToValues(*s, codes, static_cast<float *>(out), count);
    return 1;
}

} // namespace

// Tests whether value is a whole number of cells from origin on either side, accepting a quotient
// just below or just above an integer. The index is rounded, so 2.9999999999 gives 3, and it is
// left untouched when the test fails. A zero cell size makes the fraction NaN and the answer
// false.
bool IsOnLattice(double value, double origin, double cell, int32_t *index) {
    const double q = (value - origin) / cell;
    const double a = std::fabs(q);
    const double fraction = a - std::floor(a);
    if (!(fraction < 2e-10 || fraction > 0.9999999998))
        return false;
    if (index)
        *index = static_cast<int32_t>(std::floor(q + 0.5));
    return true;
}

// Counts the entries in use up to the index, so the first one has rank 1. Index 0, one beyond the
// dictionary and an unused one give 0. The scan grows with the index, which is why row reads use
// the table from BuildRanks instead.
uint16_t ClassRank(const ClassDictionary &d, uint16_t index) {
    if (index == 0 || index > d.highestIndex || !d.entries || !d.entries[index])
        return 0;
    uint16_t rank = 0;
    for (uint32_t i = 1; i <= index; ++i)
        rank = static_cast<uint16_t>(rank + (d.entries[i] != nullptr));
    return rank;
}

void DescribeGrid(const GridHeader &grid, GridSummary *out) {
    *out = GridSummary{};
    out->gridType = static_cast<uint32_t>(grid.gridType);
    out->ncols = grid.ncols;
    out->nrows = grid.nrows;
    out->xmin = grid.xmin;
    out->ymin = grid.ymin;
    out->xmax = grid.xmax;
    out->ymax = grid.ymax;
    // The extent runs from node to node, so there is one interval fewer than columns: 0 to 90 with
    // ten columns gives 10. A single column has no interval and falls back on the header's cell
    // size.
    out->cellSize = grid.ncols > 1 ? (grid.xmax - grid.xmin) / (grid.ncols - 1) : grid.cellSize;
    // Copying one byte less than the buffer into a zeroed struct keeps the text terminated even
    // when it is cut short.
    if (grid.coordSys)
        std::strncpy(out->coordSys, grid.coordSys, sizeof out->coordSys - 1);
    if (grid.gridType == OV_GRID_NUMERIC && grid.numericInfo) {
        const NumericGridInfo &n = *grid.numericInfo;
        out->zMin = static_cast<float>(n.zMin);
        out->zMax = static_cast<float>(n.zMax);
        out->zUnitsCode = n.zUnitsCode;
        if (n.zUnitsText)
            std::strncpy(out->zUnitsText, n.zUnitsText, sizeof out->zUnitsText - 1);
        const uint16_t count = n.inflectionCount;
        // The count is capped to what the summary's array is meant to hold.
        out->inflectionCount = std::min<uint16_t>(count, OV_MAX_INFLECTIONS);
        std::memcpy(out->inflections, n.inflections, sizeof out->inflections);
    } else if (grid.gridType == OV_GRID_CLASSIFIED && grid.classDictionary) {
        out->classCount = grid.classDictionary->classCount;
    }
}

uint32_t OpenResampledSource(int32_t gridType, const void *gridOrPath, double cellSize,
                             double originX, double originY, uint32_t flags) {
    FailureStep step;
    GridHeader *grid = nullptr;
    // The flag decides how gridOrPath is read: as a header that stays the caller's, or as a path
    // to open here.
    const bool fromHeader = (flags & kSourceFromHeader) != 0;
    if (fromHeader) {
        grid = static_cast<GridHeader *>(const_cast<void *>(gridOrPath));
    } else {
        step.Next(0);
        grid = reinterpret_cast<GridHeader *>(
            ovOpenGrid(static_cast<const char *>(gridOrPath), nullptr));
    }
    if (!grid)
        return static_cast<uint32_t>(step.Fail(fromHeader ? kStepHandle : 0));
    // Serves the failures before a source exists. Once source->grid and ownsGrid are set, Release
    // closes the grid instead; calling both would close it twice.
    auto closeOwn = [&] {
        if (!fromHeader)
            ovCloseGrid(reinterpret_cast<intptr_t>(grid));
    };
    GridSummary summary;
    DescribeGrid(*grid, &summary);
    if (static_cast<int32_t>(summary.gridType) != gridType) {
        closeOwn();
        return static_cast<uint32_t>(step.Fail(kWrongType));
    }
    step.Next(kStepMemory);
    const uint32_t handle = NewHandle(SourceTable());
    auto *source = handle ? new (std::nothrow) ResampledSource : nullptr;
    if (!source) {
        if (handle)
            DropHandle(SourceTable(), handle);
        closeOwn();
        return static_cast<uint32_t>(step.Fail());
    }
    // Set before the object is stored, so that a failure there already releases the grid
    // correctly.
    source->grid = grid;
    source->ownsGrid = !fromHeader;
    step.Next(kStepHandle);
    if (!StoreHandleObject(SourceTable(), handle, source)) {
        Release(handle, source);
        return static_cast<uint32_t>(step.Fail());
    }
    source->gridType = gridType;
    source->originX = originX;
    source->originY = originY;
    source->cellSize = cellSize;
    source->gridSummary = summary;
    source->target.gridType = summary.gridType;
    std::memcpy(source->target.coordSys, summary.coordSys, sizeof summary.coordSys);
    // Interpolation needs at least a 2 x 2 block of nodes, and the lattice walks need a positive,
    // finite cell size; NaN fails the first comparison.
    bool ok = cellSize > 0 && std::isfinite(cellSize) && summary.ncols >= 2 && summary.nrows >= 2;
    if (ok && gridType == OV_GRID_CLASSIFIED) {
        ok = ClassifiedTarget(source);
        BuildRanks(source);
    } else if (ok) {
        ok = NumericTarget(source);
    }
    if (!ok) {
        Release(handle, source);
        return static_cast<uint32_t>(step.Fail());
    }
    SourceSummary &t = source->target;
    t.xmin = source->xa;
    t.xmax = source->xb;
    t.ymin = source->ya;
    t.ymax = source->yb;
    return handle;
}

// Gives the lattice side: extent, counts and cell size of the rows that ReadResampledRow delivers.
int DescribeResampledSource(uint32_t handle, SourceSummary *out) {
    FailureStep step;
    ResampledSource *s = Find(handle);
    if (!s || !out)
        return step.Fail(kStepHandle);
    *out = s->target;
    return 1;
}

// Gives the grid as it was when opened, before it was laid on the lattice.
int DescribeSourceGrid(uint32_t handle, GridSummary *out) {
    FailureStep step;
    ResampledSource *s = Find(handle);
    if (!s || !out)
        return step.Fail(kStepHandle);
    *out = s->gridSummary;
    return 1;
}

int ReadResampledRow(uint32_t handle, void *out, uint16_t row, uint16_t firstColumn, uint16_t count,
                     int asFloat) {
    FailureStep step;
    ResampledSource *s = Find(handle);
    // The sum of the two 16-bit numbers is computed as int, so a large first column plus count
    // cannot wrap around and pass the check.
    if (!s || !out || row >= s->target.nrows || firstColumn + count > s->target.ncols)
        return step.Fail(kStepHandle);
    // Classified rows are delivered as 16-bit ranks whatever asFloat says.
    if (s->gridType == OV_GRID_CLASSIFIED)
        return ReadClassifiedRow(s, static_cast<uint16_t *>(out), row, firstColumn, count, &step);
    return ReadNumericRow(s, out, row, firstColumn, count, asFloat != 0, &step);
}

int SetSourceActive(uint32_t handle, int on) {
    FailureStep step;
    ResampledSource *s = Find(handle);
    if (!s)
        return step.Fail(kStepHandle);
    if (!on) {
        if (s->active)
            ovFastAccess(s->grid, 0);
        s->active = false;
        s->rowCache.clear();
        // clear alone would keep the memory reserved.
        s->rowCache.shrink_to_fit();
        s->cacheValid = false;
        s->upperRow = s->lowerRow = nullptr;
        return 1;
    }
    // Switching on twice keeps the cache and its contents.
    if (s->active)
        return 1;
    step.Next(kStepMemory);
    // Interpolation works on a pair of rows, while nearest-node reads need one.
    const size_t rows = s->gridType == OV_GRID_NUMERIC ? 2 : 1;
    try {
        s->rowCache.assign(rows * s->gridSummary.ncols, 0);
    } catch (const std::bad_alloc &) {
        return step.Fail();
    }
    s->upperRow = s->rowCache.data();
    s->lowerRow = rows == 2 ? s->rowCache.data() + s->gridSummary.ncols : nullptr;
    s->cacheValid = false;
    step.Next(0);
    // The flag is set only after fast access has been granted. On failure the source stays
    // inactive, and the readers fall back on buffers of their own.
    if (ovFastAccess(s->grid, 1) != 0) {
        s->rowCache.clear();
        win::SetLastError(OV_API_ERROR_K2(OV_ERR_OPEN));
        return 0;
    }
    s->active = true;
    return 1;
}

// An unknown or already closed handle gives 0 and changes nothing.
int CloseResampledSource(uint32_t handle) {
    ResampledSource *s = Find(handle);
    if (!s)
        return 0;
    Release(handle, s);
    return 1;
}

int GetSourceClassCount(uint32_t handle, uint16_t *count) {
    FailureStep step;
    ResampledSource *s = Find(handle);
    if (!s || !count)
        return step.Fail(kStepHandle);
    *count = s->gridSummary.classCount;
    return 1;
}

// The ordinal counts the classes in use from 0, so ordinal n is the class of rank n + 1. With
// entries at 1, 3 and 4, ordinal 1 returns index 3.
int GetSourceClass(uint32_t handle, uint16_t ordinal, SourceClass *out) {
    FailureStep step;
    ResampledSource *s = Find(handle);
    if (!s || !out || s->gridType != OV_GRID_CLASSIFIED || !s->grid->classDictionary)
        return step.Fail(kStepHandle);
    const ClassDictionary &d = *s->grid->classDictionary;
    uint32_t seen = 0;
    for (uint32_t i = 1; i <= d.highestIndex && d.entries; ++i) {
        const ClassEntry *e = d.entries[i];
        // An empty entry ends the test before seen++ is evaluated, so gaps in the dictionary are
        // not counted.
        if (!e || seen++ != ordinal)
            continue;
        *out = SourceClass{};
        out->index = static_cast<uint16_t>(i);
        out->valueFlag = static_cast<uint8_t>(d.valueFlag);
        out->red = e->red;
        out->green = e->green;
        out->blue = e->blue;
        out->value = e->value;
        // Classes identified by value carry no label here; the pointer stays as SourceClass
        // initialises it.
        if (!d.valueFlag) {
            const char *label = e->label ? e->label : "";
            const size_t length = std::strlen(label);
            step.Next(kStepMemory);
            // Room for the terminator is included and the size rounded up to whole blocks of 1024:
            // a label of 1500 characters asks for 2524 / 1024 * 1024 = 2048 bytes.
            if (length >= ClassLabelBufferSize() &&
                !GrowClassLabelBuffer((length + 1 + 1023) / 1024 * 1024))
                return step.Fail();
            std::memcpy(ClassLabelBuffer(), label, length + 1);
            // The label lives in the buffer of ClassLabelBuffer, not in the struct, so a later
            // call that fills the same buffer replaces the text.
            out->label = ClassLabelBuffer();
        }
        return 1;
    }
    // Reached when the ordinal is not below the number of classes in use.
    return step.Fail(kStepHandle);
}

} // namespace terra
