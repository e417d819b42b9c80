// Cutting cells to the band boundary or to a bounding region taken from a host table.
#include "voronoi_run.h"

#include "bvterra/bvterra.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace facet {

namespace {

constexpr XY kMarker{1e37, 1e37};
constexpr int32_t kMostRegionPoints = 30000;
constexpr int kMostBandCuts = 11;
constexpr size_t kMostPieces = 99;
// An edge that leaves the band and comes back is split between its crossings; a split whose
// new vertex still lies beyond (a boundary that winds through the cell) is given up after
// this many.
constexpr int kMostSplits = 32;

// The table's closed edge; the ring as the table library gives it does not repeat its first
// point.
class BoundingTable {
public:
    explicit BoundingTable(TableHandle handle) : handle_(handle) {}
    ~BoundingTable() { TableClose(handle_); }
    BoundingTable(const BoundingTable &) = delete;
    BoundingTable &operator=(const BoundingTable &) = delete;
    TableHandle Get() const { return handle_; }

private:
    TableHandle handle_;
};

// Corners of the region moved 1e-8 outward: one point on the outward bisector, or three
// (the two edges' outward normals and the bisector) where the region turns inward.
std::vector<XY> RegionCornerPoints(const std::vector<XY> &region) {
    const size_t m = region.size();
    std::vector<XY> out;
    out.reserve(3 * m);
    for (size_t k = 0; k < m; ++k) {
        const XY &prev = region[(k + m - 1) % m], &v = region[k], &next = region[(k + 1) % m];
        const XY din = v - prev, dout = next - v;
        const double lin = Length(din), lout = Length(dout);
        const XY nin = (1.0 / lin) * XY{-din.y, din.x}, nout = (1.0 / lout) * XY{-dout.y, dout.x};
        XY bis = nin + nout;
        const double lb = Length(bis);
        bis = lb > 1e-12 ? (1.0 / lb) * bis : (1.0 / lin) * din;
        const double turn = din.x * dout.y - din.y * dout.x; // below 0: turns right (convex)
        if (turn > 0) {
            out.push_back(v + 1e-8 * nin);
            out.push_back(v + 1e-8 * bis);
            out.push_back(v + 1e-8 * nout);
        } else {
            out.push_back(v + 1e-8 * bis);
        }
    }
    return out;
}

} // namespace

ApiErrorCode ReadBoundingRegion(VoronoiRun *run) {
    VoronoiRequest &q = run->request;
    const TableHandle handle = TableOpen(q.boundingTablePath.c_str(), kTableModeRead);
    if (!handle)
        return kVoronoiTableFailed | (static_cast<ApiErrorCode>(TableLastError()) << 12);
    BoundingTable table(handle);
    CoordStruct cs{};
    TableCoordSys(handle, &cs);
    int32_t rows = 0;
    TableRowCount(handle, &rows);
    const ApiErrorCode badRow =
        kVoronoiBadBoundingRow | ((static_cast<ApiErrorCode>(q.boundingRowId) & 0x3FFF) << 12);
    if (q.boundingRowId < 1 || q.boundingRowId > rows)
        return badRow;
    std::vector<char> text(kMIAttrStrSize);
    TableObject object{};
    if (!TableReadRow(handle, q.boundingRowId, text.data(), &object))
        return badRow;
    if (object.kind != kObjectRegion || object.region.ringCount != 1 || !object.region.rings)
        return kVoronoiNotOneRegion;
    const TablePart &part = object.region.rings[0];
    if (part.count > kMostRegionPoints)
        return kVoronoiRegionTooLarge;
    if (part.count < 3 || !part.points)
        return kVoronoiNotOneRegion;
    std::vector<double> points;
    try {
        points.assign(part.points, part.points + 2 * static_cast<size_t>(part.count));
    } catch (const std::bad_alloc &) {
        return kVoronoiNoMemoryRegion;
    }
    int32_t count = part.count;
    if (ApiErrorCode code =
            ovReProjectPoints(&count, points.data(), nullptr, run->coordSys.c_str(), &cs, nullptr))
        return code;

    std::vector<XY> &r = run->region;
    r.clear();
    for (int32_t k = 0; k < part.count; ++k) {
        const XY v{(points[2 * k] - run->centreX) / run->scale,
                   (points[2 * k + 1] - run->centreY) / run->scale};
        if (r.empty() || !Near(v, r.back()))
            r.push_back(v);
    }
    if (r.size() > 1 && Near(r.back(), r.front()))
        r.pop_back();
    if (r.size() < 3)
        return kVoronoiNotOneRegion;
    if (ClockwiseSum(r) < 0)
        std::reverse(r.begin(), r.end());

    double xmin = r[0].x, xmax = xmin, ymin = r[0].y, ymax = ymin;
    Boundary &b = run->boundary;
    b = Boundary{};
    for (const XY &v : r) {
        xmin = std::min(xmin, v.x);
        xmax = std::max(xmax, v.x);
        ymin = std::min(ymin, v.y);
        ymax = std::max(ymax, v.y);
        b.points.push_back(v);
    }
    b.points.push_back(r.front());
    b.rings.push_back({0, r.size()});
    b.points.push_back(kMarker);
    b.xmin = xmin;
    b.xmax = xmax;
    // Hull cells reach beyond the whole region, which then cuts them.
    q.hullWidth = std::max(xmax - xmin, ymax - ymin) * run->scale;
    q.hullWidthMode = 0;
    run->regionOutside = RegionCornerPoints(r);
    return 0;
}

