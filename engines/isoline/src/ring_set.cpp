/*
 * Stores the rings of two neighbouring levels in flat arrays and answers whether one ring lies
 * inside another. AddRing normalises a line and appends it, Sort merges the newcomers into the
 * list by area, and Contains builds the outer ring's chains on first use and tests one point
 * against them. KeepUpperAsLower then compacts the stores for the next pair. points_ and chains_
 * are sized to their capacity and have separate used counts, while rings_ holds only live rings.
 * Allocate must come first, since it sets the limits for growth.
 */
#include "ring_set.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace isoline {

ApiErrorCode RingSet::Allocate(const ContourBandFileHeader &header, uint64_t recordBytes) {
    const int64_t lines = header.pairLines, points = header.pairPoints;
    // A header may claim more than its records hold; no store is made larger than they can
    // fill: a ring takes at least 68 bytes of the file, a point 16.
    ringCapacity_ =
        lines > 524280 ? kMaxRings : static_cast<size_t>(std::max<int64_t>(10, 2 * lines));
    // A header claiming 1000 lines over 6800 bytes of records gets min(2000, 6800 / 68 + 10) = 110
    // rings.
    ringCapacity_ = std::min<uint64_t>(ringCapacity_, recordBytes / 68 + 10);
    const size_t pointCapacity = static_cast<size_t>(
        std::min<uint64_t>(2 * static_cast<uint64_t>(points), recordBytes / 16 + 16));
    pointLimit_ = 10 * size_t{header.width} * size_t{header.height};
    const size_t chainCapacity = pointCapacity / 5 > 100 ? pointCapacity / 5 : 100;
    try {
        rings_.reserve(ringCapacity_);
        order_.reserve(ringCapacity_);
        points_.resize(std::min(pointCapacity, pointLimit_));
    } catch (const std::bad_alloc &) {
        return kSortStoreMemory;
    }
    try {
        chains_.resize(chainCapacity);
    } catch (const std::bad_alloc &) {
        return kSortChainMemory;
    }
    return 0;
}

// Room for morePoints further points (and, for a piece, one further ring), the stores
// doubled through the ScratchFile as often as needed.
ApiErrorCode RingSet::Reserve(size_t morePoints, bool growRings) {
    if (pointCount_ + morePoints > points_.size()) {
        const size_t needed = pointCount_ + morePoints;
        if (needed > pointLimit_)
            return kSortPointLimit;
        if (scratch_->Uses() >= kMaxScratchUses)
            return kSortScratchUses;
        // With 1000 slots, 990 used and 20 more wanted, this gives max(1010, 2000, 1024) = 2000.
        // The check against pointLimit_ above ensures that the capped size still holds needed.
        const size_t capacity =
            std::min(pointLimit_, std::max({needed, 2 * points_.size(), size_t{1024}}));
        switch (scratch_->Enlarge(&points_, pointCount_, capacity)) {
        case ScratchFile::Pass::kNoFile:
            return kSortScratchOpen;
        case ScratchFile::Pass::kNoMemory:
            return kSortPointMemory;
        case ScratchFile::Pass::kDone:
            break;
        }
    }
    if (growRings && rings_.size() == ringCapacity_) {
        if (ringCapacity_ >= kMaxRings)
            return kSortRingLimit;
        if (scratch_->Uses() >= kMaxScratchUses)
            return kSortScratchUses;
        const size_t count = rings_.size();
        const size_t capacity = std::min(kMaxRings, 2 * ringCapacity_);
        ScratchFile::Pass pass = scratch_->Enlarge(&rings_, count, capacity);
        if (pass == ScratchFile::Pass::kDone) {
            // Cut back to the live rings; shrinking keeps the capacity, so push_back in AddRing
            // does not reallocate.
            rings_.resize(count);
            try {
                order_.reserve(capacity);
            } catch (const std::bad_alloc &) {
                pass = ScratchFile::Pass::kNoMemory;
            }
        }
        if (pass == ScratchFile::Pass::kNoFile)
            return kSortScratchOpen;
        if (pass == ScratchFile::Pass::kNoMemory)
            return kSortRingGrowMemory;
        ringCapacity_ = capacity;
    }
    return 0;
}

