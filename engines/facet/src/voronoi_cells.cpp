// The cell of every point from the circumcentres of its triangles, and the stage driver.
#include "voronoi_run.h"

#include "triangle_mif.h"

#include "ovwin/row_pool.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace facet {

void ComputeCircumcentres(VoronoiRun *run) {
    for (size_t t = 0; t < run->triangles.size(); ++t) {
        const Triangle &tri = run->triangles[t];
        run->centres[t] = MifCircumcentre(run->xy[tri.v[0]], run->xy[tri.v[1]], run->xy[tri.v[2]]);
    }
}

ApiErrorCode BuildPointTriangleLists(VoronoiRun *run) {
    const size_t n = run->xy.size();
    try {
        run->incidenceStart.assign(n + 1, 0);
    } catch (const std::bad_alloc &) {
        return kVoronoiNoMemoryCounts;
    }
    std::vector<uint32_t> &start = run->incidenceStart;
    for (const Triangle &t : run->triangles)
        for (uint32_t v : t.v)
            ++start[v + 1];
    run->maxDeg = 0;
    for (size_t p = 0; p < n; ++p) {
        run->maxDeg = std::max(run->maxDeg, start[p + 1]);
        start[p + 1] += start[p];
    }
    try {
        run->incidence.resize(start[n]);
    } catch (const std::bad_alloc &) {
        return kVoronoiNoMemoryList;
    }
    std::vector<uint32_t> next(start.begin(), start.end() - 1);
    for (size_t t = 0; t < run->triangles.size(); ++t)
        for (uint32_t v : run->triangles[t].v)
            run->incidence[next[v]++] = static_cast<uint32_t>(t);
    return 0;
}

namespace {

// The vertices after and before p in a clockwise triangle.
bool AroundPoint(const Triangle &t, uint32_t p, uint32_t *after, uint32_t *before) {
    for (int i = 0; i < 3; ++i)
        if (t.v[i] == p) {
            *after = t.v[(i + 1) % 3];
            *before = t.v[(i + 2) % 3];
            return true;
        }
    return false;
}

} // namespace

ApiErrorCode OrderPointFan(const VoronoiRun &run, uint32_t p, PointFan *fan) {
    const uint32_t first = run.incidenceStart[p], count = run.incidenceStart[p + 1] - first;
    if (count == 0)
        return kVoronoiTinDamaged; // a point of no triangle
    const uint32_t *tris = run.incidence.data() + first;
    fan->placed.assign(count, 0);
    fan->work.resize(2 * static_cast<size_t>(count) + 1);
    size_t front = count, back = count;
    uint32_t after, before;
    if (!AroundPoint(run.triangles[tris[0]], p, &after, &before))
        return kVoronoiTinDamaged;
    fan->work[front] = run.centres[tris[0]];
    fan->placed[0] = 1;
    uint32_t bEnd = after, aEnd = before;
    fan->ta = after;
    fan->tb = before;
    for (uint32_t placed = 1; placed < count;) {
        bool attached = false;
        for (uint32_t k = 1; k < count; ++k) {
            if (fan->placed[k])
                continue;
            if (!AroundPoint(run.triangles[tris[k]], p, &after, &before))
                return kVoronoiTinDamaged;
            if (before == bEnd) {
                fan->work[--front] = run.centres[tris[k]];
                fan->tb = bEnd;
                bEnd = after;
            } else if (after == aEnd) {
                fan->work[++back] = run.centres[tris[k]];
                fan->ta = aEnd;
                aEnd = before;
            } else {
                continue;
            }
            fan->placed[k] = 1;
            ++placed;
            attached = true;
        }
        if (!attached)
            return kVoronoiTinDamaged; // the triangles round p are not one fan
    }
    fan->onHull = aEnd != bEnd;
    fan->a = aEnd;
    fan->b = bEnd;
    fan->chain.clear();
    for (size_t i = front; i <= back; ++i)
        if (fan->chain.empty() || !Near(fan->work[i], fan->chain.back()))
            fan->chain.push_back(fan->work[i]);
    return 0;
}

