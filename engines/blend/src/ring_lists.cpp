// The ring neighbour lists: the boundary ring's fans closed over the frame points, the later
// rings' outer parts copied from the ring before and their inner parts searched, and the
// hand-over from one ring to the next.
#include "ring_lists.h"

#include "boundary_trace.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <new>

namespace blend::nn {
namespace {

constexpr int32_t kListCap = 100;
constexpr int32_t kListCapLimit = 10000;
constexpr int kNeighbourWalkCycles = 6;
// Steps of a list's inner part walked ahead through the triangulation.
constexpr int kFanAhead = 16;
struct Entry {
    int32_t point = -1;
    uint16_t kind = 0;
    int32_t index = 0;
};

// The ascending indices one key holds.
struct IndexRange {
    const int32_t *first = nullptr, *last = nullptr;
    const int32_t *begin() const { return first; }
    const int32_t *end() const { return last; }
    bool empty() const { return first == last; }
    int32_t front() const { return *first; }
    int32_t back() const { return *(last - 1); }
};

// Indices (ascending) of ring points by what their lists hold: every (key, index) is added in
// ascending index order per key, a repeat of a key's last index left out; Build makes the
// table, an open-addressed one whose slots hold each key with its range of the index array,
// so that a look-up touches one slot and the indices. A free slot holds kFree; the one key
// equal to it has the slot past the table's end.
class IndexLists {
public:
    void Add(uint64_t key, int32_t index) { added_.push_back({key, index, 0}); }
    void Build() {
        // At most two thirds full: the table of a ring is made once and looked into a few
        // times per entry, and a smaller one stays in the caches.
        size_t slots = 16;
        while (2 * slots < 3 * added_.size())
            slots *= 2;
        shift_ = 64;
        for (size_t s = slots; s > 1; s /= 2)
            --shift_;
        mask_ = slots - 1;
        slots_.assign(slots + 1, Slot{});
        // First each key's slot and an upper bound of its indices (repeats counted), then
        // the ranges, then the indices with the repeats left out. The ranges are laid out in
        // the order the keys were first added, so that only used slots are visited.
        std::vector<uint32_t> used;
        used.reserve(added_.size());
        for (Added &a : added_) {
            const size_t s = a.key == kFree ? slots : SlotOf(a.key);
            Slot &slot = slots_[s];
            if (slot.size++ == 0) {
                slot.key = a.key;
                used.push_back(static_cast<uint32_t>(s));
            }
            a.slot = static_cast<uint32_t>(s);
        }
        uint32_t at = 0;
        for (uint32_t s : used) {
            Slot &slot = slots_[s];
            slot.start = at;
            at += slot.size;
            slot.size = 0;
        }
        indices_.resize(at);
        for (const Added &a : added_) {
            Slot &slot = slots_[a.slot];
            int32_t *first = indices_.data() + slot.start;
            if (slot.size == 0 || first[slot.size - 1] != a.index)
                first[slot.size++] = a.index;
        }
        std::vector<Added>().swap(added_);
    }
    // The key's indices; empty when it holds none.
    IndexRange Find(uint64_t key) const {
        if (slots_.empty())
            return {};
        const Slot &slot = slots_[key == kFree ? mask_ + 1 : SlotOf(key)];
        const int32_t *first = indices_.data() + slot.start;
        return {first, first + slot.size};
    }

private:
    static constexpr uint64_t kFree = ~uint64_t{0};
    struct Added {
        uint64_t key;
        int32_t index;
        uint32_t slot; // filled by Build
    };
    struct Slot {
        uint64_t key = kFree;
        uint32_t start = 0, size = 0;
    };
    // The slot of key, or the free slot where it would go.
    size_t SlotOf(uint64_t key) const {
        size_t s = static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_);
        while (slots_[s].key != kFree && slots_[s].key != key)
            s = (s + 1) & mask_;
        return s;
    }
    std::vector<Added> added_;
    std::vector<Slot> slots_;
    std::vector<int32_t> indices_;
    size_t mask_ = 0;
    int shift_ = 60;
};

// The first of the ascending indices met going from `from` cyclically forwards (step +1) or
// backwards (step -1) through a ring of `size` points, `from` itself first; -1 when there is
// none. *distance is how far the walk went.
int32_t Cyclic(IndexRange indices, int32_t from, int step, int32_t size, int32_t *distance) {
    if (indices.empty())
        return -1;
    int32_t found;
    if (step > 0) {
        const auto it = std::lower_bound(indices.begin(), indices.end(), from);
        found = it != indices.end() ? *it : indices.front();
        *distance = ((found - from) % size + size) % size;
    } else {
        const auto it = std::upper_bound(indices.begin(), indices.end(), from);
        found = it != indices.begin() ? *(it - 1) : indices.back();
        *distance = ((from - found) % size + size) % size;
    }
    return found;
}

IndexRange Find(const IndexLists &lists, uint64_t key) {
    return lists.Find(key);
}

// Where each point stands in a ring (all its indices, ascending).
void IndexOf(const std::vector<int32_t> &ring, IndexLists *out) {
    for (size_t i = 0; i < ring.size(); ++i)
        out->Add(static_cast<uint32_t>(ring[i]), static_cast<int32_t>(i));
    out->Build();
}

// Where the lists of the ring before hold the points of the ring whose lists are made: for
// each ring point (by the first index it has in the ring) its places in those lists, by list
// in ascending order, each with the entries before and after it. Every search of a list's
// outer part asks for a pair of consecutive entries, or a list, that holds the point whose
// list it makes, so these places answer them without an index of every pair.
class RingHolders {
public:
    // The places of ring's points in prev's lists; slots is the per-position scratch of the
    // ring's indices (-1 outside the ring), left as it was. std::bad_alloc without memory.
    void Build(const RingLists &prev, const std::vector<int32_t> &ring,
               std::vector<int32_t> *slots) {
        // Ring points are store positions, never negative.
        size_t top = 0;
        for (int32_t p : ring)
            top = std::max(top, static_cast<size_t>(p) + 1);
        if (slots->size() < top)
            slots->resize(top, -1);
        start_.assign(ring.size() + 1, 0);
        first_.resize(ring.size());
        std::vector<int32_t> &slot = *slots;
        for (size_t i = ring.size(); i-- > 0;)
            slot[static_cast<size_t>(ring[i])] = static_cast<int32_t>(i);
        for (size_t i = 0; i < ring.size(); ++i)
            first_[i] = slot[static_cast<size_t>(ring[i])];
        try {
            LayOut(prev, top, slot);
        } catch (...) {
            for (int32_t p : ring)
                slot[static_cast<size_t>(p)] = -1;
            throw;
        }
        for (int32_t p : ring)
            slot[static_cast<size_t>(p)] = -1;
    }
    // As Cyclic over the ascending lists that hold x then ring point i's point (Before), or
    // that point then y (After): the first met from `from` going forwards or backwards.
    int32_t Before(int32_t i, int32_t x, int32_t from, int step, int32_t size,
                   int32_t *distance) const {
        return CyclicOver(
            i, [x](const Place &p) { return (p.sides & kHasBefore) && p.before == x; }, from, step,
            size, distance);
    }
    int32_t After(int32_t i, int32_t y, int32_t from, int step, int32_t size,
                  int32_t *distance) const {
        return CyclicOver(
            i, [y](const Place &p) { return (p.sides & kHasAfter) && p.after == y; }, from, step,
            size, distance);
    }
    // The same for the lists that hold the point at all.
    int32_t Holder(int32_t i, int32_t from, int step, int32_t size, int32_t *distance) const {
        return CyclicOver(
            i, [](const Place &) { return true; }, from, step, size, distance);
    }
    // Whether list k holds ring point i's point followed by y.
    bool HoldsAfter(int32_t i, int32_t k, int32_t y) const {
        for (const Place *p = Begin(i), *end = End(i); p != end && p->list <= k; ++p)
            if (p->list == k && (p->sides & kHasAfter) && p->after == y)
                return true;
        return false;
    }

private:
    static constexpr uint8_t kHasBefore = 1, kHasAfter = 2;
    struct Place {
        int32_t list = 0;
        int32_t before = 0, after = 0;
        uint8_t sides = 0;
    };
    // The places counted per ring point (slot: its first index by position, below top), then
    // laid out list by list.
    void LayOut(const RingLists &prev, size_t top, const std::vector<int32_t> &slot) {
        const auto slotOf = [&](int32_t x) {
            return x >= 0 && static_cast<size_t>(x) < top ? slot[static_cast<size_t>(x)] : -1;
        };
        const size_t lists = prev.ring.size();
        for (size_t k = 0; k < lists; ++k) {
            const size_t from = static_cast<size_t>(prev.start[k]);
            const size_t n = static_cast<size_t>(prev.count[k]);
            for (size_t j = 0; j < n; ++j)
                if (const int32_t t = slotOf(prev.entry[from + j]); t >= 0)
                    ++start_[static_cast<size_t>(t) + 1];
        }
        for (size_t t = 1; t < start_.size(); ++t)
            start_[t] += start_[t - 1];
        places_.resize(start_.back());
        fill_.assign(start_.begin(), start_.end() - 1);
        for (size_t k = 0; k < lists; ++k) {
            const size_t from = static_cast<size_t>(prev.start[k]);
            const size_t n = static_cast<size_t>(prev.count[k]);
            for (size_t j = 0; j < n; ++j) {
                const int32_t t = slotOf(prev.entry[from + j]);
                if (t < 0)
                    continue;
                Place &place = places_[fill_[static_cast<size_t>(t)]++];
                place.list = static_cast<int32_t>(k);
                place.sides =
                    static_cast<uint8_t>((j > 0 ? kHasBefore : 0) | (j + 1 < n ? kHasAfter : 0));
                place.before = j > 0 ? prev.entry[from + j - 1] : 0;
                place.after = j + 1 < n ? prev.entry[from + j + 1] : 0;
            }
        }
    }
    // The places of ring point i's point.
    const Place *Begin(int32_t i) const {
        return places_.data() + start_[static_cast<size_t>(first_[static_cast<size_t>(i)])];
    }
    const Place *End(int32_t i) const {
        return places_.data() + start_[static_cast<size_t>(first_[static_cast<size_t>(i)]) + 1];
    }
    template <typename Match>
    int32_t CyclicOver(int32_t i, Match match, int32_t from, int step, int32_t size,
                       int32_t *distance) const {
        int32_t lowest = -1, highest = -1, found = -1;
        for (const Place *p = Begin(i), *end = End(i); p != end; ++p) {
            if (!match(*p))
                continue;
            if (lowest < 0)
                lowest = p->list;
            highest = p->list;
            if (step > 0 && p->list >= from) {
                found = p->list;
                break;
            }
            if (step < 0 && p->list <= from)
                found = p->list;
        }
        if (lowest < 0)
            return -1;
        if (step > 0) {
            if (found < 0)
                found = lowest;
            *distance = ((found - from) % size + size) % size;
        } else {
            if (found < 0)
                found = highest;
            *distance = ((from - found) % size + size) % size;
        }
        return found;
    }
    std::vector<uint32_t> start_, fill_;
    std::vector<Place> places_;
    std::vector<int32_t> first_; // per ring index: the first index of its point
};

} // namespace

