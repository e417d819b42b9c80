// The outer edge of the band round the data hull, joined from one piece per hull point, and
// the monotone chains of a boundary.
#include "voronoi_run.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <new>
#include <unordered_map>

namespace facet {

namespace {

// Stands after each closed ring in the boundary's point list and separates it from the next; a
// ring's index range leaves it out.
constexpr XY kMarker{1e37, 1e37};
constexpr double kJoinTolerance = 1e-8;

// Builds the outer edge for one hull point as a path from ea to eb. The ends matter most:
// PieceJoiner links neighbouring pieces by them, whichever shape lies between.
void HullBandPiece(const HullSides &s, std::vector<XY> *piece) {
    const XY ea = s.ma + s.wa * s.na, eb = s.mb + s.wb * s.nb;
    const XY wa = s.p + s.wa * s.na, wb = s.p + s.wb * s.nb;
    const XY ft = PerpendicularFoot(s.a, s.p, s.ta) - s.ta;
    const XY fb = PerpendicularFoot(s.a, s.p, s.b) - s.b;
    // Compares the two offsets along the longer axis of ft, where the sign is clearer. With ft
    // (0.1, -2) and fb (0.05, -1) it takes y, finds -2 and -1 on the same side and makes the
    // four-point bevel. Zero counts with the negatives.
    const bool onX = std::fabs(ft.y) < std::fabs(ft.x);
    const double tc = onX ? ft.x : ft.y, bc = onX ? fb.x : fb.y;
    piece->clear();
    if ((tc > 0 && bc > 0) || (tc <= 0 && bc <= 0)) {
        *piece = {ea, wa, wb, eb}; // a bevel across the corner
        return;
    }
    // With opposite signs the piece has a single corner. When HullCorner reports false, its outer
    // point serves instead.
    XY corner, inside, outer;
    if (!HullCorner(s, ea, wa, eb, wb, s.ma, s.mb, &corner, &inside, &outer))
        corner = outer;
    *piece = {ea, corner, eb};
}

// Chains of pieces, joined where the end of one matches the start of another (both
// coordinates within 1e-8). Ends are found through a hash of their 1e-8 cells.
class PieceJoiner {
public:
    // Needs at least two points, and pieces that all run the same way, since only an end and a
    // start are matched. A shared point is stored once, which is why the inserts skip the first or
    // last point of what they add. Chains [A,B] and [C,D] with piece [B,C] become [A,B,C,D].
    void Add(const std::vector<XY> &piece) {
        const int64_t id = static_cast<int64_t>(chains_.size());
        const int64_t before = Find(byLast_, piece.front());
        const int64_t after = Find(byFirst_, piece.back());
        if (before >= 0 && before == after) {
            // The piece closes its chain into a ring.
            Chain &c = chains_[static_cast<size_t>(before)];
            // A closed chain leaves both lookups, so no later piece can attach to it.
            Forget(byLast_, c.points.back(), before);
            Forget(byFirst_, c.points.front(), before);
            c.points.insert(c.points.end(), piece.begin() + 1, piece.end() - 1);
            c.closed = true;
            return;
        }
        if (before >= 0) {
            Chain &c = chains_[static_cast<size_t>(before)];
            Forget(byLast_, c.points.back(), before);
            c.points.insert(c.points.end(), piece.begin() + 1, piece.end());
            if (after >= 0) {
                Chain &d = chains_[static_cast<size_t>(after)];
                Forget(byFirst_, d.points.front(), after);
                Forget(byLast_, d.points.back(), after);
                c.points.insert(c.points.end(), d.points.begin() + 1, d.points.end());
                // The absorbed chain is emptied and marked, not erased, because ids are positions
                // in chains_ and erasing would shift those after it.
                d.points.clear();
                d.dead = true;
            }
            Remember(byLast_, c.points.back(), before);
            return;
        }
        if (after >= 0) {
            Chain &d = chains_[static_cast<size_t>(after)];
            Forget(byFirst_, d.points.front(), after);
            // Only the front changes, so the chain's entry in byLast_ stays valid.
            d.points.insert(d.points.begin(), piece.begin(), piece.end() - 1);
            Remember(byFirst_, d.points.front(), after);
            return;
        }
        chains_.push_back({std::deque<XY>(piece.begin(), piece.end()), false, false});
        Remember(byFirst_, piece.front(), id);
        Remember(byLast_, piece.back(), id);
    }