namespace {

XY Unit(const XY &v) {
    const double len = Length(v);
    return len > 0 ? (1.0 / len) * v : XY{0, 0};
}

// The outward unit normal of the hull side from p to q, inner vertex t: from t's foot on
// the side towards the outside. A degenerate t takes the left normal of the side's
// clockwise direction instead.
XY OutwardNormal(const XY &p, const XY &q, const XY &t, bool qIsA) {
    XY n = Unit(PerpendicularFoot(p, q, t) - t);
    if (n.x == 0 && n.y == 0) {
        const XY d = qIsA ? p - q : q - p; // clockwise direction of the side
        n = Unit({-d.y, d.x});
    }
    return n;
}

} // namespace

HullSides HullSidesOf(const VoronoiRun &run, uint32_t p, const PointFan &fan) {
    HullSides s;
    s.p = run.xy[p];
    s.a = run.xy[fan.a];
    s.b = run.xy[fan.b];
    s.ta = run.xy[fan.ta];
    s.tb = run.xy[fan.tb];
    s.ma = Mid(s.p, s.a);
    s.mb = Mid(s.p, s.b);
    s.na = OutwardNormal(s.p, s.a, s.ta, true);
    s.nb = OutwardNormal(s.p, s.b, s.tb, false);
    if (run.request.hullWidthMode == 2) {
        s.wa = std::min(run.request.hullWidth * Length(s.a - s.p), run.widthCap);
        s.wb = std::min(run.request.hullWidth * Length(s.b - s.p), run.widthCap);
    } else {
        s.wa = s.wb = run.bandWidth;
    }
    return s;
}

bool HullCorner(const HullSides &s, const XY &ea, const XY &wa, const XY &eb, const XY &wb,
                const XY &lastCentre, const XY &firstCentre, XY *corner, XY *inside, XY *outer) {
    const std::optional<XY> x9 = LineCrossing(ea, wa, eb, firstCentre);
    const std::optional<XY> x10 = LineCrossing(ea, lastCentre, eb, wb);
    const std::optional<XY> x11 = LineCrossing(ea, wa, eb, wb);
    const std::optional<XY> x12 = LineCrossing(ea, lastCentre, eb, firstCentre);
    const std::optional<XY> x13 = LineCrossing(ea, lastCentre, s.p, s.a);
    if (x12 && x13) {
        const double t = TAlong(*x12, ea, *x13);
        if (t > 0 && t < 1) {
            *inside = *x12;
            if (x11)
                *outer = *x11;
            else
                *outer = Mid(wa, wb);
            return false;
        }
    }
    const double dx11 = x11 ? Length(*x11 - s.p) : 0;
    if (x11 && Length(ea - s.p) > dx11 && Length(eb - s.p) > dx11)
        *corner = *x11;
    else if (Length(wa - s.p) <= Length(wb - s.p))
        *corner = x10 && Length(eb - *x10) <= Length(eb - wb) ? *x10 : wb;
    else
        *corner = x9 && Length(ea - *x9) <= Length(ea - wa) ? *x9 : wa;
    return true;
}