struct RingIndex {
    std::vector<int32_t> ring;
    IndexLists index;
};

namespace {

// The index of where each point stands in ring: the one kept with the lists of the ring before
// when it indexes this very ring, else made afresh.
void IndexOfRing(NetworkGeometry *g, const std::vector<int32_t> &ring, IndexLists *out) {
    if (g->lastRingIndex && g->lastRingIndex->ring == ring) {
        *out = std::move(g->lastRingIndex->index);
        g->lastRingIndex.reset();
        return;
    }
    g->lastRingIndex.reset();
    IndexOf(ring, out);
}

// Keeps the index of the ring whose lists were just made, for the ring after it.
void KeepRingIndex(NetworkGeometry *g, const std::vector<int32_t> &ring, IndexLists *index) {
    try {
        auto kept = std::make_shared<RingIndex>();
        kept->ring = ring;
        kept->index = std::move(*index);
        g->lastRingIndex = std::move(kept);
    } catch (const std::bad_alloc &) {
        g->lastRingIndex.reset();
    }
}

// The next ring as it grows, with the index of each of its points (the first, for a point
// added twice), kept in an open-addressed table that doubles at half full.
struct NextRing {
    explicit NextRing(std::vector<int32_t> *ring) : points(ring) {}
    // Room for about `expected` points from the start, so that the table seldom grows.
    void Expect(size_t expected) {
        size_t size = 64;
        while (size < 2 * expected)
            size *= 2;
        if (slots_.size() < size) {
            std::vector<Slot> grown(size);
            for (const Slot &s : slots_)
                if (s.index >= 0)
                    grown[SlotOf(grown, s.point)] = s;
            slots_.swap(grown);
        }
    }
    std::vector<int32_t> *points;
    int32_t Add(NaturalNeighbourRun *run, int32_t p) {
        const int32_t i = static_cast<int32_t>(points->size());
        points->push_back(p);
        if (2 * (held_ + 1) > slots_.size())
            Grow();
        Slot &s = slots_[SlotOf(slots_, p)];
        if (s.index < 0) {
            s = {p, i};
            ++held_;
        }
        MarkNextRingTaken(run, p);
        return i;
    }
    int32_t IndexOf(int32_t p) const {
        return slots_.empty() ? -1 : slots_[SlotOf(slots_, p)].index;
    }

private:
    struct Slot {
        int32_t point = 0;
        int32_t index = -1; // -1: a free slot
    };
    static size_t SlotOf(const std::vector<Slot> &slots, int32_t p) {
        const size_t mask = slots.size() - 1;
        const int shift = 64 - std::countr_zero(slots.size());
        size_t s = static_cast<size_t>(
            (uint64_t{static_cast<uint32_t>(p)} * 0x9E3779B97F4A7C15ull) >> shift);
        while (slots[s].index >= 0 && slots[s].point != p)
            s = (s + 1) & mask;
        return s;
    }
    void Grow() {
        std::vector<Slot> grown(std::max<size_t>(64, 2 * slots_.size()));
        for (const Slot &s : slots_)
            if (s.index >= 0)
                grown[SlotOf(grown, s.point)] = s;
        slots_.swap(grown);
    }
    std::vector<Slot> slots_;
    size_t held_ = 0;
};

// Classifies a third point c met round ring point i: the ring successor, a point no ring holds
// yet (it joins the next ring), a next-ring point, or a point of the current ring. *newPoint
// tells whether c joined the next ring; *counted whether the Part's rules count its triangle
// in the first ring.
uint32_t Classify(NaturalNeighbourRun *run, const std::vector<int32_t> &ring,
                  const IndexLists &ringIndex, NextRing *next, int32_t i, int32_t c,
                  int32_t searchFrom, Entry *out, bool *newPoint,
                  const IndexLists *prevIndex = nullptr) {
    const int32_t m = static_cast<int32_t>(ring.size());
    *newPoint = false;
    out->point = c;
    if (c == ring[static_cast<size_t>((i + 1) % m)]) {
        *out = {c, kCurrentRing, (i + 1) % m};
    } else if (!IsRingTaken(*run, c) && !IsNextRingTaken(*run, c)) {
        *out = {c, kNextRing, next->Add(run, c)};
        *newPoint = true;
    } else if (!IsRingTaken(*run, c)) {
        const int32_t k = next->IndexOf(c);
        if (k < 0)
            return run->result = kNeighbourNotInRing;
        *out = {c, kNextRing, k};
    } else {
        int32_t distance = 0;
        const int32_t k =
            Cyclic(Find(ringIndex, static_cast<uint32_t>(c)), searchFrom % m, +1, m, &distance);
        if (k >= 0) {
            *out = {c, kCurrentRing, k};
            return 0;
        }
        // A point of the ring before that the outer part did not reach (the outer neighbours
        // need not follow one another round the point).
        const IndexRange before =
            prevIndex ? Find(*prevIndex, static_cast<uint32_t>(c)) : IndexRange{};
        if (before.empty())
            return run->result = kNeighbourNotInRing;
        *out = {c, kPreviousRing, before.front()};
    }
    return 0;
}

// The third point of a -> b, refined against the hull range in hull mode.
uint32_t NextNeighbour(NaturalNeighbourRun *run, int32_t a, int32_t b, int32_t *c,
                       CircleRecord *circle) {
    const NetworkGeometry &g = Geometry(run);
    uint32_t found = SearchThirdPoint(run, a, b, c, circle);
    if (g.hullMode && g.hullCount > 0) {
        if (found == 1)
            RescanHullRange(run, g.hullFirst, g.hullCount, a, b, c, circle);
        else
            found = FindInHullRange(run, g.hullFirst, g.hullCount, a, b, c, circle);
    }
    return found;
}

void Append(RingLists *lists, const Entry &e) {
    lists->entry.push_back(e.point);
    lists->kind.push_back(e.kind);
    lists->index.push_back(e.index);
}

} // namespace