    struct Chain {
        std::deque<XY> points;
        bool closed, dead;
    };
    const std::vector<Chain> &Chains() const { return chains_; }

private:
    using Cells = std::unordered_multimap<uint64_t, int64_t>;
    // Far-off points all share the outermost cells (they then match by their coordinates).
    static int64_t CellOf(double v) {
        // A cell is 1e-8 wide: 0.123456789 falls in cell 12345678. The clamp at 4e18 takes effect
        // beyond about 4e10, keeps the cast within int64 and leaves room for the neighbours Find
        // adds. NaN ends in the lowest cell.
        const double c = std::floor(v / kJoinTolerance);
        if (!(c > -4e18))
            return -4000000000000000000;
        return c < 4e18 ? static_cast<int64_t>(c) : 4000000000000000000;
    }
    static uint64_t Key(int64_t cx, int64_t cy) {
        // Different cells may share a key, which is harmless because Find compares the coordinates
        // as well.
        return static_cast<uint64_t>(cx) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(cy);
    }
    void Remember(Cells &cells, const XY &p, int64_t id) {
        cells.emplace(Key(CellOf(p.x), CellOf(p.y)), id);
    }
    // Must be called with the end point as it was remembered, before the chain changes, or the key
    // leads to another cell.
    void Forget(Cells &cells, const XY &p, int64_t id) {
        auto range = cells.equal_range(Key(CellOf(p.x), CellOf(p.y)));
        for (auto it = range.first; it != range.second; ++it)
            if (it->second == id) {
                cells.erase(it);
                return;
            }
    }
    bool Matches(const XY &a, const XY &b) const {
        return std::fabs(a.x - b.x) < kJoinTolerance && std::fabs(a.y - b.y) < kJoinTolerance;
    }
    // The earliest chain with an end matching p.
    int64_t Find(const Cells &cells, const XY &p) const {
        int64_t best = -1;
        const int64_t cx = CellOf(p.x), cy = CellOf(p.y);
        // Points closer than the tolerance can lie on two sides of a cell border, such as 0.99e-8
        // and 1.01e-8 in cells 0 and 1, so the neighbouring cells are searched too.
        for (int64_t dx = -1; dx <= 1; ++dx)
            for (int64_t dy = -1; dy <= 1; ++dy) {
                auto range = cells.equal_range(Key(cx + dx, cy + dy));
                for (auto it = range.first; it != range.second; ++it) {
                    const Chain &c = chains_[static_cast<size_t>(it->second)];
                    const XY &end = &cells == &byFirst_ ? c.points.front() : c.points.back();
                    if (Matches(end, p) && (best < 0 || it->second < best))
                        best = it->second;
                }
            }
        return best;
    }