namespace {

// The side of a hull point: its end, normal, width, and the hull neighbour.
struct Side {
    XY q, m, n, t;
    double w;
};

// Whether the centre c lies beyond the band on the side: outside the hull line p-q by more
// than the width.
bool Beyond(const XY &p, const Side &s, const XY &c) {
    const XY v = PerpendicularFoot(p, s.q, c) - c;
    const bool onY = std::fabs(s.q.y - p.y) < std::fabs(s.q.x - p.x);
    const double vc = onY ? v.y : v.x, nc = onY ? s.n.y : s.n.x;
    return vc * nc < 0 && Length(v) > s.w;
}

// Where the Voronoi edge through the centres c and d meets the outer parallel of the side.
XY OnOuterParallel(const XY &p, const Side &s, const XY &c, const XY &d) {
    const XY o = p + s.w * s.n;
    const std::optional<XY> x = LineCrossing(c, d, o, s.q + s.w * s.n);
    return x ? *x : s.m + s.w * s.n;
}

// Step 1 of the hull cell: the chain repaired where it crosses the hull lines.
void RepairChain(const HullSides &h, std::vector<XY> *chain) {
    std::vector<XY> &c = *chain;
    const XY &p = h.p;
    if (c.size() == 1) {
        std::optional<XY> x = LineCrossing(c[0], h.mb, p, h.a);
        if (OnSegment(x, c[0], h.mb)) {
            c.insert(c.begin(), Mid(*x, h.mb));
            return;
        }
        x = LineCrossing(c[0], h.ma, p, h.b);
        if (OnSegment(x, c[0], h.ma))
            c.push_back(Mid(*x, h.ma));
        return;
    }
    // The first segment whose line crosses both hull lines on the segment gets the midpoint
    // of the two crossings; when no segment crosses either, the end bisectors are tried.
    bool anyCrossed = false;
    for (size_t k = 0; k + 1 < c.size(); ++k) {
        const std::optional<XY> xb = LineCrossing(c[k], c[k + 1], p, h.b);
        const std::optional<XY> xa = LineCrossing(c[k], c[k + 1], p, h.a);
        const bool onB = OnSegment(xb, c[k], c[k + 1]), onA = OnSegment(xa, c[k], c[k + 1]);
        anyCrossed = anyCrossed || onA || onB;
        if (onA && onB) {
            c.insert(c.begin() + static_cast<std::ptrdiff_t>(k) + 1, Mid(*xa, *xb));
            return;
        }
    }
    if (anyCrossed)
        return;
    std::optional<XY> x = LineCrossing(h.ma, c.back(), p, h.b);
    if (OnSegment(x, p, h.b)) {
        c.insert(c.end() - (c.size() > 2 ? 1 : 0), Mid(*x, h.ma));
        return;
    }
    x = LineCrossing(h.mb, c.front(), p, h.a);
    if (OnSegment(x, p, h.a))
        c.insert(c.begin() + (c.size() > 2 ? 1 : 0), Mid(*x, h.mb));
}

} // namespace

void HullPointCell(const VoronoiRun &run, const HullSides &h, std::vector<XY> c,
                   std::vector<XY> *ring) {
    RepairChain(h, &c);
    const XY &p = h.p;
    const Side sa{h.a, h.ma, h.na, h.ta, h.wa}, sb{h.b, h.mb, h.nb, h.tb, h.wb};

    // Side A, from the last centre back. The walk never passes c0, so at least one centre
    // stays: when every centre lies beyond the band on this side, c0 is kept and the edge
    // from it to c1 (or, for a single centre, towards the hull line) meets the band.
    XY ea;
    {
        size_t u = c.size() - 1;
        if (!Beyond(p, sa, c[u])) {
            ea = h.ma + h.wa * h.na;
        } else if (c.size() == 1) {
            const std::optional<XY> x = LineCrossing(p, h.a, c[0], Mid(p, h.ta));
            ea = OnOuterParallel(p, sa, c[0], x ? *x : h.ma);
        } else {
            while (u > 0 && Beyond(p, sa, c[u]))
                --u;
            ea = OnOuterParallel(p, sa, c[u], c[u + 1]);
            c.resize(u + 1);
        }
    }
    const XY wa = p + (ea - PerpendicularFoot(p, h.a, ea));

    // Side B, from the first centre on (the same rule for a side whose every centre lies
    // beyond: the last one stays).
    XY eb;
    {
        size_t u = 0;
        if (!Beyond(p, sb, c[0])) {
            eb = h.mb + h.wb * h.nb;
        } else if (c.size() == 1) {
            const std::optional<XY> x = LineCrossing(p, h.b, c[0], Mid(p, h.tb));
            eb = OnOuterParallel(p, sb, c[0], x ? *x : h.mb);
        } else {
            while (u + 1 < c.size() && Beyond(p, sb, c[u]))
                ++u;
            eb = OnOuterParallel(p, sb, c[u], c[u - 1]);
            c.erase(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(u));
        }
    }
    const XY wb = p + (eb - PerpendicularFoot(p, h.b, eb));

    std::vector<XY> &r = *ring;
    r = c;
    // Convex corner: B lies clearly on the inner side of the line A-P.
    const XY ft = PerpendicularFoot(h.a, p, h.ta) - h.ta;
    const XY fb = PerpendicularFoot(h.a, p, h.b) - h.b;
    const bool onX = std::fabs(ft.y) < std::fabs(ft.x);
    const double tc = onX ? ft.x : ft.y, bc = onX ? fb.x : fb.y;
    if ((tc > 1e-9 && bc > 1e-9) || (tc < -1e-9 && bc < -1e-9)) {
        // HullArc
        const double a1 = std::atan2(wa.y - p.y, wa.x - p.x);
        double a2 = std::atan2(wb.y - p.y, wb.x - p.x);
        const double twoPi = 8.0 * std::atan(1.0);
        if (a1 < a2)
            a2 -= twoPi;
        const double span = a1 - a2;
        const double steps = run.step > 0 ? std::ceil(span / run.step) : 0;
        const int k = steps > 0 && steps < 65536 ? static_cast<int>(steps) : 0;
        if (!Same(ea, r.back()))
            r.push_back(ea);
        r.push_back(wa);
        for (int j = 1; j < k; ++j) {
            const double angle = a1 - j * span / k;
            const double t = (span - j * span / k) / span;
            const double radius = (3 - 2 * t) * t * t * (h.wa - h.wb) + h.wb;
            r.push_back({p.x + radius * std::cos(angle), p.y + radius * std::sin(angle)});
        }
        r.push_back(wb);
        r.push_back(eb);
        if (Same(eb, r.front()))
            r.pop_back(); // eb closes the ring
        return;
    }
    XY corner, inside, outer;
    if (!HullCorner(h, ea, wa, eb, wb, c.back(), c.front(), &corner, &inside, &outer)) {
        // The two Voronoi edges meet inside the band: the cell closes where they meet, after
        // the last centre and before the first.
        r.push_back(inside);
        return;
    }
    r.push_back(ea);
    r.push_back(corner);
    r.push_back(eb);
}

