// Loading the neighbourhood of a data point from the network files.
#include "node_interpolation.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <new>

namespace blend::nn {

namespace {

constexpr size_t kFirstIdRoom = 200;
constexpr size_t kIdRoomSpare = 201;
constexpr double kPlainSkewness = 1e-10;

bool Closes(const Point2 *v, size_t count) {
    return count > 1 && v[count - 1].x == v[0].x && v[count - 1].y == v[0].y;
}

// The centres of CENTRE records as they lie in a mapped file, read as a range of points: each
// record begins with its centre, copied without the radius behind it.
class CentreReader {
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = Point2;
    using difference_type = std::ptrdiff_t;
    using pointer = const Point2 *;
    using reference = Point2;

    explicit CentreReader(const unsigned char *at) : at_(at) {}
    Point2 operator*() const {
        static_assert(offsetof(CentreRecord, cx) == 0 && offsetof(CentreRecord, cy) == 8);
        Point2 p;
        std::memcpy(&p, at_, sizeof p);
        return p;
    }
    CentreReader &operator++() {
        at_ += sizeof(CentreRecord);
        return *this;
    }
    CentreReader &operator--() {
        at_ -= sizeof(CentreRecord);
        return *this;
    }
    CentreReader &operator+=(difference_type n) {
        at_ += n * static_cast<difference_type>(sizeof(CentreRecord));
        return *this;
    }
    difference_type operator-(const CentreReader &from) const {
        return (at_ - from.at_) / static_cast<difference_type>(sizeof(CentreRecord));
    }
    bool operator==(const CentreReader &other) const { return at_ == other.at_; }
    bool operator!=(const CentreReader &other) const { return at_ != other.at_; }

private:
    const unsigned char *at_;
};

// Appends the centres of count CENTRE records lying in a mapped file. Inline where the cells
// are loaded: a call costs about as much as the copy of a cell.
__attribute__((always_inline)) inline void AppendCentres(const unsigned char *records, size_t count,
                                                         std::vector<Point2> *to) {
    to->insert(to->end(), CentreReader(records),
               CentreReader(records + count * sizeof(CentreRecord)));
}

} // namespace

double TransformSkewness(double s) {
    if (std::fabs(s - 1) < kPlainSkewness)
        return 0;
    return s > 1 ? s - 1 : 1 - 1 / s;
}

uint32_t AllocNeighbourhood(const NaturalNeighbourRun &run, NeighbourhoodSet *set) {
    set->method = run.method;
    set->hermitian = run.hermitian;
    set->skewness = run.method != 0 ? TransformSkewness(run.skewness) : 0;
    // The edge buffer of a cell: one slot per corner step of a full turn and 72 to spare.
    const double steps = run.cornerAngle > 0 ? std::trunc(run.k.twoPi / run.cornerAngle) : 0;
    set->edgeCapacity = static_cast<size_t>(std::clamp(steps, 0.0, 1e6)) + 72;
    set->rings = run.ringCount;
    set->largestRing = std::max<size_t>(run.largestNeighbourCount, 1);
    try {
        const size_t slots = 2 * set->largestRing;
        set->points.reserve(slots);
        set->triangles.reserve(3 * slots);
        set->vertices.reserve(set->largestRing * slots);
        set->destroyed.reserve(3 * slots);
        set->boundary.reserve(3 * slots);
        set->listCapacity = 3 * slots;
        set->own.reserve(set->largestRing);
        set->ownSlopes.reserve(set->largestRing);
    } catch (const std::bad_alloc &) {
        return kNeighbourhoodMemory;
    }
    try {
        set->slotOfId.assign(kFirstIdRoom, -1);
    } catch (const std::bad_alloc &) {
        return kNeighbourhoodMemory;
    }
    ClearNeighbourhood(set);
    return 0;
}

void ClearNeighbourhood(NeighbourhoodSet *set) {
    // The table is read once: its stores could be the base's or the ids', for all the compiler
    // knows.
    int32_t *slots = set->slotOfId.data();
    const int64_t base = set->idBase, size = static_cast<int64_t>(set->slotOfId.size());
    for (const NeighbourPoint &q : set->points) {
        const int64_t at = int64_t{q.id} - base;
        if (at >= 0 && at < size)
            slots[at] = -1;
    }
    set->points.clear();
    set->loadedData = 0;
    set->layerBegin = set->layerEnd = 0;
    set->idBase = 0;
    set->idLowest = 0;
    set->idHighest = -1;
    set->vertices.clear();
    set->triangles.clear();
    set->heldEdges.Clear();
    set->circleX.clear();
    set->circleY.clear();
    set->circleR.clear();
    set->own.clear();
    set->ownSlopes.clear();
    ResetCavity(set);
}

namespace {

// The base that leaves the table's room beyond the ids lowest .. lowest + range - 1 on both
// sides, so that the ids a set meets next, above and below, mostly fit without a new base.
int32_t CentredBase(int32_t lowest, size_t range, size_t room) {
    const int64_t spare = room > range ? static_cast<int64_t>((room - range) / 2) : 0;
    return static_cast<int32_t>(std::max<int64_t>(int64_t{lowest} - spare, INT32_MIN));
}

// Enters id into the id-to-slot table, rebuilding it when the id range leaves it.
uint32_t EnterIdRebuilding(NeighbourhoodSet *set, int32_t id, int32_t slot) {
    if (set->idHighest < set->idLowest) {
        set->idLowest = set->idHighest = id;
        set->idBase = CentredBase(id, 1, set->slotOfId.size());
    } else {
        set->idLowest = std::min(set->idLowest, id);
        set->idHighest = std::max(set->idHighest, id);
    }
    const size_t range = static_cast<size_t>(int64_t{set->idHighest} - set->idLowest + 1);
    const int64_t at = int64_t{id} - set->idBase;
    if (at < 0 || at >= int64_t(set->slotOfId.size())) {
        // Only the loaded ids hold a slot: they are cleared one by one unless the table grows.
        const size_t room = std::max(set->slotOfId.size(),
                                     range > set->slotOfId.size() ? range + kIdRoomSpare : 0);
        if (room > set->slotOfId.size()) {
            try {
                set->slotOfId.assign(room, -1);
            } catch (const std::bad_alloc &) {
                return kIdTableMemory;
            }
        } else {
            for (const NeighbourPoint &q : set->points)
                if (const int64_t was = int64_t{q.id} - set->idBase;
                    was >= 0 && was < int64_t(set->slotOfId.size()))
                    set->slotOfId[static_cast<size_t>(was)] = -1;
        }
        set->idBase = CentredBase(set->idLowest, range, set->slotOfId.size());
        for (size_t s = 0; s < set->points.size(); ++s)
            set->slotOfId[static_cast<size_t>(set->points[s].id - set->idBase)] =
                static_cast<int32_t>(s);
    }
    set->slotOfId[static_cast<size_t>(id - set->idBase)] = slot;
    return 0;
}

// The same, inline where the table holds id already, as it does for most ids.
inline uint32_t EnterId(NeighbourhoodSet *set, int32_t id, int32_t slot) {
    if (set->idHighest >= set->idLowest) {
        if (const int64_t at = int64_t{id} - set->idBase;
            at >= 0 && at < int64_t(set->slotOfId.size())) {
            set->idLowest = std::min(set->idLowest, id);
            set->idHighest = std::max(set->idHighest, id);
            set->slotOfId[static_cast<size_t>(at)] = slot;
            return 0;
        }
    }
    return EnterIdRebuilding(set, id, slot);
}

} // namespace

uint32_t ReadRing(const NaturalNeighbourRun &run, uint32_t id, NeighbourSpan *span,
                  std::vector<int32_t> *ids, std::vector<CentreRecord> *centres) {
    if (uint32_t code = ReadSpan(run, id, span))
        return code;
    try {
        if (ids)
            ids->resize(span->count);
        if (centres)
            centres->resize(span->count);
    } catch (const std::bad_alloc &) {
        return kNeighbourhoodMemory;
    }
    if (ids) {
        if (uint32_t code = ReadNetworkRecords(run, kInFile, span->start, sizeof(int32_t),
                                               span->count, ids->data()))
            return code;
        for (int32_t n : *ids)
            if (n < 0 || static_cast<uint32_t>(n) >= run.networkPoints)
                return kNetworkFileRead;
    }
    if (centres)
        return ReadNetworkRecords(run, kCentreFile, span->start, sizeof(CentreRecord), span->count,
                                  centres->data());
    return 0;
}

uint32_t AddPoint(const NaturalNeighbourRun &run, NeighbourhoodSet *set, int32_t id) {
    NeighbourSpan span;
    if (uint32_t code = ReadSpan(run, static_cast<uint32_t>(id), &span))
        return code;
    // The cell's circles straight from the mapped file where it shows them.
    const unsigned char *mapped =
        MappedNetworkRecords(run, kCentreFile, span.start, sizeof(CentreRecord), span.count);
    std::vector<CentreRecord> &centres = set->scratchCentres;
    if (!mapped)
        if (uint32_t code = ReadRing(run, static_cast<uint32_t>(id), &span, nullptr, &centres))
            return code;
    try {
        const size_t start = set->vertices.size();
        if (mapped)
            AppendCentres(mapped, span.count, &set->vertices);
        else
            for (const CentreRecord &c : centres)
                set->vertices.push_back({c.cx, c.cy});
        NeighbourPoint &q = set->points.emplace_back();
        q.id = id;
        q.vertexStart = start;
        q.vertexCount = span.count;
        q.closes = Closes(set->vertices.data() + start, span.count);
    } catch (const std::bad_alloc &) {
        return kNeighbourhoodMemory;
    }
    return EnterId(set, id, static_cast<int32_t>(set->points.size() - 1));
}

uint32_t LoadOwnRegion(const NaturalNeighbourRun &run, NeighbourhoodSet *set, uint32_t id) {
    RingView ring;
    if (uint32_t code = ViewRing(run, set, id, &ring))
        return code;
    if (ring.count == 0)
        return kPointWithoutNeighbours;
    try {
        set->own.clear();
        if (ring.mappedCentres)
            AppendCentres(ring.mappedCentres, ring.count, &set->own);
        else
            for (size_t j = 0; j < ring.count; ++j)
                set->own.push_back({ring.readCentres[j].cx, ring.readCentres[j].cy});
        const size_t start = set->vertices.size();
        set->vertices.insert(set->vertices.end(), set->own.begin(), set->own.end());
        // Written in place, as AddPoint writes its points.
        NeighbourPoint &q = set->points.emplace_back();
        q.id = static_cast<int32_t>(id);
        q.vertexStart = start;
        q.vertexCount = ring.count;
        q.closes = Closes(set->vertices.data() + start, ring.count);
    } catch (const std::bad_alloc &) {
        return kNeighbourhoodMemory;
    }
    if (uint32_t code = EnterId(set, static_cast<int32_t>(id), 0))
        return code;
    for (size_t j = 1; j < ring.count; ++j)
        if (uint32_t code = AddTriangle(set, static_cast<int32_t>(id), ring.ids[j - 1],
                                        ring.ids[j], ring.Centre(j - 1)))
            return code;
    // The neighbours' ids, kept before AddPoint reads other rings.
    std::vector<int32_t> &neighbours = set->neighbourIds;
    try {
        neighbours.assign(ring.ids, ring.ids + ring.count - 1);
    } catch (const std::bad_alloc &) {
        return kNeighbourhoodMemory;
    }
    for (int32_t n : neighbours)
        if (SlotOf(*set, n) < 0)
            if (uint32_t code = AddPoint(run, set, n))
                return code;
    set->layerBegin = 1;
    set->layerEnd = set->points.size();
    return 0;
}

namespace {

// A file's view as the typed reads find it: its bytes, or nullptr where they read the file.
const unsigned char *ViewedBytes(const RunFile &f) {
    return f.view.data && f.file ? f.view.data : nullptr;
}

} // namespace

uint32_t LoadPointData(const NaturalNeighbourRun &run, NeighbourhoodSet *set) {
    // The slots are counted locally and the count stored once, also where a read fails.
    const size_t end = set->points.size();
    const bool slopes = set->method == 2;
    size_t s = set->loadedData;
    uint32_t code = 0;
    // Positions and values are copied straight from the views where ReadPoint and ReadValue
    // would copy them, with the views looked at once: the copies could be the views' fields,
    // for all the compiler knows. Any other read may map a file again; the views are looked at
    // afresh after it.
    const RunFile &pntFile = run.networkFiles[kPntFile], &valFile = run.networkFiles[kValFile];
    const unsigned char *pnt = ViewedBytes(pntFile), *val = ViewedBytes(valFile);
    uint64_t pntSize = pntFile.view.size, valSize = valFile.view.size;
    NeighbourPoint *points = set->points.data();
    for (; s < end; ++s) {
        NeighbourPoint &q = points[s];
        const auto id = static_cast<uint32_t>(q.id);
        if (!slopes && pnt && val && uint64_t{id} * sizeof(Point2) + sizeof(Point2) <= pntSize &&
            uint64_t{id} * sizeof(float) + sizeof(float) <= valSize) {
            std::memcpy(&q.p, pnt + uint64_t{id} * sizeof(Point2), sizeof(Point2));
            std::memcpy(&q.value, val + uint64_t{id} * sizeof(float), sizeof(float));
            continue;
        }
        if ((code = ReadPoint(run, id, &q.p)) != 0 || (code = ReadValue(run, id, &q.value)) != 0)
            break;
        if (slopes && (code = ReadSlope(run, id, &q.slope)) != 0)
            break;
        pnt = ViewedBytes(pntFile);
        val = ViewedBytes(valFile);
        pntSize = pntFile.view.size;
        valSize = valFile.view.size;
    }
    set->loadedData = s;
    return code;
}

void ResetCavity(NeighbourhoodSet *set) {
    set->destroyed.clear();
    set->tested = set->traced = 0;
    set->boundary.clear();
    set->depth = 1;
}

} // namespace blend::nn
