// The stepping pass (forward stepping and square cell), the cluster technique and the
// writer of the result points.
#include "aggregation_run.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

namespace blend {

namespace {

// The rows of a finished group or single point.
uint32_t GroupRows(AggregationRun &run, double cx, double cy, const GroupStatistics &s,
                   bool withPoint) {
    AggregationTables *t = run.tables;
    // A run without tables still forms its groups; it has no rows to write. Otherwise the order is
    // point, region, ellipse, and the first refused row ends it with its code.
    if (!t)
        return 0;
    if (withPoint && t->WritesPoints())
        if (uint32_t code = t->PointRow(cx, cy, s))
            return code;
    if (t->WritesRegions())
        if (uint32_t code = t->RegionRow(cx, cy, s))
            return code;
    // Fewer than four members get no ellipse. The test reads run.group, so it must hold the group
    // being reported, or be empty for a single point.
    if (t->WritesEllipses() && run.group.size() >= 4)
        return t->EllipseRow(run.group);
    return 0;
}

// A point that joined no group: taken, with its own rows.
uint32_t Single(AggregationRun &run, uint32_t slot) {
    run.status[slot] = kTaken;
    // run.group may still hold the seed or an earlier group; left there, a group of four or more
    // would give this single point an ellipse row.
    run.group.clear();
    return GroupRows(run, run.X(slot), run.Y(slot), SinglePointStatistics(run.value[slot]), true);
}

// Reduces run.group (two or more points) to one point in the seed's slot. The seed is always
// a member: trimming keeps it within d of the centre the members are reselected round.
uint32_t Aggregate(AggregationRun &run, uint32_t slot, double cx, double cy) {
    const uint32_t size = static_cast<uint32_t>(run.group.size());
    // RemoveGroup also moves the seed's slot to the removed position, so the centre and value are
    // stored only after it. The other way round, the new point would be lost.
    const GroupStatistics s = RemoveGroup(run, cx, cy, run.mask, run.valueIndex);
    run.xy[2 * slot] = cx;
    run.xy[2 * slot + 1] = cy;
    run.value[slot] = s.value[run.valueIndex];
    // Taken keeps the new point from being grouped again. Its position is a real one, so
    // WriteResultPoints still counts it among the survivors.
    run.status[slot] = kTaken;
    run.counters.aggregatedPoints += size;
    ++run.counters.aggregationGroups;
    run.counters.largestAggregation = std::max(run.counters.largestAggregation, size);
    return GroupRows(run, cx, cy, s, true);
}

// The square cell group of the free point s of bucket (column, row).
void SquareCellGroup(AggregationRun &run, uint32_t s, int32_t column, int32_t row) {
    const BucketGrid &g = run.grid;
    run.group.clear();
    run.group.push_back(run.Member(s, 0));
    const double d = run.d;
    // Without a positive distance there are no cells and the divisions below would fail; the seed
    // stays alone and the caller treats it as a single point.
    if (!(d > 0))
        return;
    const double left = g.LeftSide(column), bottom = g.BottomSide(row);
    const double sx = run.X(s), sy = run.Y(s);
    // Cells are counted from the bucket's left and bottom sides: with left 0 and d 2, a seed at x'
    // 3 is in cell column 1.
    const double cellColumn = std::floor((sx - left) / d), cellRow = std::floor((sy - bottom) / d);
    const double tiny = run.margin;
    const uint32_t bucket = run.BucketOf(column, row);
    // Slots before s need no look: SteppingPass walks the bucket in slot order and leaves each one
    // taken.
    for (uint32_t i = s + 1; i < run.End(bucket); ++i) {
        if (!run.Free(i))
            continue;
        // Ending the loop here relies on the bucket's slots being sorted by x'. Once a free point
        // falls in another cell column, the later ones are not in the seed's column either.
        if (std::floor((run.X(i) - left) / d) != cellColumn)
            break;
        const double dx = run.X(i) - sx, dy = run.Y(i) - sy;
        // A point just across a cell border still joins when it is within the margin of the seed
        // in both directions.
        if (std::floor((run.Y(i) - bottom) / d) == cellRow ||
            (std::fabs(dx) < tiny && std::fabs(dy) < tiny))
            run.group.push_back(run.Member(i, dx * dx + dy * dy));
    }
    // Takes from a neighbouring bucket only free points closer to the seed than the margin,
    // whatever their cell. Only the upper limits are checked, because the calls below never go
    // left or up.
    auto scan = [&](int32_t c, int32_t r) {
        if (c >= g.nx || r >= g.ny)
            return;
        const uint32_t b = run.BucketOf(c, r);
        for (uint32_t i = run.First(b); i < run.End(b); ++i) {
            if (!run.Free(i))
                continue;
            const double dx = run.X(i) - sx, dy = run.Y(i) - sy;
            if (std::fabs(dx) < tiny && std::fabs(dy) < tiny && dx * dx + dy * dy < tiny * tiny)
                run.group.push_back(run.Member(i, dx * dx + dy * dy));
        }
    };
    // Row numbers grow downwards, so the bucket below is row + 1. Rows walked earlier and buckets
    // to the left in this row have no free points left to offer.
    const bool nearRight = g.RightSide(column) - sx < tiny;
    const bool nearBottom = sy - bottom < tiny;
    if (nearRight)
        scan(column + 1, row);
    if (nearRight && nearBottom)
        scan(column + 1, row + 1);
    if (nearBottom)
        scan(column, row + 1);
}

int32_t Percent(double done, uint32_t n) {
    // Rounds to the nearest whole percent: 1 of 8 is 12.5 and gives 13. n must not be zero.
    return static_cast<int32_t>(done * 100.0 / n + 0.5);
}

} // namespace

uint32_t SteppingPass(AggregationRun &run) {
    const BucketGrid &g = run.grid;
    const bool squareCell = run.head.technique == kAggregationSquareCell;
    // Row 1 is merged here and each later row one step ahead of the walk, so that a group reaching
    // into the row below finds its coincident points already merged.
    if (run.merging)
        MergeCoincidentRow(run, 1);
    for (int32_t row = 1; row <= g.ny - 2; ++row) {
        if (run.merging && row + 1 <= g.ny - 2)
            MergeCoincidentRow(run, row + 1);
        for (int32_t column = 0; column < g.nx; ++column) {
            const GroupCounters &k = run.counters;
            // A merged coincident group leaves one point, which may be counted again when it is
            // aggregated, so one is taken off per group. Three points merged into one and then
            // grouped with two others give 3 + 3 - 1 = 5. Single points are not counted, so the
            // figure can end below 100.
            const double done =
                static_cast<double>(k.coincidentPoints) + k.aggregatedPoints - k.coincidentGroups;
            if (!run.progress.Rising(Percent(done, run.n)))
                return kCancelled;
            const uint32_t bucket = run.BucketOf(column, row);
            for (uint32_t s = run.First(bucket); s < run.End(bucket); ++s) {
                // Tested at each slot, because a group formed from an earlier seed may have taken
                // points further on.
                if (run.Free(s)) {
                    double cx, cy;
                    if (squareCell) {
                        SquareCellGroup(run, s, column, row);
                        Centroid(run.group, &cx, &cy);
                    } else {
                        ForwardSteppingGroup(run, s, column, row, &cx, &cy);
                    }
                    const uint32_t code =
                        run.group.size() < 2 ? Single(run, s) : Aggregate(run, s, cx, cy);
                    if (code)
                        return code;
                }
            }
        }
    }
    return 0;
}

namespace {

// Scores of the cluster technique: per bucket the first point with the highest score, per
// row the first bucket best with the highest.
struct Best {
    double score = 0;
    // Marks an empty bucket or row. The score alone cannot, since a point that forms no group
    // scores 0.
    uint32_t slot = UINT32_MAX;
};

class ClusterScores {
public:
    explicit ClusterScores(AggregationRun &run)
        : run_(run), bucket_(run.grid.Buckets()), row_(static_cast<size_t>(run.grid.ny)) {}