// ---- The band cut ------------------------------------------------------------------------

namespace {

class BandCutter {
public:
    BandCutter(const Boundary &b, const XY &p, std::vector<XY> *ring)
        : b_(b), p_(p), ring_(*ring) {}

    // Replaces the first excursion of the ring beyond the boundary by the straight segment
    // between where it leaves and where it comes back. False when nothing was cut.
    bool Cut(size_t startEdge) {
        start_ = startEdge;
        splits_ = 0;
        r_ = ring_; // edges are split in a copy, kept only when the cut is made
        const size_t n = r_.size();
        size_t u = n;
        for (size_t v = 0; v < n; ++v)
            if (Beyond(r_[v])) {
                u = v;
                break;
            }
        if (u == n)
            return false;
        // Backward from u to the edge where the ring leaves.
        XY x1, x2;
        size_t back = 0;
        {
            size_t e = (u + r_.size() - 1) % r_.size();
            size_t steps = 0, limit = 2 * r_.size() + 8 + 2 * kMostSplits;
            for (;;) {
                if (++steps > limit)
                    return false;
                const size_t next = (e + 1) % r_.size();
                if (auto x = Meets(r_[e], r_[next])) {
                    if (Beyond(r_[e])) {
                        SplitEdge(e, *x);
                        if (e + 1 <= u)
                            ++u;
                        if (++splits_ > kMostSplits)
                            return false;
                        e = e + 1; // the half towards u
                        continue;
                    }
                    x1 = *x;
                    back = e;
                    break;
                }
                if (e == u) // all the way round
                    return false;
                e = (e + r_.size() - 1) % r_.size();
            }
        }
        // Forward from u to the edge where it comes back.
        size_t forward = 0;
        {
            size_t e = u, steps = 0, limit = 2 * r_.size() + 8 + 2 * kMostSplits;
            for (;;) {
                if (++steps > limit || e == back)
                    return false;
                const size_t next = (e + 1) % r_.size();
                if (auto x = Meets(r_[e], r_[next])) {
                    if (Beyond(r_[next])) {
                        SplitEdge(e, *x);
                        if (e < back)
                            ++back;
                        if (++splits_ > kMostSplits)
                            return false;
                        continue; // the half from e
                    }
                    x2 = *x;
                    forward = e;
                    break;
                }
                e = next;
            }
        }
        // X1, X2, the vertices from the end of the X2 edge to the start of the X1 edge.
        std::vector<XY> out{x1};
        auto add = [&](const XY &v) {
            if (!Near(v, out.back()))
                out.push_back(v);
        };
        add(x2);
        const size_t n2 = r_.size();
        for (size_t v = (forward + 1) % n2;; v = (v + 1) % n2) {
            add(r_[v]);
            if (v == back)
                break;
        }
        if (out.size() > 1 && Near(out.back(), out.front()))
            out.pop_back();
        if (out.size() < 3)
            return false;
        ring_.swap(out);
        return true;
    }

private:
    std::optional<XY> Meets(const XY &a, const XY &b) const {
        return b_.index.FirstCrossing(a, b, start_);
    }
    bool Beyond(const XY &v) const { return Meets(p_, v).has_value(); }

