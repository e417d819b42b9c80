#include "coincident_merge.h"

#include "ovwin/large_pages.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>

namespace facet {

namespace {

constexpr ApiErrorCode kNoBucketMemory = 0x20137105;
constexpr ApiErrorCode kNoGroupMemory = 0x20138105;
constexpr uint32_t kCoincidentExact = 0x2800011C;
constexpr uint32_t kLargestPointNumber = 0x3FFF;
constexpr int kMaxColumns = 2048;

struct Member {
    size_t pos; // place in the bucket list, which is the group order
    size_t index;
};

struct YEntry {
    double y;
    size_t pos;
};

// The working data of one merge.
class Merger {
public:
    Merger(PointSet *points, double window, int32_t statistic)
        : p_(*points), w_(window), statistic_(statistic) {}

    // The point list sorted by column bucket, ascending index within a bucket.
    void SortIntoColumns(double xmin, double width, size_t bucketCount) {
        const size_t n = p_.Size();
        offsets_.assign(bucketCount + 1, 0);
        std::vector<uint32_t> bucketOf(n);
        for (size_t i = 0; i < n; ++i) {
            double b = std::floor((p_.xy[i].x - xmin) / width);
            if (!(b >= 0))
                b = 0;
            if (b > static_cast<double>(bucketCount - 1))
                b = static_cast<double>(bucketCount - 1);
            bucketOf[i] = static_cast<uint32_t>(b);
            ++offsets_[bucketOf[i] + 1];
        }
        for (size_t b = 0; b < bucketCount; ++b)
            offsets_[b + 1] += offsets_[b];
        list_.resize(n);
        std::vector<size_t> fill(offsets_.begin(), offsets_.end() - 1);
        for (size_t i = 0; i < n; ++i)
            list_[fill[bucketOf[i]]++] = i;
        removed_.assign(n, 0);
        stamp_.assign(n, 0);
    }

    size_t BucketCount() const { return offsets_.size() - 1; }

    // Works the groups of every point of bucket b. Returns the exact-mode code when a group
    // is found and exact is set, else 0.
    uint32_t MergeBucket(size_t b, bool exact) {
        const size_t begin = offsets_[b], mid = offsets_[b + 1];
        const size_t end = b + 1 < BucketCount() ? offsets_[b + 2] : mid;
        // Candidates by y, from the coordinates as they are now; a survivor that moves while
        // this bucket is worked is looked at through moved_ as well.
        byY_.clear();
        for (size_t pos = begin; pos < end; ++pos)
            if (!removed_[list_[pos]])
                byY_.push_back({p_.xy[list_[pos]].y, pos});
        std::sort(byY_.begin(), byY_.end(),
                  [](const YEntry &a, const YEntry &c) { return a.y < c.y; });
        moved_.clear();
        for (size_t pos = begin; pos < mid; ++pos) {
            const size_t i = list_[pos];
            if (removed_[i])
                continue;
            CollectGroup(pos, end);
            if (group_.size() < 2)
                continue;
            if (exact)
                return i + 1 > kLargestPointNumber
                           ? kCoincidentExact | (kLargestPointNumber << 12)
                           : kCoincidentExact | static_cast<uint32_t>((i + 1) << 12);
            std::sort(group_.begin(), group_.end(),
                      [](const Member &a, const Member &c) { return a.pos < c.pos; });
            ApplyStatistic();
            merged_ = true;
        }
        return 0;
    }

    bool Merged() const { return merged_; }

    // Drops the removed points, keeping the order of the others.
    void Compact() {
        size_t kept = 0;
        for (size_t i = 0; i < p_.Size(); ++i) {
            if (removed_[i])
                continue;
            p_.xy[kept] = p_.xy[i];
            p_.z[kept] = p_.z[i];
            ++kept;
        }
        p_.Resize(kept);
    }

private:
    bool Within(size_t i, size_t j) const {
        return std::fabs(p_.xy[i].y - p_.xy[j].y) < w_ && std::fabs(p_.xy[i].x - p_.xy[j].x) < w_;
    }

    void Consider(size_t ownPos, size_t pos, size_t end) {
        const size_t j = list_[pos];
        if (pos <= ownPos || pos >= end || removed_[j] || stamp_[j] == query_)
            return;
        stamp_[j] = query_;
        if (Within(list_[ownPos], j))
            group_.push_back({pos, j});
    }