    // Builds the group the point would form now, without changing the store, but overwrites
    // run.group. A caller that still needs the current group has to copy it first.
    double Score(uint32_t slot) {
        const BucketGrid &g = run_.grid;
        const uint32_t b = BucketOfSlot(slot);
        double cx, cy;
        ForwardSteppingGroup(run_, slot, static_cast<int32_t>(b % g.nx),
                             static_cast<int32_t>(b / g.nx), &cx, &cy);
        const size_t n = run_.group.size();
        if (n < 2)
            return 0;
        const double exponent = run_.head.clusterExponent;
        // A negative exponent ranks groups by size alone.
        if (exponent < 0)
            return static_cast<double>(n);
        double sum = 0;
        for (const GroupMember &m : run_.group)
            sum += std::hypot(m.x - cx, m.y - cy);
        sum = std::max(sum, 1e-10);
        // Equal to n to the exponent, divided by the square of the mean distance from the centre.
        // With exponent 1, four members and a distance sum of 2 this is 64 / 4 = 16. The floor of
        // 1e-10 above keeps it finite when all members lie on the centre.
        return std::pow(static_cast<double>(n), exponent + 2) / (sum * sum);
    }

    uint32_t BucketOfSlot(uint32_t slot) const {
        const std::vector<uint32_t> &start = run_.buckets.start;
        // Finds the first bucket starting beyond the slot and steps back one, which also passes
        // over empty buckets: with starts 0, 3, 3, 5, slot 3 belongs to bucket 2. The answer
        // depends on the slot, not on where its point lies now.
        return static_cast<uint32_t>(std::upper_bound(start.begin(), start.end(), slot) -
                                     start.begin()) -
               1;
    }