    // An edge that leaves and comes back: a new vertex between its two crossings.
    void SplitEdge(size_t e, const XY &x1) {
        const size_t next = (e + 1) % r_.size();
        const XY a = r_[e], b = r_[next];
        std::optional<XY> second;
        for (const XY &end : {a, b}) {
            second = Meets(end, x1 + 1e-4 * (end - x1));
            if (second && !Near(*second, x1))
                break;
            second.reset();
        }
        const XY mid = second ? Mid(x1, *second) : Mid(a, b);
        r_.insert(r_.begin() + static_cast<std::ptrdiff_t>(e) + 1, mid);
    }

    const Boundary &b_;
    XY p_;
    std::vector<XY> &ring_;
    std::vector<XY> r_;
    size_t start_ = 0;
    int splits_ = 0;
};

// The boundary edges whose x range holds x and that lie on the side of the vertex away
// from the inside: the edges worth a cut try.
template <typename Try> bool TryEdgesNear(const Boundary &b, const XY &v, Try tryFrom) {
    if (v.x < b.xmin || v.x >= b.xmax)
        return tryFrom(0);
    const std::vector<XY> &x = b.points;
    for (const Boundary::ChainPair &c : b.chains) {
        // Ascending part: the edge with x[k-1] <= v.x < x[k].
        if (c.ascLast > c.ascFirst) {
            auto it = std::upper_bound(x.begin() + static_cast<std::ptrdiff_t>(c.ascFirst),
                                       x.begin() + static_cast<std::ptrdiff_t>(c.ascLast) + 1, v.x,
                                       [](double value, const XY &p) { return value < p.x; });
            const size_t k = static_cast<size_t>(it - x.begin());
            if (k > c.ascFirst && k <= c.ascLast && x[k - 1].x <= v.x &&
                (x[k - 1].y < v.y || x[k].y < v.y) && tryFrom(k - 1))
                return true;
        }
        // Descending part: the edge with x[k] <= v.x < x[k-1].
        if (c.descLast > c.descFirst) {
            auto it = std::lower_bound(x.begin() + static_cast<std::ptrdiff_t>(c.descFirst),
                                       x.begin() + static_cast<std::ptrdiff_t>(c.descLast) + 1, v.x,
                                       [](const XY &p, double value) { return p.x > value; });
            const size_t k = static_cast<size_t>(it - x.begin());
            if (k > c.descFirst && k <= c.descLast && x[k - 1].x > v.x &&
                (x[k - 1].y > v.y || x[k].y > v.y) && tryFrom(k - 1))
                return true;
        }
    }
    return false;
}

} // namespace

void CutCellToBand(const Boundary &boundary, const XY &p, std::vector<XY> *ring) {
    if (boundary.rings.empty())
        return;
    BandCutter cutter(boundary, p, ring);
    int cuts = 0;
    for (size_t j = 0; j < ring->size() && cuts < kMostBandCuts;) {
        const XY v = (*ring)[j];
        if (TryEdgesNear(boundary, v, [&](size_t edge) { return cutter.Cut(edge); })) {
            ++cuts;
            j = 0; // the ring changed
            continue;
        }
        ++j;
    }
}

// ---- The region cut ----------------------------------------------------------------------

