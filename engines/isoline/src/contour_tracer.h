// The trace of one level through the node grid: the cells the pyramid finds, their edge
// crossings by the polyline or the band rule, saddles, segments into the stores, the retrace
// with larger stores, and the joining and closing of the lines.
#pragma once
#include "cell_pyramid.h"
#include "line_store.h"
#include "node_grid.h"
#include "scratch_file.h"

namespace isoline {

class ContourTracer {
public:
    // Store limits: a doubled point store above this many points, or line store above this
    // many lines, fails the operation, as do more than kMaxEnlargements enlargements.
    static constexpr size_t kMaxPoints = 4194304;
    static constexpr size_t kMaxLines = 1048576;
    static constexpr int kMaxEnlargements = 20;

    // Everything given stays the caller's and must outlive the tracer.
    ContourTracer(const NodeGrid &grid, const LevelList &levels, LevelRule rule,
                  const TracerCodes &codes, ScratchFile *scratch);
    ContourTracer(const ContourTracer &) = delete;
    ContourTracer &operator=(const ContourTracer &) = delete;

    // The pyramid (or the one given, built, which must outlive the tracer), then the stores at
    // their first capacities: max(10000, W H / 20) points and a quarter of that many lines
    // (65535 above 262140 points).
    ApiErrorCode Prepare(const CellRangePyramid *shared = nullptr);
    const CellRangePyramid &Pyramid() const { return *pyramid_; }
    // The bytes of the stores at their first capacities.
    static size_t FirstStoreBytes(const NodeGrid &grid);
    // Traces kept level k; its joined and closed lines are then in Lines().
    ApiErrorCode TraceLevel(size_t k);
    const LineStore &Lines() const { return lines_; }
    int Enlargements() const { return enlargements_; }

private:
    // The crossing of level_ on the edge from node (r0, c0) to node (r1, c1), its position t
    // measured from the first node; false when the edge is not crossed.
    bool Crossing(int32_t r0, int32_t c0, int32_t r1, int32_t c1, bool horizontal, Point *at) const;
    // Whether a data node follows within the null-gap limit beyond the null node (rn, cn),
    // going on away from the data node (rd, cd).
    bool DataBeyond(int32_t rn, int32_t cn, int32_t rd, int32_t cd) const;
    // False when the stores filled up and the level must be traced again.
    bool TraceCell(int32_t r, int32_t c);
    bool Segment(const Point &p, const Point &q);
    ApiErrorCode Enlarge();

    const NodeGrid &grid_;
    const LevelList &levels_;
    const LevelRule rule_;
    const TracerCodes &codes_;
    ScratchFile *scratch_;
    CellRangePyramid ownPyramid_;
    const CellRangePyramid *pyramid_ = &ownPyramid_;
    LineStore lines_;
    int32_t nullGapLimit_;
    int enlargements_ = 0;
    float level_ = 0;
    float nextLevel_ = 0;
};

} // namespace isoline