    // On equal scores the lower slot stays, as only a higher score replaces it. An empty bucket
    // keeps the marker slot.
    void RecomputeBucket(uint32_t b) {
        Best best;
        for (uint32_t i = run_.First(b); i < run_.End(b); ++i)
            if (best.slot == UINT32_MAX || run_.score[i] > best.score)
                best = {run_.score[i], i};
        bucket_[b] = best;
    }
    // Reads the stored bucket bests, so the buckets of the row have to be recomputed first.
    void RecomputeRow(int32_t row) {
        Best best;
        for (int32_t c = 0; c < run_.grid.nx; ++c) {
            const Best &b = bucket_[run_.BucketOf(c, row)];
            if (b.slot != UINT32_MAX && (best.slot == UINT32_MAX || b.score > best.score))
                best = b;
        }
        row_[static_cast<size_t>(row)] = best;
    }
    Best Overall() const {
        Best best;
        for (int32_t r = 1; r <= run_.grid.ny - 2; ++r) {
            const Best &b = row_[static_cast<size_t>(r)];
            // Starts from 0 and wants more, so when no positive score is left the result has score
            // 0, which ends the loop in ClusterTechnique.
            if (b.slot != UINT32_MAX && b.score > best.score)
                best = b;
        }
        return best;
    }

private:
    AggregationRun &run_;
    std::vector<Best> bucket_;
    std::vector<Best> row_;
};

} // namespace

uint32_t ClusterTechnique(AggregationRun &run) {
    const BucketGrid &g = run.grid;
    // All rows are merged before any scoring, because a score counts points from neighbouring rows
    // and would be out of date after a later merge.
    if (run.merging)
        for (int32_t row = 1; row <= g.ny - 2; ++row)
            MergeCoincidentRow(run, row);

    std::unique_ptr<ClusterScores> scores;
    try {
        scores = std::make_unique<ClusterScores>(run);
    } catch (const std::bad_alloc &) {
        return kClusterMemory;
    }
    for (int32_t row = 1; row <= g.ny - 2; ++row) {
        for (int32_t column = 0; column < g.nx; ++column) {
            const uint32_t b = run.BucketOf(column, row);
            for (uint32_t i = run.First(b); i < run.End(b); ++i) {
                if (!run.progress.Rising(Percent(i, run.n)))
                    return kCancelled;
                run.score[i] = scores->Score(i);
            }
            scores->RecomputeBucket(b);
        }
        scores->RecomputeRow(row);
    }

    // After each group, free points closer than 3d to the best point's old position are scored
    // again; the others keep their stored scores.
    const double d = run.d, reach = 3 * d, reach2 = reach * reach;
    // Free points lie within the coincident distance of their slot's bucket; when the step
    // is below 2d the rows a point within 3d can lie in are more than one either side.
    const double drift = run.merging ? run.c : 0.0;
    for (Best best = scores->Overall(); best.score > 0; best = scores->Overall()) {
        const uint32_t bSlot = best.slot;
        const uint32_t bucket = scores->BucketOfSlot(bSlot);
        const int32_t column = static_cast<int32_t>(bucket % g.nx);
        const int32_t row = static_cast<int32_t>(bucket / g.nx);
        // Read now, because Aggregate overwrites this slot with the centre while the search below
        // is still measured from the old position.
        const double bx = run.X(bSlot), by = run.Y(bSlot);
        double cx, cy;
        ForwardSteppingGroup(run, bSlot, column, row, &cx, &cy);
        std::vector<uint32_t> touched;
        // A stored score can be out of date, so the group built now may have fewer than two
        // members. Nothing is aggregated then, and the pass below scores the seed again as 0, so
        // it is not picked a second time.
        if (run.group.size() >= 2) {
            for (const GroupMember &m : run.group)
                touched.push_back(m.index);
            if (uint32_t code = Aggregate(run, bSlot, cx, cy))
                return code;
        }
        for (uint32_t i : touched)
            if (!run.Free(i))
                run.score[i] = 0;

        int32_t r0 = row - 1, r1 = row + 1;
        if (run.wide) {
            const double across = reach + 2 * d + drift;
            // Rows grow downwards, so the larger y' gives the first row. The window is never
            // narrower than one row on either side, and it is then cut to rows 1 to ny - 2, the
            // only ones that Overall looks at.
            r0 = std::min(r0, g.Row(by + across));
            r1 = std::max(r1, g.Row(by - across));
        }
        r0 = std::max(r0, 1);
        r1 = std::min(r1, g.ny - 2);
        // With d 1 and no drift this covers bx - 3 to bx + 3, or bx - 5 to bx + 5 when run.wide is
        // set, and at least one column on either side. The ends are cut to the grid in the loop.
        const int32_t c0 =
            std::min(g.Column(bx - reach - drift - (run.wide ? 2 * d : 0)), column - 1);
        const int32_t c1 =
            std::max(g.Column(bx + reach + drift + (run.wide ? 2 * d : 0)), column + 1);
        for (int32_t r = r0; r <= r1; ++r) {
            for (int32_t c = std::max(c0, 0); c <= std::min(c1, g.nx - 1); ++c) {
                const uint32_t b = run.BucketOf(c, r);
                for (uint32_t i = run.First(b); i < run.End(b); ++i) {
                    if (!run.Free(i)) {
                        // A taken point must not keep a positive score, or Overall would choose it
                        // as a seed again.
                        run.score[i] = 0;
                        continue;
                    }
                    const double dx = run.X(i) - bx, dy = run.Y(i) - by;
                    if (std::fabs(dx) < reach && std::fabs(dy) < reach &&
                        dx * dx + dy * dy < reach2)
                        run.score[i] = scores->Score(i);
                }
                scores->RecomputeBucket(b);
            }
        }
        // A member's slot can belong to a bucket outside the window just searched; its zeroed
        // score has to reach the bucket and row bests as well.
        for (uint32_t i : touched) {
            const uint32_t b = scores->BucketOfSlot(i);
            scores->RecomputeBucket(b);
            scores->RecomputeRow(static_cast<int32_t>(b / g.nx));
        }
        // Comes last, as the row bests are drawn from the buckets recomputed above.
        for (int32_t r = r0; r <= r1; ++r)
            scores->RecomputeRow(r);
    }

    // Whatever is still free stays a single point.
    for (uint32_t i = 0; i < run.n; ++i)
        if (run.Free(i))
            if (uint32_t code = Single(run, i))
                return code;
    return 0;
}

int64_t WriteResultPoints(AggregationRun &run, std::FILE *result) {
    const BucketGrid &g = run.grid;
    // Every point still in place, by the bucket its present position lies in (stable in
    // slot order), then by x' and, for x' closer than 1e-20, by y'.
    auto removed = [&](uint32_t i) {
        // An exact comparison works because removal stores this very constant. Slots holding a
        // group's centre have a real position and are kept.
        return run.X(i) == kRemovedPosition && run.Y(i) == kRemovedPosition;
    };
    // A counting sort: the counts go one place up, so the running sum turns them into starts.
    // Buckets of 2, 0 and 3 points give 0, 2, 2, 5, and the last entry is the number of survivors.
    std::vector<uint32_t> first(g.Buckets() + 1, 0);
    for (uint32_t i = 0; i < run.n; ++i)
        if (!removed(i))
            ++first[g.Bucket(run.X(i), run.Y(i)) + 1];
    for (uint32_t b = 0; b < g.Buckets(); ++b)
        first[b + 1] += first[b];
    const uint32_t count = first.back();
    std::vector<uint32_t> order(count);
    {
        // Filling moves these starts forward, so it works on a copy; the sort below still needs
        // the bounds in first.
        std::vector<uint32_t> fill(first.begin(), first.end() - 1);
        for (uint32_t i = 0; i < run.n; ++i)
            if (!removed(i))
                order[fill[g.Bucket(run.X(i), run.Y(i))]++] = i;
    }
    auto before = [&](uint32_t a, uint32_t b) {
        if (std::fabs(run.X(a) - run.X(b)) < 1e-20)
            return run.Y(a) < run.Y(b);
        return run.X(a) < run.X(b);
    };
    for (uint32_t b = 0; b < g.Buckets(); ++b)
        if (first[b + 1] - first[b] > 1)
            std::stable_sort(order.begin() + first[b], order.begin() + first[b + 1], before);

    // Positions from byte 1024, values from 1024 + 16 N, in pieces.
    constexpr uint32_t kPiece = 4096;
    std::vector<double> xy(2 * kPiece);
    std::vector<float> z(kPiece);
    if (std::fseek(result, OV_AGGREGATION_HEAD_SIZE, SEEK_SET) != 0)
        return -1;
    for (uint32_t k = 0; k < count; k += kPiece) {
        // The last piece may be shorter: 5000 points go out as 4096 and 904. All positions are
        // written before the first value, so the values then start at 1024 + 80000 = 81024.
        const uint32_t m = std::min(kPiece, count - k);
        for (uint32_t j = 0; j < m; ++j) {
            xy[2 * j] = run.X(order[k + j]);
            xy[2 * j + 1] = run.Y(order[k + j]);
        }
        if (std::fwrite(xy.data(), 2 * sizeof(double), m, result) != m)
            return -1;
    }
    for (uint32_t k = 0; k < count; k += kPiece) {
        const uint32_t m = std::min(kPiece, count - k);
        for (uint32_t j = 0; j < m; ++j)
            z[j] = run.value[order[k + j]];
        if (std::fwrite(z.data(), sizeof(float), m, result) != m)
            return -1;
    }
    const GroupCounters &c = run.counters;
    // The order has to match the header fields from pointCount on, as the seven numbers are
    // written over them in one block of 28 bytes.
    const uint32_t counters[7] = {count,
                                  c.aggregatedPoints,
                                  c.coincidentPoints,
                                  c.aggregationGroups,
                                  c.coincidentGroups,
                                  c.largestAggregation,
                                  c.largestCoincident};
    // The counters go in only after all points are written, and the flush brings out errors of
    // buffered writes while -1 can still be returned.
    if (std::fseek(result, offsetof(AggregationFileHeader, pointCount), SEEK_SET) != 0 ||
        std::fwrite(counters, sizeof counters, 1, result) != 1 || std::fflush(result) != 0)
        return -1;
    return count;
}

} // namespace blend