namespace {

// Inside by the crossing rule: region edges with x[k] < x <= x[k+1] (or the other way)
// passing above the point, odd when inside.
bool PointInRegion(const std::vector<XY> &r, const XY &p) {
    bool inside = false;
    const size_t m = r.size();
    for (size_t k = 0; k < m; ++k) {
        const XY &a = r[k], &b = r[(k + 1) % m];
        if ((a.x < p.x && p.x <= b.x) || (b.x < p.x && p.x <= a.x)) {
            if (a.y <= p.y && b.y <= p.y)
                continue;
            const double y = a.y + (p.x - a.x) * (b.y - a.y) / (b.x - a.x);
            if (y > p.y)
                inside = !inside;
        }
    }
    return inside;
}

struct Crossing {
    size_t cellEdge, regionEdge;
    double s, t; // parameters on the cell edge and on the region edge
    XY at;
    bool entering;
    size_t cellSlot = 0, regionSlot = 0;
    bool used = false;
};

// Parameters of the crossing of segments ab and cd, when they cross; degenerate when it
// falls within 1e-10 of an end of either.
enum class Meet { None, Cross, Degenerate };
Meet SegmentCrossing(const XY &a, const XY &b, const XY &c, const XY &d, double *s, double *t) {
    if (std::max(a.x, b.x) < std::min(c.x, d.x) || std::min(a.x, b.x) > std::max(c.x, d.x) ||
        std::max(a.y, b.y) < std::min(c.y, d.y) || std::min(a.y, b.y) > std::max(c.y, d.y))
        return Meet::None;
    const XY r = b - a, q = d - c, w = c - a;
    const double denom = r.x * q.y - r.y * q.x;
    if (std::fabs(denom) < 1e-300)
        return Meet::None;
    *s = (w.x * q.y - w.y * q.x) / denom;
    *t = (w.x * r.y - w.y * r.x) / denom;
    if (*s < -1e-9 || *s > 1 + 1e-9 || *t < -1e-9 || *t > 1 + 1e-9)
        return Meet::None;
    if (*s <= 1e-10 || *s >= 1 - 1e-10 || *t <= 1e-10 || *t >= 1 - 1e-10)
        return Meet::Degenerate;
    return Meet::Cross;
}

// The pieces of the cell inside the region (the region taken with its corners 1e-8
// outside): both rings run clockwise, so a piece follows the cell from where it enters to
// where it leaves, then the region forward to where the cell enters again.
ApiErrorCode ClipCell(const std::vector<XY> &cell, const std::vector<XY> &region,
                      std::vector<std::vector<XY>> *pieces, bool *degenerate) {
    *degenerate = false;
    const size_t n = cell.size(), m = region.size();
    std::vector<Crossing> found;
    double xmin = region[0].x, xmax = xmin, ymin = region[0].y, ymax = ymin;
    for (const XY &v : region) {
        xmin = std::min(xmin, v.x);
        xmax = std::max(xmax, v.x);
        ymin = std::min(ymin, v.y);
        ymax = std::max(ymax, v.y);
    }
    for (size_t i = 0; i < n; ++i) {
        const XY &a = cell[i], &b = cell[(i + 1) % n];
        if (std::max(a.x, b.x) < xmin || std::min(a.x, b.x) > xmax || std::max(a.y, b.y) < ymin ||
            std::min(a.y, b.y) > ymax)
            continue;
        for (size_t j = 0; j < m; ++j) {
            const XY &c = region[j], &d = region[(j + 1) % m];
            double s, t;
            switch (SegmentCrossing(a, b, c, d, &s, &t)) {
            case Meet::None:
                continue;
            case Meet::Degenerate:
                *degenerate = true;
                return 0;
            case Meet::Cross:
                break;
            }
            const XY r = b - a, q = d - c;
            // The region lies to the right of its clockwise edges.
            const bool entering = q.x * r.y - q.y * r.x < 0;
            found.push_back({i, j, s, t, a + s * r, entering});
        }
    }
    pieces->clear();
    if (found.empty())
        return 0;
    if (found.size() % 2) {
        *degenerate = true;
        return 0;
    }
    // Both rings with their crossings in order.
    std::vector<size_t> byCell(found.size()), byRegion(found.size());
    for (size_t k = 0; k < found.size(); ++k)
        byCell[k] = byRegion[k] = k;
    std::sort(byCell.begin(), byCell.end(), [&](size_t x, size_t y) {
        return found[x].cellEdge != found[y].cellEdge ? found[x].cellEdge < found[y].cellEdge
                                                      : found[x].s < found[y].s;
    });
    std::sort(byRegion.begin(), byRegion.end(), [&](size_t x, size_t y) {
        return found[x].regionEdge != found[y].regionEdge
                   ? found[x].regionEdge < found[y].regionEdge
                   : found[x].t < found[y].t;
    });
    for (size_t k = 0; k < found.size(); ++k) {
        found[byCell[k]].cellSlot = k;
        found[byRegion[k]].regionSlot = k;
    }
    for (size_t k = 0; k < byCell.size(); ++k)
        if (found[byCell[k]].entering == found[byCell[(k + 1) % byCell.size()]].entering) {
            *degenerate = true;
            return 0;
        }
    const size_t total = found.size();
    for (size_t k = 0; k < total; ++k) {
        Crossing *start = &found[byCell[k]];
        if (!start->entering || start->used)
            continue;
        if (pieces->size() >= kMostPieces)
            return kVoronoiTooManyPieces;
        std::vector<XY> piece;
        auto add = [&](const XY &v) {
            if (piece.empty() || !Near(v, piece.back()))
                piece.push_back(v);
        };
        Crossing *at = start;
        size_t guard = 0;
        do {
            if (++guard > 2 * total + 2)
                return kVoronoiWalkLost;
            at->used = true;
            add(at->at);
            // Along the cell to the next crossing, where it leaves.
            Crossing *leave = &found[byCell[(at->cellSlot + 1) % total]];
            if (leave->cellEdge != at->cellEdge || leave->s <= at->s)
                for (size_t e = at->cellEdge;;) {
                    e = (e + 1) % n;
                    add(cell[e]);
                    if (e == leave->cellEdge)
                        break;
                }
            leave->used = true;
            add(leave->at);
            // Along the region to the next crossing, where the cell enters again.
            Crossing *enter = &found[byRegion[(leave->regionSlot + 1) % total]];
            if (enter->regionEdge != leave->regionEdge || enter->t <= leave->t)
                for (size_t e = leave->regionEdge;;) {
                    e = (e + 1) % m;
                    add(region[e]);
                    if (e == enter->regionEdge)
                        break;
                }
            if (!enter->entering)
                return kVoronoiWalkLost;
            at = enter;
        } while (at != start);
        if (piece.size() > 1 && Near(piece.back(), piece.front()))
            piece.pop_back();
        if (piece.size() < 3)
            return kVoronoiTooManyPieces;
        pieces->push_back(std::move(piece));
    }
    return 0;
}

} // namespace

