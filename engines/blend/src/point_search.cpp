// Searches of the points near a point, the forward stepping group, and coincident merging.
#include "aggregation_run.h"

#include <algorithm>
#include <cmath>

namespace blend {

namespace {

// How a neighbouring bucket is scanned: points lie in ascending x', so a scan to the right
// ends at the first free point too far right, one to the left runs backward and ends at the
// first too far left, and one up or down ends at the first beyond the radius to the right.
enum class Scan { Right, Left, Vertical, Whole };

struct Near {
    double r, r2;
    bool Accepts(double dx, double dy) const {
        return std::fabs(dx) < r && std::fabs(dy) < r && dx * dx + dy * dy < r2;
    }
};

// Calls take(slot, d2) for every free point of the bucket within the radius of (px, py);
// stops, and returns true, when take returns true.
template <typename Take>
bool ScanBucket(const AggregationRun &run, uint32_t bucket, Scan scan, double px, double py,
                const Near &near, Take take) {
    const uint32_t first = run.First(bucket), end = run.End(bucket);
    auto visit = [&](uint32_t i, bool *stop) {
        *stop = false;
        if (!run.Free(i))
            return false;
        const double dx = run.X(i) - px, dy = run.Y(i) - py;
        if ((scan == Scan::Right || scan == Scan::Left) && std::fabs(dx) >= near.r) {
            *stop = true;
            return false;
        }
        if (scan == Scan::Vertical && dx > near.r) {
            *stop = true;
            return false;
        }
        return near.Accepts(dx, dy) && take(i, dx * dx + dy * dy);
    };
    bool stop;
    if (scan == Scan::Left) {
        for (uint32_t i = end; i-- > first;) {
            if (visit(i, &stop))
                return true;
            if (stop)
                break;
        }
    } else {
        for (uint32_t i = first; i < end; ++i) {
            if (visit(i, &stop))
                return true;
            if (stop)
                break;
        }
    }
    return false;
}

// The buckets next to (column, row) that a point at (px, py) within margin of their shared
// side can reach, in the order right, lower right, upper right, left, lower left, upper
// left, below, above. When the step is below 2d every bucket that can hold a point within
// the margin is scanned whole instead (a group's result may lie up to 2d from its slot's
// bucket). Stops when take returns true.
template <typename Take>
bool ScanNeighbours(const AggregationRun &run, int32_t column, int32_t row, double px, double py,
                    double margin, const Near &near, Take take) {
    const BucketGrid &g = run.grid;
    if (run.wide) {
        const double reach = margin + 2 * run.d;
        const int32_t c0 = g.Column(px - reach), c1 = g.Column(px + reach);
        const int32_t r0 = g.Row(py + reach), r1 = g.Row(py - reach);
        for (int32_t r = std::min(r0, row - 1); r <= std::max(r1, row + 1); ++r) {
            if (r < 0 || r >= g.ny)
                continue;
            for (int32_t c = std::min(c0, column - 1); c <= std::max(c1, column + 1); ++c) {
                if (c < 0 || c >= g.nx || (c == column && r == row))
                    continue;
                if (ScanBucket(run, run.BucketOf(c, r), Scan::Whole, px, py, near, take))
                    return true;
            }
        }
        return false;
    }
    const bool nearBottom = py - g.BottomSide(row) < margin;
    const bool nearTop = g.TopSide(row) - py < margin;
    auto scan = [&](int32_t c, int32_t r, Scan how) {
        return c >= 0 && c < g.nx && r >= 0 && r < g.ny &&
               ScanBucket(run, run.BucketOf(c, r), how, px, py, near, take);
    };
    if (g.RightSide(column) - px < margin) {
        if (scan(column + 1, row, Scan::Right))
            return true;
        if (nearBottom && scan(column + 1, row + 1, Scan::Right))
            return true;
        if (nearTop && scan(column + 1, row - 1, Scan::Right))
            return true;
    }
    if (px - g.LeftSide(column) < margin) {
        if (scan(column - 1, row, Scan::Left))
            return true;
        if (nearBottom && scan(column - 1, row + 1, Scan::Left))
            return true;
        if (nearTop && scan(column - 1, row - 1, Scan::Left))
            return true;
    }
    if (nearBottom && scan(column, row + 1, Scan::Vertical))
        return true;
    return nearTop && scan(column, row - 1, Scan::Vertical);
}

double Distance2(const GroupMember &m, double cx, double cy) {
    return (m.x - cx) * (m.x - cx) + (m.y - cy) * (m.y - cy);
}

} // namespace

void ForwardSteppingGroup(AggregationRun &run, uint32_t seed, int32_t column, int32_t row,
                          double *cx, double *cy) {
    std::vector<GroupMember> &group = run.group;
    std::vector<GroupMember> &candidates = run.candidates;
    group.clear();
    candidates.clear();
    const double px = run.X(seed), py = run.Y(seed);
    *cx = px;
    *cy = py;
    group.push_back(run.Member(seed, 0));
    if (!run.Free(seed))
        return;

    const double r = 2 * run.d, r2 = r * r;
    const Near near{r, r2};
    const uint32_t bucket = run.BucketOf(column, row);
    // Points of the seed's own bucket count at exactly 2d too.
    auto ownBucket = [&](auto take) {
        for (uint32_t i = run.First(bucket); i < run.End(bucket); ++i) {
            if (!run.Free(i))
                continue;
            const double dx = run.X(i) - px, dy = run.Y(i) - py;
            if (std::fabs(dx) < r && std::fabs(dy) < r && dx * dx + dy * dy <= r2 &&
                take(i, dx * dx + dy * dy))
                return true;
        }
        return false;
    };
    auto other = [&](uint32_t i, double) { return i != seed; };
    if (!ownBucket(other) && !ScanNeighbours(run, column, row, px, py, run.margin, near, other))
        return;

    auto collect = [&](uint32_t i, double d2) {
        candidates.push_back(run.Member(i, d2));
        return false;
    };
    ownBucket(collect);
    ScanNeighbours(run, column, row, px, py, run.margin, near, collect);
    double x, y;
    Centroid(candidates, &x, &y);
    // By distance to the seed, the seed first; equal distances keep the order of the search.
    auto seedAt = std::find_if(candidates.begin(), candidates.end(),
                               [&](const GroupMember &m) { return m.index == seed; });
    std::rotate(candidates.begin(), seedAt, seedAt + 1);
    std::stable_sort(candidates.begin() + 1, candidates.end(),
                     [](const GroupMember &a, const GroupMember &b) { return a.d2 < b.d2; });

    const double d2 = run.d * run.d;
    group = candidates;
    double previousX = 1e9, previousY = 1e9;
    size_t smallest = candidates.size();
    int rounds = 0;
    while (rounds < 3) {
        if (x == previousX && y == previousY)
            break;
        const double startX = x, startY = y;
        const size_t startSize = group.size();
        // Trim: drop the point farthest from the seed while any lies d or more from the centre.
        for (;;) {
            bool outside = false;
            for (size_t i = group.size(); i-- > 0;) {
                if (Distance2(group[i], x, y) >= d2) {
                    outside = true;
                    break;
                }
            }
            if (!outside || group.size() < 2)
                break;
            group.pop_back();
            Centroid(group, &x, &y);
        }
        // Reselect every candidate within d of the trimmed centre.
        run.trimmed.clear();
        for (const GroupMember &m : candidates)
            if (Distance2(m, x, y) < d2)
                run.trimmed.push_back(m);
        group.swap(run.trimmed);
        Centroid(group, &x, &y);
        if (startSize < smallest) {
            smallest = startSize;
            rounds = 1;
        } else {
            ++rounds;
        }
        previousX = startX;
        previousY = startY;
    }
    *cx = x;
    *cy = y;
}

GroupStatistics RemoveGroup(AggregationRun &run, double cx, double cy, uint32_t mask,
                            uint32_t valueIndex) {
    for (const GroupMember &m : run.group) {
        run.status[m.index] = kTaken;
        run.xy[2 * m.index] = kRemovedPosition;
        run.xy[2 * m.index + 1] = kRemovedPosition;
        run.value[m.index] = kRemovedValue;
    }
    return ComputeStatistics(run.group, cx, cy, mask, valueIndex, run.settings);
}

void MergeCoincidentRow(AggregationRun &run, int32_t row) {
    const BucketGrid &g = run.grid;
    const double c = run.c;
    const Near near{c, c * c};
    const uint32_t statistic = static_cast<uint32_t>(run.head.coincidentStatistic);
    for (int32_t column = 0; column < g.nx; ++column) {
        const uint32_t bucket = run.BucketOf(column, row);
        for (uint32_t p = run.First(bucket); p < run.End(bucket); ++p) {
            if (!run.Free(p))
                continue;
            const double px = run.X(p), py = run.Y(p);
            run.group.clear();
            run.group.push_back(run.Member(p, 0));
            for (uint32_t i = p + 1; i < run.End(bucket); ++i) {
                if (!run.Free(i))
                    continue;
                if (run.X(i) - px >= c)
                    break;
                if (std::fabs(run.Y(i) - py) < c)
                    run.group.push_back(run.Member(i, 0));
            }
            auto take = [&](uint32_t i, double d2) {
                run.group.push_back(run.Member(i, d2));
                return false;
            };
            const bool nearBottom = py - g.BottomSide(row) < c;
            if (g.RightSide(column) - px < c && column + 1 < g.nx) {
                ScanBucket(run, run.BucketOf(column + 1, row), Scan::Right, px, py, near, take);
                if (nearBottom && row + 1 < g.ny)
                    ScanBucket(run, run.BucketOf(column + 1, row + 1), Scan::Right, px, py, near,
                               take);
            }
            if (nearBottom && row + 1 < g.ny)
                ScanBucket(run, run.BucketOf(column, row + 1), Scan::Vertical, px, py, near, take);
            const uint32_t size = static_cast<uint32_t>(run.group.size());
            if (size < 2)
                continue;
            double cx, cy;
            Centroid(run.group, &cx, &cy);
            const GroupStatistics s = RemoveGroup(run, cx, cy, 1u << statistic, statistic);
            // The first point stands for the group and stays free for the aggregation.
            run.xy[2 * p] = cx;
            run.xy[2 * p + 1] = cy;
            run.value[p] = s.value[statistic];
            run.status[p] = kFree;
            run.counters.coincidentPoints += size;
            ++run.counters.coincidentGroups;
            run.counters.largestCoincident = std::max(run.counters.largestCoincident, size);
        }
    }
}

} // namespace blend
