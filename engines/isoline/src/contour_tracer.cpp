/*
 * Traces the lines of one level at a time through a node grid. The pyramid's visit hands cells to
 * TraceCell, which turns edge crossings into segments in the line store; a full store stops the
 * visit, Enlarge doubles it, and the level starts again from nothing. Prepare has to succeed
 * before the first TraceLevel, and the lines of a level last only until the next one is traced.
 */
#include "contour_tracer.h"

#include <algorithm>
#include <cmath>

namespace isoline {

// The null-gap limit is a twenty-first of the grid's longer side, but at least 10 nodes: a side of
// 2100 gives 100, a side of 150 gives 10.
ContourTracer::ContourTracer(const NodeGrid &grid, const LevelList &levels, LevelRule rule,
                             const TracerCodes &codes, ScratchFile *scratch)
    : grid_(grid), levels_(levels), rule_(rule), codes_(codes), scratch_(scratch),
      nullGapLimit_(std::max<int32_t>(10, std::max(grid.width, grid.height) / 21)) {}

namespace {

struct StoreSizes {
    size_t points, lines;
};

StoreSizes FirstStoreSizes(const NodeGrid &grid) {
    const size_t nodes = static_cast<size_t>(grid.width) * static_cast<size_t>(grid.height);
    const size_t points = std::max<size_t>(10000, nodes / 20);
    // A 1000 by 1000 grid starts with 50000 points and 12500 lines. At 262140 points the quarter
    // is exactly 65535, where the line count then stays.
    return {points, points <= 262140 ? points / 4 : 65535};
}

} // namespace

size_t ContourTracer::FirstStoreBytes(const NodeGrid &grid) {
    const StoreSizes sizes = FirstStoreSizes(grid);
    return sizes.points * (sizeof(Point) + sizeof(int32_t)) + sizes.lines * sizeof(LineStore::Line);
}

ApiErrorCode ContourTracer::Prepare(const CellRangePyramid *shared) {
    if (shared) {
        pyramid_ = shared;
    } else {
        pyramid_ = &ownPyramid_;
        if (ApiErrorCode code =
                ownPyramid_.Build(grid_, codes_.pyramidLevels, codes_.pyramidBlocks))
            return code;
    }
    const StoreSizes sizes = FirstStoreSizes(grid_);
    return lines_.Allocate(sizes.points, sizes.lines) ? 0 : codes_.storeMemory;
}

ApiErrorCode ContourTracer::TraceLevel(size_t k) {
    level_ = levels_.Value(k);
    // The last level has no successor, so a substitute is made from the data range: level 50 on
    // data from 0 to 100 gives 250.
    nextLevel_ = k + 1 < levels_.Size() ? levels_.Value(k + 1)
                                        : level_ + (grid_.zmax - grid_.zmin) + grid_.zmax;
    for (;;) {
        // Each attempt visits the cells from the beginning, so segments kept from a stopped
        // attempt would be stored twice.
        lines_.Clear();
        if (pyramid_->Visit(level_, [this](int32_t r, int32_t c) { return TraceCell(r, c); }))
            break;
        if (ApiErrorCode code = Enlarge())
            return code;
    }
    lines_.JoinLines();
    lines_.CloseNearRings(grid_.cellSize);
    return 0;
}

ApiErrorCode ContourTracer::Enlarge() {
    // The count runs on over all levels traced by this object; it does not restart with each
    // level.
    if (++enlargements_ > kMaxEnlargements)
        return codes_.tooManyGrowths;
    auto outcome = [this](ScratchFile::Pass pass, ApiErrorCode memory) -> ApiErrorCode {
        if (pass == ScratchFile::Pass::kNoFile)
            return codes_.scratchOpen;
        return pass == ScratchFile::Pass::kNoMemory ? memory : 0;
    };
    // Either store or both may have filled up, so each is tested and doubled on its own, with its
    // limit checked before anything is allocated.
    if (lines_.PointsFull()) {
        const size_t capacity = 2 * lines_.PointCapacity();
        if (capacity > kMaxPoints)
            return codes_.storeMaximum;
        if (ApiErrorCode code =
                outcome(lines_.EnlargePoints(scratch_, capacity), codes_.pointGrowMemory))
            return code;
    }
    if (lines_.LinesFull()) {
        const size_t capacity = 2 * lines_.LineCapacity();
        if (capacity > kMaxLines)
            return codes_.storeMaximum;
        if (ApiErrorCode code =
                outcome(lines_.EnlargeLines(scratch_, capacity), codes_.lineGrowMemory))
            return code;
    }
    return 0;
}

bool ContourTracer::DataBeyond(int32_t rn, int32_t cn, int32_t rd, int32_t cd) const {
    const int32_t dr = rn - rd, dc = cn - cd;
    for (int32_t k = 1; k <= nullGapLimit_; ++k) {
        // With data at (5, 7) and null at (5, 8) the step is one column, so (5, 9), (5, 10) and so
        // on are looked at. Leaving the grid counts as finding no data.
        const int32_t r = rn + k * dr, c = cn + k * dc;
        if (r < 0 || r >= grid_.height || c < 0 || c >= grid_.width)
            return false;
        if (grid_.At(r, c) != grid_.pad)
            return true;
    }
    return false;
}

bool ContourTracer::Crossing(int32_t r0, int32_t c0, int32_t r1, int32_t c1, bool horizontal,
                             Point *at) const {
    const float a = grid_.At(r0, c0), b = grid_.At(r1, c1), L = level_;
    // Both comparisons are strict: a node exactly on the level gives no crossing, and a and b
    // differ below, so the division has no zero divisor.
    if (!((a < L && L < b) || (a > L && L > b)))
        return false;
    double t = (static_cast<double>(L) - a) / (static_cast<double>(b) - a);
    const bool firstNull = a == grid_.pad, secondNull = b == grid_.pad;
    if (firstNull || secondNull) {
        if (rule_ == LevelRule::kPolyline) {
            // Lines stop at the border and at wide null areas and pass round narrow gaps.
            if ((firstNull ? b : a) > nextLevel_)
                return false;
            if (firstNull ? !DataBeyond(r0, c0, r1, c1) : !DataBeyond(r1, c1, r0, c0))
                return false;
        }
        // A crossing next to a null node moves a quarter cell towards that node, so t may end up a
        // little below 0 or above 1.
        t += secondNull ? 0.25 : -0.25;
    }
    const double cs = grid_.cellSize;
    if (horizontal)
        *at = {(c0 + t) * cs, r0 * cs};
    else
        *at = {c0 * cs, (r0 + t) * cs};
    return true;
}

bool ContourTracer::Segment(const Point &p, const Point &q) {
    lines_.AddSegment(p, q);
    // False here travels through TraceCell to the pyramid's visit and ends it.
    return !lines_.Full();
}

bool ContourTracer::TraceCell(int32_t r, int32_t c) {
    Point pb, pl, pr, pt;
    const bool B = Crossing(r, c, r, c + 1, true, &pb);
    const bool Lf = Crossing(r, c, r + 1, c, false, &pl);
    const bool R = Crossing(r, c + 1, r + 1, c + 1, false, &pr);
    const bool T = Crossing(r + 1, c, r + 1, c + 1, true, &pt);
    if (B && Lf && R && T) {
        // With four crossings the cell is a saddle. If a line already ends at the bottom crossing,
        // it is carried on: a crossing 0.7 along the edge pairs with the right side, one at 0.3
        // with the left, and the other two crossings form the second segment. Otherwise the four
        // crossings become a small closed ring.
        if (lines_.IsLineEnd(pb)) {
            // The pairing follows where the bottom crossing lies on its edge.
            const double x = pb.x / grid_.cellSize;
            if (x - std::floor(x) > 0.5)
                return Segment(pb, pr) && Segment(pl, pt);
            return Segment(pb, pl) && Segment(pr, pt);
        }
        const Point ring[5] = {pb, pl, pr, pt, pb};
        lines_.AddLine(ring, 5);
        return !lines_.Full();
    }
    // A lone crossing draws nothing, and neither do bottom, left and right together.
    if (B && Lf)
        return R ? true : Segment(pb, pl);
    if (B)
        return T ? Segment(pb, pt) : R ? Segment(pb, pr) : true;
    if (Lf)
        return T ? Segment(pl, pt) : R ? Segment(pl, pr) : true;
    if (R && T)
        return Segment(pr, pt);
    return true;
}

} // namespace isoline