// p must hold at least one point. Nothing is recorded until Reserve has succeeded, so a failure
// adds no ring. Reserve may move the stores, so do not hold references from Ring or PointOf across
// this call; keep the index.
ApiErrorCode RingSet::AddRing(const std::vector<Point> &p, double S, bool upper, bool piece,
                              int32_t *index) {
    const size_t k = p.size();
    if (!piece && rings_.size() >= ringCapacity_)
        return kSortRingCapacity;
    if (ApiErrorCode code = Reserve(k, piece))
        return code;

    ContourRing ring;
    ring.first = static_cast<int32_t>(pointCount_);
    ring.count = static_cast<int32_t>(k);
    ring.area = std::fabs(S) / 2;
    ring.upper = upper;
    ring.piece = piece;
    ring.minX = ring.maxX = p[0].x;
    ring.minY = ring.maxY = p[0].y;
    for (const Point &q : p) {
        ring.minX = std::min(ring.minX, q.x);
        ring.maxX = std::max(ring.maxX, q.x);
        ring.minY = std::min(ring.minY, q.y);
        ring.maxY = std::max(ring.maxY, q.y);
    }
    // Start and end at the first leftmost point, the old closing point dropped; clockwise.
    const size_t distinct = k - 1;
    size_t left = 0;
    for (size_t i = 1; i < distinct; ++i)
        if (p[i].x < p[left].x)
            left = i;
    Point *out = &points_[pointCount_];
    // With 4 distinct points and left = 2, a positive S copies points 2, 3, 0, 1; otherwise the
    // order is 2, 1, 0, 3. Adding distinct keeps the unsigned index from going below zero.
    if (S > 0) {
        for (size_t i = 0; i < distinct; ++i)
            out[i] = p[(left + i) % distinct];
    } else {
        for (size_t i = 0; i < distinct; ++i)
            out[i] = p[(left + distinct - i) % distinct];
    }
    out[distinct] = p[left];
    pointCount_ += k;
    rings_.push_back(ring);
    *index = static_cast<int32_t>(rings_.size() - 1);
    return 0;
}

void RingSet::Sort() {
    const size_t old = order_.size();
    for (size_t i = sorted_; i < rings_.size(); ++i)
        order_.push_back(static_cast<int32_t>(i));
    sorted_ = rings_.size();
    // The list before is in order already; a stable sort of the newcomers and a stable
    // merge give what repeated passes of adjacent swaps give.
    auto larger = [this](int32_t a, int32_t b) { return Ring(a).area > Ring(b).area; };
    // If the list holds areas 9, 4 and the newcomers are 4, 7, these sort to 7, 4 and the merge
    // gives 9, 7, 4, 4 with the old 4 first.
    std::stable_sort(order_.begin() + static_cast<std::ptrdiff_t>(old), order_.end(), larger);
    std::inplace_merge(order_.begin(), order_.begin() + static_cast<std::ptrdiff_t>(old),
                       order_.end(), larger);
}

ApiErrorCode RingSet::BuildChains(ContourRing *ring) {
    const Point *p = &points_[static_cast<size_t>(ring->first)];
    bool flat = true;
    for (int32_t i = 1; i < ring->count && flat; ++i)
        flat = p[i].x == p[0].x;
    if (flat)
        return kSortFlatRing;
    std::vector<MonotoneChain> built;
    int32_t from = 0;
    // AddRing starts a ring at its leftmost point, so the first chain can only rise. Equal x does
    // not end a chain: x values 0, 2, 2, 5, 3, 0 give a rising chain from 0 to 3 and a falling one
    // from 3 to 5.
    bool rising = true;
    for (int32_t i = 1; i < ring->count; ++i) {
        if (rising ? p[i].x < p[i - 1].x : p[i].x > p[i - 1].x) {
            built.push_back({from, i - 1, rising});
            from = i - 1;
            rising = !rising;
        }
    }
    built.push_back({from, ring->count - 1, rising});

    if (chainCount_ + built.size() > chains_.size()) {
        if (scratch_->Uses() >= kMaxScratchUses)
            return kSortScratchUses;
        const size_t capacity = std::max(chainCount_ + built.size(), 2 * chains_.size());
        switch (scratch_->Enlarge(&chains_, chainCount_, capacity)) {
        case ScratchFile::Pass::kNoFile:
            return kSortScratchOpen;
        case ScratchFile::Pass::kNoMemory:
            return kSortChainGrowMemory;
        case ScratchFile::Pass::kDone:
            break;
        }
    }
    ring->chainFirst = static_cast<int32_t>(chainCount_);
    ring->chainCount = static_cast<int32_t>(built.size());
    std::copy(built.begin(), built.end(),
              chains_.begin() + static_cast<std::ptrdiff_t>(chainCount_));
    chainCount_ += built.size();
    ring->chainsBuilt = true;
    return 0;
}

namespace {

// The y where a chain meets x = px, on the last of its segments that holds px; the mean of
// the two ends where that segment is vertical.
double ChainY(const Point *p, const MonotoneChain &chain, double px) {
    // The last segment start i in [from, to - 1] with x on px's side.
    int32_t lo = chain.from, hi = chain.to - 1;
    while (lo < hi) {
        // Rounded up, so that lo = mid still advances when hi is lo + 1; rounding down would loop
        // forever.
        const int32_t mid = lo + (hi - lo + 1) / 2;
        if (chain.rising ? p[mid].x <= px : p[mid].x >= px)
            lo = mid;
        else
            hi = mid - 1;
    }
    const Point &a = p[lo], &b = p[lo + 1];
    // Reached when px is the x of the chain's end and its last segment is vertical; the division
    // below would then be by zero.
    if (a.x == b.x)
        return (a.y + b.y) / 2;
    return a.y + (px - a.x) * (b.y - a.y) / (b.x - a.x);
}

} // namespace