ApiErrorCode CutCellToRegion(const VoronoiRun &run, const XY &p, const std::vector<XY> &ring,
                             std::vector<std::vector<XY>> *pieces) {
    pieces->clear();
    const std::vector<XY> &region = run.region;
    if (ring.size() < 3 || !PointInRegion(region, p))
        return 0; // the point gets no region
    std::vector<XY> cell = ring;
    for (int attempt = 0; attempt < 4; ++attempt) {
        bool degenerate = false;
        if (ApiErrorCode code = ClipCell(cell, run.regionOutside, pieces, &degenerate))
            return code;
        if (!degenerate) {
            if (!pieces->empty())
                return 0;
            // No crossing: the cell lies wholly inside the region, or the region wholly
            // inside the cell, or they are apart.
            const XY &a = cell[0], &b = cell[1];
            const XY d = b - a;
            const XY test = Mid(a, b) + 1e-6 * XY{d.y, -d.x};
            if (PointInRegion(region, test))
                pieces->push_back(cell);
            else if (PointInRegion(cell, run.regionOutside[0]))
                pieces->push_back(run.regionOutside);
            return 0;
        }
        // A cell vertex on the region's edge: the cell is drawn in by a hair and tried again.
        const double k = 1 - 2e-9 * (attempt + 1);
        for (XY &v : cell)
            v = p + k * (v - p);
    }
    return kVoronoiCrossingAmbiguous;
}

} // namespace facet