    std::vector<Chain> chains_;
    Cells byFirst_, byLast_;
};

} // namespace

// Joins the pieces of all hull points into closed rings and stores them in run->boundary,
// replacing what was there. A chain left open, or no usable ring at all, is reported as a damaged
// TIN.
ApiErrorCode BuildHullBand(VoronoiRun *run) {
    const size_t h = run->hull.size();
    PieceJoiner joiner;
    PointFan fan;
    std::vector<XY> piece, kept;
    for (size_t j = 0; j < h; ++j) {
        const uint32_t p = run->hull[j];
        if (ApiErrorCode code = OrderPointFan(*run, p, &fan))
            return code;
        HullBandPiece(HullSidesOf(*run, p, fan), &piece);
        // Drops points that repeat the one before within 1e-9, tighter than the joining tolerance.
        // A piece that shrinks to one point has no edge and is not added.
        kept.clear();
        for (const XY &v : piece)
            if (kept.empty() || std::fabs(v.x - kept.back().x) > 1e-9 ||
                std::fabs(v.y - kept.back().y) > 1e-9)
                kept.push_back(v);
        if (kept.size() >= 2)
            joiner.Add(kept);
        if (!run->progress.Report(
                static_cast<int32_t>(20 + (j + 1) * 5.0 / static_cast<double>(h))))
            return kCancelled;
    }

    Boundary &b = run->boundary;
    b = Boundary{};
    for (const PieceJoiner::Chain &c : joiner.Chains()) {
        if (c.dead)
            continue;
        if (!c.closed)
            return kVoronoiTinDamaged; // the hull is not one closed chain
        std::vector<XY> ring(c.points.begin(), c.points.end());
        // Each ring starts at its leftmost point, the first one on a tie, so that BoundaryChains
        // begins with a run that does not descend.
        size_t first = 0;
        for (size_t k = 1; k < ring.size(); ++k)
            if (ring[k].x < ring[first].x)
                first = k;
        std::rotate(ring.begin(), ring.begin() + static_cast<std::ptrdiff_t>(first), ring.end());
        const size_t start = b.points.size();
        for (const XY &v : ring) {
            if (b.points.size() > start && Same(v, b.points.back()))
                continue;
            b.points.push_back(v);
            b.xmin = std::min(b.xmin, v.x);
            b.xmax = std::max(b.xmax, v.x);
        }
        // Fewer than three distinct points enclose no area, so the ring's points are taken back
        // out.
        if (b.points.size() - start < 3) {
            b.points.resize(start);
            continue;
        }
        // The first point is repeated and last refers to that copy. A ring of four corners from 0
        // takes points 0 to 4, has its marker at 5, and the next ring starts at 6.
        b.points.push_back(b.points[start]);
        b.rings.push_back({start, b.points.size() - 1});
        b.points.push_back(kMarker);
    }
    if (b.rings.empty())
        return kVoronoiTinDamaged;
    return 0;
}

// Cuts each ring into pairs of an ascending and a descending run in x. It relies on the layout
// BuildHullBand leaves, with the first point repeated at the end, and can be repeated because the
// old chains are cleared.
ApiErrorCode BoundaryChains(Boundary *boundary) {
    Boundary &b = *boundary;
    b.chains.clear();
    const std::vector<XY> &x = b.points;
    for (const Boundary::Ring &r : b.rings) {
        Boundary::ChainPair pair{r.first, r.first, r.first, r.first};
        bool descending = false;
        for (size_t v = r.first + 1; v <= r.last; ++v) {
            // A turn is found one vertex late, so v - 1 is the turning point and belongs to both
            // runs. For x = 0, 2, 3, 1, 0 the ascending run is 0 to 2 and the descending run 2 to
            // 4. Equal x values continue the current run.
            if (!descending && x[v].x < x[v - 1].x) {
                pair.ascLast = v - 1;
                pair.descFirst = v - 1;
                descending = true;
            } else if (descending && x[v - 1].x < x[v].x) {
                pair.descLast = v - 1;
                b.chains.push_back(pair);
                pair = {v - 1, v - 1, v - 1, v - 1};
                descending = false;
            }
        }
        if (descending) {
            pair.descLast = r.last;
        } else {
            // A ring that ends while ascending gets a descending run of just its last point.
            pair.ascLast = r.last;
            pair.descFirst = pair.descLast = r.last;
        }
        b.chains.push_back(pair);
    }
    // Built from the whole point list, markers included, so it must be rebuilt when the points
    // change.
    b.index.Build(b.points);
    return 0;
}

} // namespace facet