RingSizes FirstRingSizes(int32_t m) {
    const int32_t list = std::max(10 * m + 10, 2000);
    return {std::max(m, 2000), list, 10 * list};
}

RingSizes NextRingSizes(int32_t m) {
    return {m + 1, std::max(20 * m + 20, 2000), 6 * m + 6};
}

uint32_t BuildFirstRingLists(NaturalNeighbourRun *run) {
    NetworkGeometry &g = Geometry(run);
    RingLists &l = g.current;
    const int32_t m = static_cast<int32_t>(g.boundary.size());
    const RingSizes sizes = FirstRingSizes(m);
    try {
        l = RingLists{};
        l.ring.reserve(static_cast<size_t>(sizes.ring));
        l.ring = g.boundary;
        l.start.assign(static_cast<size_t>(m), 0);
        l.count.assign(static_cast<size_t>(m), 0);
        l.flag.assign(static_cast<size_t>(m), 0);
    } catch (const std::bad_alloc &) {
        return run->result = kFirstRingMemory;
    }
    IndexLists ringIndex;
    NextRing next(&l.next);
    g.lastRingIndex.reset();
    try {
        l.entry.reserve(static_cast<size_t>(sizes.list));
        l.kind.reserve(static_cast<size_t>(sizes.list));
        l.index.reserve(static_cast<size_t>(sizes.list));
        l.next.reserve(static_cast<size_t>(sizes.next));
        IndexOf(l.ring, &ringIndex);
    } catch (const std::bad_alloc &) {
        return run->result = kFirstListMemory;
    }

    // The point through which the previous fan reached this one, when that fan had itself just
    // put it into the next ring.
    int32_t carried = -1;
    for (int32_t i = 0; i < m; ++i) {
        const int32_t a = l.ring[static_cast<size_t>(i)];
        const int32_t before = (i + m - 1) % m;
        l.start[static_cast<size_t>(i)] = static_cast<int32_t>(l.entry.size());
        const Entry first{l.ring[static_cast<size_t>(before)], kCurrentRing, before};
        Append(&l, first);
        if (carried >= 0) {
            // Its index, from the end of the next ring.
            int32_t k = static_cast<int32_t>(l.next.size()) - 1;
            while (k >= 0 && l.next[static_cast<size_t>(k)] != carried)
                --k;
            if (k < 0)
                return run->result = kNeighbourNotInRing;
            Append(&l, {carried, kNextRing, k});
        }
        carried = -1;

        int32_t b = l.entry.back();
        bool lastNew = false;
        const int32_t successor = l.ring[static_cast<size_t>((i + 1) % m)];
        bool open = true;
        for (int32_t steps = 0;; ++steps) {
            int32_t c = -1;
            CircleRecord circle;
            if (NextNeighbour(run, a, b, &c, &circle) != 1)
                break;
            if (steps > g.count + kFramePoints)
                return run->result = kFanRunaway;
            Entry e;
            bool newPoint = false;
            if (uint32_t code = Classify(run, l.ring, ringIndex, &next, i, c, i, &e, &newPoint))
                return code;
            // Every fan step counts a triangle except one to another point of the ring.
            if (e.kind == kNextRing || c == successor)
                ++g.triangleCount;
            if (c == successor && lastNew)
                carried = b;
            Append(&l, e);
            lastNew = newPoint;
            b = c;
            if (c == first.point) {
                open = false;
                break;
            }
        }
        if (open && g.rules.lengthLimited) {
            // Round the hull over the frame points until the first entry is the next neighbour.
            for (int k = 0; k < kFramePoints; ++k) {
                int32_t f = -1;
                CircleRecord circle;
                if (!FindInHullRange(run, 0, kFramePoints, a, b, &f, &circle) ||
                    InsideCircle(circle, {run->store.X(first.point), run->store.Y(first.point)}))
                    break;
                Append(&l, {f, kPreviousRing, f});
                b = f;
            }
            Append(&l, first);
        }
        l.count[static_cast<size_t>(i)] =
            static_cast<int32_t>(l.entry.size()) - l.start[static_cast<size_t>(i)];
    }
    KeepRingIndex(&g, l.ring, &ringIndex);
    return 0;
}