namespace {

void RotateToSmallestX(std::vector<XY> *ring, std::vector<XY> *buffer) {
    std::vector<XY> &r = *ring;
    size_t first = 0;
    for (size_t k = 1; k < r.size(); ++k)
        if (r[k].x < r[first].x)
            first = k;
    if (first == 0)
        return;
    buffer->assign(r.begin() + static_cast<std::ptrdiff_t>(first), r.end());
    buffer->insert(buffer->end(), r.begin(), r.begin() + static_cast<std::ptrdiff_t>(first));
    r.swap(*buffer);
}

int32_t Percent(double value) {
    return static_cast<int32_t>(value);
}

} // namespace

namespace {

// Points a pool job works at a time: enough to outweigh the hand-over of a job.
constexpr uint32_t kPointsPerJob = 256;

// What the hull pass learns of one point.
struct HullEntry {
    ApiErrorCode code = 0;
    bool onHull = false;
    uint32_t a = 0, b = 0;
};

// One point's cell, or the code that stops the run at it.
struct CellEntry {
    ApiErrorCode code = 0;
    std::vector<std::vector<XY>> pieces;
    VoronoiRow row;
};

// The scratch of one thread.
struct CellScratch {
    PointFan fan;
    std::vector<XY> ring, rotation;
};

// The points k of [0, n) in jobs of kPointsPerJob on the row pool: work(k, entry, scratch)
// on any thread, then take(k, entry) on the calling thread for k in order until it answers
// false.
template <typename Entry, typename Work, typename Take>
void RunPoints(size_t n, Work work, Take take) {
    const unsigned threads = win::RowThreads();
    const uint32_t jobs = static_cast<uint32_t>((n + kPointsPerJob - 1) / kPointsPerJob);
    std::vector<std::vector<Entry>> entries(win::RowSlots(threads));
    std::vector<CellScratch> scratch(threads);
    win::RunRows(
        jobs, threads,
        [&](uint32_t job, unsigned slot, unsigned worker) {
            const size_t first = static_cast<size_t>(job) * kPointsPerJob;
            const size_t count = std::min<size_t>(kPointsPerJob, n - first);
            std::vector<Entry> &e = entries[slot];
            e.resize(count);
            for (size_t i = 0; i < count; ++i) {
                try {
                    work(first + i, e[i], scratch[worker]);
                } catch (const std::bad_alloc &) {
                    e[i].code = kVoronoiNoMemoryCells; // as the serial run answers it
                }
            }
        },
        [&](uint32_t job, unsigned slot) {
            const size_t first = static_cast<size_t>(job) * kPointsPerJob;
            std::vector<Entry> &e = entries[slot];
            for (size_t i = 0; i < e.size(); ++i)
                if (!take(first + i, e[i]))
                    return false;
            return true;
        });
}

} // namespace