    void CollectGroup(size_t ownPos, size_t end) {
        const size_t i = list_[ownPos];
        group_.clear();
        group_.push_back({ownPos, i});
        if (++query_ == 0) { // the stamps wrapped: start them afresh
            std::fill(stamp_.begin(), stamp_.end(), 0);
            query_ = 1;
        }
        const double y = p_.xy[i].y;
        auto from = std::lower_bound(byY_.begin(), byY_.end(), y - w_,
                                     [](const YEntry &e, double v) { return e.y < v; });
        for (auto it = from; it != byY_.end() && it->y <= y + w_; ++it)
            Consider(ownPos, it->pos, end);
        for (size_t pos : moved_)
            Consider(ownPos, pos, end);
    }

    void MoveTo(const Member &survivor, double x, double y) {
        p_.xy[survivor.index] = {x, y};
        moved_.push_back(survivor.pos);
    }

    const Member &FirstLowest() const {
        const Member *best = &group_[0];
        for (const Member &m : group_)
            if (p_.z[m.index] < p_.z[best->index])
                best = &m;
        return *best;
    }
    const Member &FirstHighest() const {
        const Member *best = &group_[0];
        for (const Member &m : group_)
            if (p_.z[m.index] > p_.z[best->index])
                best = &m;
        return *best;
    }

    void ApplyStatistic() {
        Member survivor = group_[0];
        switch (statistic_) {
        case kCoincidentMinimum:
            survivor = FirstLowest();
            break;
        case kCoincidentMaximum:
            survivor = FirstHighest();
            break;
        case kCoincidentMedian: {
            // Members with equal values keep their group order.
            std::vector<Member> order(group_);
            std::stable_sort(order.begin(), order.end(), [&](const Member &a, const Member &c) {
                return p_.z[a.index] < p_.z[c.index];
            });
            const size_t m = order.size();
            survivor = order[m / 2];
            if (m % 2 == 0) {
                const Member &lower = order[m / 2 - 1];
                const XY a = p_.xy[lower.index], c = p_.xy[survivor.index];
                const double z =
                    (static_cast<double>(p_.z[lower.index]) + p_.z[survivor.index]) / 2;
                MoveTo(survivor, (a.x + c.x) / 2, (a.y + c.y) / 2);
                p_.z[survivor.index] = static_cast<float>(z);
            }
            break;
        }
        case kCoincidentMinMaxMean: {
            const Member low = FirstLowest();
            const Member high = FirstHighest();
            survivor = low;
            const XY a = p_.xy[low.index], c = p_.xy[high.index];
            const double z = (static_cast<double>(p_.z[low.index]) + p_.z[high.index]) / 2;
            MoveTo(survivor, (a.x + c.x) / 2, (a.y + c.y) / 2);
            p_.z[survivor.index] = static_cast<float>(z);
            break;
        }
        default: { // Average, Sum and every unknown code
            double sx = 0, sy = 0, sz = 0;
            for (const Member &m : group_) {
                sx += p_.xy[m.index].x;
                sy += p_.xy[m.index].y;
                sz += p_.z[m.index];
            }
            const double count = static_cast<double>(group_.size());
            MoveTo(survivor, sx / count, sy / count);
            p_.z[survivor.index] =
                static_cast<float>(statistic_ == kCoincidentSum ? sz : sz / count);
            break;
        }
        }
        for (const Member &m : group_)
            if (m.index != survivor.index)
                removed_[m.index] = 1;
    }