// The result is false on a failure too, and *code is written only when chains are built, so the
// caller sets it to 0 before and checks it after. BuildChains may move chains_ but not rings_ or
// points_, so the references here stay valid.
bool RingSet::Contains(int32_t s, int32_t r, double eps, double height, ApiErrorCode *code) {
    ContourRing &outer = Ring(s);
    const ContourRing &inner = Ring(r);
    if (!(inner.minX > outer.minX && inner.maxX < outer.maxX && inner.minY > outer.minY &&
          inner.maxY < outer.maxY && inner.area < outer.area))
        return false;
    if (!outer.chainsBuilt) {
        if ((*code = BuildChains(&outer)) != 0)
            return false;
    }
    const Point &at = PointOf(inner, 0);
    const Point *p = &points_[static_cast<size_t>(outer.first)];
    // The start values stand for missing crossings. With y between 0 and height and a small eps,
    // no rising crossing above leaves 3 * height against at most 2 * height, and no falling one
    // below leaves -2 * height against at least -height; either fails the final test.
    double risingAbove = 3 * height, risingBelow = -height;
    double fallingAbove = 2 * height, fallingBelow = -2 * height;
    for (int32_t c = 0; c < outer.chainCount; ++c) {
        const MonotoneChain &chain = chains_[static_cast<size_t>(outer.chainFirst + c)];
        const double x0 = p[chain.from].x, x1 = p[chain.to].x;
        if (!(chain.rising ? x0 <= at.x && at.x <= x1 : x1 <= at.x && at.x <= x0))
            continue;
        const double y = ChainY(p, chain, at.x);
        if (chain.rising) {
            if (y > at.y)
                risingAbove = std::min(risingAbove, y);
            else
                risingBelow = std::max(risingBelow, y);
        } else if (y > at.y + eps) {
            fallingAbove = std::min(fallingAbove, y);
        } else if (y < at.y - eps) {
            fallingBelow = std::max(fallingBelow, y);
        }
    }
    // For a square from 0 to 10, the point (5, 5), height 20 and a tiny eps, the top is a rising
    // crossing at 10 and the bottom a falling one at 0: 40 > 10 and -20 < 0, so the point is
    // inside.
    return fallingAbove + eps > risingAbove && risingBelow - eps < fallingBelow;
}

// Sort must have run since the last AddRing: all kept rings are marked as sorted at the end, so
// one not yet in order_ would never enter it.
void RingSet::KeepUpperAsLower() {
    std::vector<int32_t> renumber(rings_.size(), -1);
    size_t kept = 0, points = 0;
    for (size_t i = 0; i < rings_.size(); ++i) {
        ContourRing ring = rings_[i];
        if (!ring.upper || ring.piece)
            continue;
        // The rings that stay came in one after the other, so their points move down in order.
        std::copy(points_.begin() + ring.first, points_.begin() + ring.first + ring.count,
                  points_.begin() + static_cast<std::ptrdiff_t>(points));
        ring.first = static_cast<int32_t>(points);
        points += static_cast<size_t>(ring.count);
        ring.upper = ring.used = ring.cutDone = false;
        renumber[i] = static_cast<int32_t>(kept);
        rings_[kept++] = ring;
    }
    rings_.resize(kept);
    pointCount_ = points;

    // Chains were built in the order the tests needed them: they move down in store order.
    std::vector<ContourRing *> withChains;
    for (ContourRing &ring : rings_)
        if (ring.chainsBuilt)
            withChains.push_back(&ring);
    // Ascending order matters: a run moves to a place no higher than its own, so it cannot
    // overwrite chains still waiting to move.
    std::sort(withChains.begin(), withChains.end(), [](const ContourRing *a, const ContourRing *b) {
        return a->chainFirst < b->chainFirst;
    });
    size_t chains = 0;
    for (ContourRing *ring : withChains) {
        std::copy(chains_.begin() + ring->chainFirst,
                  chains_.begin() + ring->chainFirst + ring->chainCount,
                  chains_.begin() + static_cast<std::ptrdiff_t>(chains));
        // Only the start changes, since from and to are offsets within the ring and hold wherever
        // its points lie.
        ring->chainFirst = static_cast<int32_t>(chains);
        chains += static_cast<size_t>(ring->chainCount);
    }
    chainCount_ = chains;

    // With rings lower, upper, upper, piece, renumber is -1, 0, 1, -1 and the order 2, 0, 3, 1
    // becomes 1, 0, still largest first.
    size_t n = 0;
    for (int32_t r : order_)
        if (renumber[static_cast<size_t>(r)] >= 0)
            order_[n++] = renumber[static_cast<size_t>(r)];
    order_.resize(n);
    sorted_ = rings_.size();
}

} // namespace isoline