ApiErrorCode BuildVoronoiCells(VoronoiRun *run) {
    VoronoiRequest &q = run->request;
    const size_t n = run->xy.size();
    run->progress.Reset(0);
    ApiErrorCode result = 0;

    // The hull pass: the fans on the pool, the sum, the hull and the progress in point order.
    double hullSum = 0;
    run->hull.clear();
    RunPoints<HullEntry>(
        n,
        [&](size_t i, HullEntry &e, CellScratch &s) {
            e.code = OrderPointFan(*run, static_cast<uint32_t>(i), &s.fan);
            e.onHull = s.fan.onHull;
            e.a = s.fan.a;
            e.b = s.fan.b;
        },
        [&](size_t i, const HullEntry &e) {
            if (e.code) {
                result = e.code;
                return false;
            }
            if (e.onHull) {
                const XY &p = run->xy[i], &a = run->xy[e.a], &b = run->xy[e.b];
                hullSum += (b.x - p.x) * (b.y + p.y) + (p.x - a.x) * (a.y + p.y);
                run->hull.push_back(static_cast<uint32_t>(i));
            }
            if (!run->progress.Report(Percent((i + 1) * 20.0 / static_cast<double>(n)))) {
                result = kCancelled;
                return false;
            }
            return true;
        });
    if (result)
        return result;
    run->hullArea = hullSum / 4;
    if (q.hullWidthMode == 1) {
        run->bandWidth = std::sqrt(run->hullArea / static_cast<double>(n)) * q.hullWidth;
        q.hullWidth = run->bandWidth;
    }

    if (ApiErrorCode code = CreateVoronoiTable(run))
        return code;
    run->step = q.smoothness * (4.0 * std::atan(1.0)) / 180.0;
    if (q.hasBoundingRegion != 1)
        if (ApiErrorCode code = BuildHullBand(run))
            return code;
    if (ApiErrorCode code = BoundaryChains(&run->boundary))
        return code;

    // The cells on the pool; the rows and the progress in the order of the points.
    const VoronoiRun &cells = *run;
    std::vector<TablePart> parts;
    RunPoints<CellEntry>(
        n,
        [&](size_t k, CellEntry &e, CellScratch &s) {
            const uint32_t p = static_cast<uint32_t>(cells.order[k]);
            if ((e.code = OrderPointFan(cells, p, &s.fan))) {
                e.pieces.clear();
                return;
            }
            std::vector<XY> &ring = s.ring;
            if (!s.fan.onHull) {
                ring = s.fan.chain;
                if (ring.size() > 1 && Near(ring.back(), ring.front()))
                    ring.pop_back();
            } else {
                HullPointCell(cells, HullSidesOf(cells, p, s.fan), s.fan.chain, &ring);
            }
            RotateToSmallestX(&ring, &s.rotation);
            if (q.hasBoundingRegion == 1) {
                e.code = CutCellToRegion(cells, cells.xy[p], ring, &e.pieces);
            } else {
                CutCellToBand(cells.boundary, cells.xy[p], &ring);
                // The entry's own piece is overwritten, keeping its room for the next point.
                e.pieces.resize(1);
                e.pieces[0].assign(ring.begin(), ring.end());
            }
            if (!e.code)
                PrepareVoronoiRow(cells, e.pieces, &e.row);
        },
        [&](size_t k, const CellEntry &e) {
            const uint32_t p = static_cast<uint32_t>(run->order[k]);
            if (e.code) {
                result = e.code;
                return false;
            }
            if ((result = WriteVoronoiRow(run, p, e.row, &parts)))
                return false;
            if (!run->progress.Report(Percent(25 + (k + 1) * 75.0 / static_cast<double>(n)))) {
                result = kCancelled;
                return false;
            }
            return true;
        });
    return result;
}

} // namespace facet