uint32_t BuildNextRingLists(NaturalNeighbourRun *run) {
    NetworkGeometry &g = Geometry(run);
    RingLists &l = g.current;
    const RingLists &prev = g.previous;
    const int32_t m = static_cast<int32_t>(l.ring.size());
    const int32_t size = static_cast<int32_t>(prev.ring.size());
    const RingSizes sizes = NextRingSizes(m);

    // Where the previous ring's lists hold this ring's points.
    IndexLists prevIndex, ringIndex;
    RingHolders holders;
    NextRing next(&l.next);
    try {
        l.start.assign(static_cast<size_t>(m), 0);
        l.count.assign(static_cast<size_t>(m), 0);
        l.flag.resize(static_cast<size_t>(m), 0);
        l.entry.clear();
        l.kind.clear();
        l.index.clear();
        l.next.clear();
        l.entry.reserve(static_cast<size_t>(sizes.list));
        l.kind.reserve(static_cast<size_t>(sizes.list));
        l.index.reserve(static_cast<size_t>(sizes.list));
        l.next.reserve(static_cast<size_t>(sizes.next));
        holders.Build(prev, l.ring, &g.ringSlots);
        next.Expect(static_cast<size_t>(m));
        IndexOfRing(&g, prev.ring, &prevIndex);
        IndexOf(l.ring, &ringIndex);
    } catch (const std::bad_alloc &) {
        return run->result = kNextRingMemory;
    }
    const auto prevPoint = [&](int32_t k) { return prev.ring[static_cast<size_t>(k)]; };

    int32_t cursor = 0;
    std::vector<Entry> list;
    const NeighbourTriangulation &triangulation = g.triangulation;
    for (int32_t i = 0; i < m; ++i) {
        const int32_t a = l.ring[static_cast<size_t>(i)];
        // The searches round the points ahead, fetched in steps while this list is made.
        if (i + 3 < m)
            triangulation.PrefetchStart(l.ring[static_cast<size_t>(i + 3)]);
        if (i + 2 < m)
            triangulation.PrefetchEdges(l.ring[static_cast<size_t>(i + 2)]);
        if (i + 1 < m)
            triangulation.PrefetchTargets(run->store, l.ring[static_cast<size_t>(i + 1)]);
        const int32_t ip = (i + m - 1) % m, is = (i + 1) % m;
        const int32_t p = l.ring[static_cast<size_t>(ip)], s = l.ring[static_cast<size_t>(is)];
        const int32_t used = static_cast<int32_t>(l.entry.size());
        const int32_t remaining = sizes.list - used;
        int32_t cap = std::min(kListCap, remaining);
        list.clear();
        const auto add = [&](const Entry &e) {
            if (static_cast<int32_t>(list.size()) >= cap)
                return false;
            list.push_back(e);
            return true;
        };

        // ---- Outer part, from the previous ring ----
        int32_t distance = 0;
        const int32_t w = size > 0 ? holders.Before(i, p, cursor, +1, size, &distance) : -1;
        const int32_t w2 = size > 0 ? holders.After(i, s, cursor, +1, size, &distance) : -1;
        if (w2 >= 0)
            cursor = w2;
        else if (w >= 0)
            cursor = w;
        // Walks from `at` through the previous ring, appending each point whose list holds
        // (a, last) going backwards or (last, a) going forwards; stops when `stop` says so or
        // no such point is left. Returns the code, with *ended false when none was left.
        const auto walk = [&](int32_t at, int step, int64_t limit, bool limitFails,
                              const auto &stop, bool *ended) -> uint32_t {
            int64_t walked = 0;
            *ended = false;
            for (;;) {
                const int32_t lastPoint = list.back().point;
                int32_t d = 0;
                const int32_t k = step < 0 ? holders.After(i, lastPoint, at, step, size, &d)
                                           : holders.Before(i, lastPoint, at, step, size, &d);
                if (k < 0)
                    return 0;
                walked += d;
                if (walked > limit)
                    return limitFails ? run->result = kOuterPartTooLong : 0;
                if (!add({prevPoint(k), kPreviousRing, k}))
                    return run->result = kOuterPartTooLong;
                at = k;
                if (stop(k)) {
                    *ended = true;
                    return 0;
                }
            }
        };
        bool ended = false;
        if (w >= 0 && w2 >= 0) {
            if (!add({s, kCurrentRing, is}) || !add({prevPoint(w2), kPreviousRing, w2}))
                return run->result = kOuterPartTooLong;
            if (w != w2) {
                if (uint32_t code = walk(
                        w2, -1, size, true, [&](int32_t k) { return k == w; }, &ended))
                    return code;
                if (!ended)
                    return run->result = kOuterPartTooLong;
            }
            if (!add({p, kCurrentRing, ip}))
                return run->result = kOuterPartTooLong;
        } else if (w >= 0) {
            if (!add({p, kCurrentRing, ip}) || !add({prevPoint(w), kPreviousRing, w}))
                return run->result = kOuterPartTooLong;
            ended = holders.HoldsAfter(i, w, p);
            if (!ended)
                if (uint32_t code = walk(
                        w, +1, size, true, [&](int32_t k) { return holders.HoldsAfter(i, k, p); },
                        &ended))
                    return code;
            if (ended && !add({p, kCurrentRing, ip}))
                return run->result = kOuterPartTooLong;
            std::reverse(list.begin(), list.end());
        } else if (w2 >= 0) {
            if (!add({s, kCurrentRing, is}) || !add({prevPoint(w2), kPreviousRing, w2}))
                return run->result = kOuterPartTooLong;
            if (uint32_t code = walk(
                    w2, -1, size, false, [](int32_t) { return false; }, &ended))
                return code;
        } else {
            // The first list of the ring before, from the cursor backwards, that holds a.
            const int32_t h = size > 0 ? holders.Holder(i, cursor, -1, size, &distance) : -1;
            if (h < 0)
                return run->result = kOuterPartNoSource;
            cursor = h;
            // The entry after a in h's list leads.
            const int32_t from = prev.start[static_cast<size_t>(h)];
            const int32_t n = prev.count[static_cast<size_t>(h)];
            int32_t j = 0;
            while (j < n && prev.entry[static_cast<size_t>(from + j)] != a)
                ++j;
            const int32_t y = prev.entry[static_cast<size_t>(from + std::min(j + 1, n - 1))];
            Entry lead;
            if (const IndexRange k = Find(prevIndex, static_cast<uint32_t>(y)); !k.empty())
                lead = {y, kPreviousRing, k.front()};
            else if (const IndexRange r = Find(ringIndex, static_cast<uint32_t>(y)); !r.empty())
                lead = {y, kCurrentRing, Cyclic(r, (i + 1) % m, +1, m, &distance)};
            else
                return run->result = kOuterPartNoRing;
            if (!add(lead) || !add({prevPoint(h), kPreviousRing, h}))
                return run->result = kOuterPartTooLong;
            if (uint32_t code = walk(
                    h, -1, int64_t{kNeighbourWalkCycles} * size, true,
                    [&](int32_t k) { return prevPoint(k) == y; }, &ended))
                return code;
            if (ended) {
                list.front().kind = kPreviousRing;
                list.front().index = list.back().index;
            }
        }
        if (list.size() < 2)
            return run->result = kOuterPartTooShort;

        // ---- Inner part, by the third-point search ----
        // Each step's third point is the apex right of a and the step before's, so the fan is
        // walked ahead through the triangulation first and the circles of its steps tested
        // side by side, each as the search tests it; steps past the walk search one by one.
        int32_t fan[kFanAhead];
        bool fanAccepted[kFanAhead];
        int fanSize = 0;
        for (int32_t from = list.back().point, front = list.front().point;
             from != front && fanSize < kFanAhead;) {
            const int32_t apex = triangulation.ApexRightOf(a, from);
            if (apex < 0)
                break;
            fan[fanSize++] = apex;
            from = apex;
        }
        int32_t fanFrom[kFanAhead];
        for (int k = 0; k < fanSize; ++k)
            fanFrom[k] = k == 0 ? list.back().point : fan[k - 1];
        AcceptThirdPoints(run->store, g.rules, a, fanFrom, fan, fanSize, fanAccepted);
        for (int step = 0; list.back().point != list.front().point; ++step) {
            if (g.triangleCount >= g.triangleBudget)
                return run->result = kTriangleBudget;
            const Entry b = list.back();
            int32_t c = -1;
            if (step < fanSize) {
                if (!fanAccepted[step])
                    return run->result = kInnerPartNoThird;
                c = fan[step];
            } else {
                CircleRecord circle;
                if (SearchThirdPoint(run, a, b.point, &c, &circle) != 1)
                    return run->result = kInnerPartNoThird;
            }
            const bool closing = c == list.front().point;
            if (static_cast<int32_t>(list.size()) >= cap) {
                const bool repeats =
                    !closing && std::any_of(list.begin(), list.end(),
                                            [c](const Entry &e) { return e.point == c; });
                const int32_t limit = std::min(remaining, kListCapLimit);
                if (repeats || cap >= limit)
                    return run->result = kInnerPartRepeats;
                cap = std::min(cap + kListCap, limit);
            }
            Entry e;
            if (closing) {
                e = list.front();
            } else {
                bool newPoint = false;
                if (uint32_t code = Classify(run, l.ring, ringIndex, &next, i, c, i + 1, &e,
                                             &newPoint, &prevIndex))
                    return code;
            }
            // A triangle with a previous-ring point or an earlier point of this ring was
            // counted where that point's list was built.
            const auto earlier = [i](const Entry &x) {
                return x.kind == kPreviousRing || (x.kind == kCurrentRing && x.index < i);
            };
            if (!earlier(b) && !earlier(e))
                ++g.triangleCount;
            list.push_back(e);
        }

        l.start[static_cast<size_t>(i)] = used;
        l.count[static_cast<size_t>(i)] = static_cast<int32_t>(list.size());
        try {
            // The list at once, rather than entry by entry into each of the three arrays.
            const size_t at = l.entry.size(), n = list.size();
            l.entry.resize(at + n);
            l.kind.resize(at + n);
            l.index.resize(at + n);
            for (size_t k = 0; k < n; ++k) {
                l.entry[at + k] = list[k].point;
                l.kind[at + k] = list[k].kind;
                l.index[at + k] = list[k].index;
            }
        } catch (const std::bad_alloc &) {
            return run->result = kNextRingMemory;
        }
    }
    KeepRingIndex(&g, l.ring, &ringIndex);
    return 0;
}

uint32_t AdvanceRing(NaturalNeighbourRun *run) {
    NetworkGeometry &g = Geometry(run);
    std::vector<int32_t> next = std::move(g.current.next);
    g.previous = std::move(g.current);
    g.previous.next.clear();
    g.current = RingLists{};
    g.current.ring = std::move(next);
    try {
        g.current.flag.assign(g.current.ring.size(), 0);
    } catch (const std::bad_alloc &) {
        return run->result = kCurrentRingMemory;
    }
    TakeNextRing(run, g.current.ring);
    return 0;
}

} // namespace blend::nn