    PointSet &p_;
    const double w_;
    const int32_t statistic_;
    std::vector<size_t> offsets_;
    std::vector<size_t> list_;
    std::vector<uint8_t> removed_;
    std::vector<uint32_t> stamp_;
    uint32_t query_ = 0;
    std::vector<YEntry> byY_;
    std::vector<size_t> moved_;
    std::vector<Member> group_;
    bool merged_ = false;
};

// Whether any two points lie strictly within the window of each other in both x and y, found
// through rows of points by y at least one window high: a partner lies in the same or the
// next row. Crowded rows give true, which only means that the merge must look itself.
bool AnyClosePair(const PointSet &p, const PointMeasure &m, double w) {
    const size_t n = p.Size();
    // About two points to a row of scattered points: half as many row counts to miss in the
    // caches while the points are sorted into them, and a row is still quickly scanned.
    constexpr double kPointsPerRow = 2;
    const double height = std::max(w, kPointsPerRow * (m.ymax - m.ymin) / static_cast<double>(n));
    const double rows = std::floor((m.ymax - m.ymin) / height) + 1;
    if (!(rows >= 1 && rows <= static_cast<double>(n) + 1))
        return true;
    const size_t rowCount = static_cast<size_t>(rows);
    std::vector<uint32_t> start(rowCount + 1, 0), rowOf;
    win::ReserveLarge(&rowOf, n);
    for (size_t i = 0; i < n; ++i) {
        double r = std::floor((p.xy[i].y - m.ymin) / height);
        if (!(r >= 0))
            r = 0;
        rowOf.push_back(static_cast<uint32_t>(std::min(r, rows - 1)));
        ++start[rowOf[i] + 1];
    }
    // A row far denser than the mean leaves the question to the merge, which has its own
    // index; the scan of the others stays short.
    constexpr uint32_t kCrowded = 256;
    for (size_t r = 0; r < rowCount; ++r) {
        if (start[r + 1] > kCrowded)
            return true;
        start[r + 1] += start[r];
    }
    // The points themselves are laid out by row, not their numbers: the scan then reads them
    // in order, where looking each one up by number would miss the caches for most of them.
    std::unique_ptr<XY[]> byRow = win::LargeArray<XY>(n);
    std::vector<uint32_t> fill(start.begin(), start.end() - 1);
    for (size_t i = 0; i < n; ++i)
        byRow[fill[rowOf[i]]++] = p.xy[i];
    for (size_t r = 0; r < rowCount; ++r) {
        const uint32_t end = start[std::min(r + 2, rowCount)];
        for (uint32_t a = start[r]; a < start[r + 1]; ++a) {
            const XY &pa = byRow[a];
            bool close = false;
            for (uint32_t b = a + 1; b < end; ++b) {
                const XY &pb = byRow[b];
                close |= (std::fabs(pa.y - pb.y) < w) & (std::fabs(pa.x - pb.x) < w);
            }
            if (close)
                return true;
        }
    }
    return false;
}

} // namespace

ApiErrorCode MergeCoincidentPoints(PointSet *points, const PointMeasure &m, MergeRequest *request,
                                   Progress *progress) {
    if (points->Size() == 0)
        return 0;
    const double distance = request->coincidentDistance;
    const bool exact = distance == 0;

    double width = std::max(distance, (m.xmax - m.xmin) / 2045.0);
    if (!(width > 0)) // every point in one column
        width = m.ymax > m.ymin ? (m.ymax - m.ymin) / 2045.0 : 1.0;
    while (std::ceil((m.xmax - m.xmin) / width) + 2 > kMaxColumns)
        width *= 2;
    const double xmin = std::floor(m.xmin / width) * width;
    const double xmax = std::ceil(m.xmax / width) * width;
    const double ymin = std::floor(m.ymin / width) * width;
    const double ymax = std::ceil(m.ymax / width) * width;
    const double extent = std::max(xmax - xmin, ymax - ymin);

    double window = distance;
    if (window < 0.5e-7 * extent) {
        window = 0.5e-7 * extent;
        request->coincidentDistance = window;
    }
    // Points that all lie at one place still form a group.
    if (!(window > 0))
        window = std::numeric_limits<double>::denorm_min();

    double columns = std::ceil((xmax - xmin) / width) + 1;
    if (!(columns >= 1 && columns <= kMaxColumns))
        columns = 1; // extents that are not finite
    const size_t bucketCount = static_cast<size_t>(columns);

    bool anyPair = true;
    try {
        anyPair = AnyClosePair(*points, m, window);
    } catch (const std::bad_alloc &) {
        return kNoBucketMemory;
    }
    if (!anyPair) {
        // No group can form: the columns are only reported.
        for (size_t b = 0; b < bucketCount; ++b) {
            const double share = static_cast<double>(b + 1) / static_cast<double>(bucketCount);
            if (!progress->Always(static_cast<int32_t>(share * request->span)))
                return kCancelled;
        }
        return 0;
    }
    Merger merger(points, window, request->statistic);
    try {
        merger.SortIntoColumns(xmin, width, bucketCount);
    } catch (const std::bad_alloc &) {
        return kNoBucketMemory;
    }
    try {
        for (size_t b = 0; b < bucketCount; ++b) {
            const double share = static_cast<double>(b + 1) / static_cast<double>(bucketCount);
            if (!progress->Always(static_cast<int32_t>(share * request->span)))
                return kCancelled;
            if (uint32_t code = merger.MergeBucket(b, exact))
                return code;
        }
    } catch (const std::bad_alloc &) {
        return kNoGroupMemory;
    }
    if (merger.Merged())
        merger.Compact();
    return 0;
}

} // namespace facet
