#include "band_nesting.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

namespace isoline {

PairTolerance PairTolerance::Of(double lower, double upper, double zmin, double zmax, double cs) {
    PairTolerance t;
    t.d = 1.2 * (upper - lower) / ((zmax - zmin) * 100 / cs);
    t.eps = t.d * 1e-5;
    return t;
}

double KeepRingPoints(const std::vector<Point> &p, std::vector<Point> *kept) {
    kept->clear();
    for (const Point &q : p)
        if (kept->empty() || !(kept->back() == q))
            kept->push_back(q);
    double s = 0;
    for (size_t i = 0; i + 1 < kept->size(); ++i)
        s += ((*kept)[i + 1].x - (*kept)[i].x) * ((*kept)[i + 1].y + (*kept)[i].y);
    return s;
}

ApiErrorCode ClassifyNesting(RingSet *rings, bool upper, double eps, double height) {
    const std::vector<int32_t> &order = rings->Order();
    for (size_t p = 0; p < order.size(); ++p) {
        const int32_t r = order[p];
        if (rings->Ring(r).upper != upper || rings->Ring(r).classified)
            continue;
        bool even = true;
        for (size_t q = p; q-- > 0;) {
            const int32_t s = order[q];
            if (rings->Ring(s).upper != upper)
                continue;
            ApiErrorCode code = 0;
            if (rings->Contains(s, r, eps, height, &code)) {
                even = !rings->Ring(s).even;
                break;
            }
            if (code)
                return code;
        }
        rings->Ring(r).even = even;
        rings->Ring(r).classified = true;
    }
    return 0;
}

namespace {

int64_t Wrap(int64_t i, int64_t n) {
    const int64_t m = i % n;
    return m < 0 ? m + n : m;
}

// A grid cell number of a coordinate, defined for every double.
int64_t CellOf(double v, double size) {
    const double q = std::floor(v / size);
    if (!(q == q))
        return 0;
    return static_cast<int64_t>(std::clamp(q, -4.0e18, 4.0e18));
}

// Outer ring A and inner ring B of a band while a cut looks for the stretches they share.
// Positions are counted on from each ring's first point without wrapping, so that "after"
// and "before" keep their sense while a search goes round.
class RingPair {
public:
    RingPair(const RingSet &rings, int32_t a, int32_t b, const PairTolerance &tol, double cs)
        : rings_(rings), a_(rings.Ring(a)), b_(rings.Ring(b)), lengthA_(a_.count - 1),
          lengthB_(b_.count - 1), d_(tol.d), eps_(tol.eps) {
        // B's points by cells of at least the touching distance: a touching point of B lies
        // in the cell of A's point or a neighbour.
        bucket_ = std::max(std::fabs(d_), cs);
        if (!(bucket_ > 0) || !std::isfinite(bucket_))
            bucket_ = 1;
        for (int64_t i = 0; i < lengthB_; ++i)
            cells_[Key(CellOf(B(i).x, bucket_), CellOf(B(i).y, bucket_))].push_back(i);
    }

    int64_t LengthA() const { return lengthA_; }
    int64_t LengthB() const { return lengthB_; }
    const Point &A(int64_t i) const { return rings_.PointOf(a_, Wrap(i, lengthA_)); }
    const Point &B(int64_t i) const { return rings_.PointOf(b_, Wrap(i, lengthB_)); }

    // On one grid line within d.
    bool Touch(int64_t ia, int64_t ib) const {
        const double dx = std::fabs(A(ia).x - B(ib).x), dy = std::fabs(A(ia).y - B(ib).y);
        return (dx < eps_ && dy < d_) || (dx < d_ && dy < eps_);
    }
    bool Near(int64_t ia, int64_t ib) const {
        return std::fabs(A(ia).x - B(ib).x) <= 2 * d_ && std::fabs(A(ia).y - B(ib).y) <= 2 * d_;
    }

    // The first point of A from a0 on that touches a point of B, with the first such point of
    // B from b0 on. This is the pair a sweep of both rings from (a0, b0) meets first.
    bool FindTouch(int64_t a0, int64_t b0, int64_t *ia, int64_t *ib) const {
        for (int64_t sa = 0; sa < lengthA_; ++sa) {
            const Point &p = A(a0 + sa);
            const int64_t cx = CellOf(p.x, bucket_), cy = CellOf(p.y, bucket_);
            int64_t best = -1;
            for (int64_t dx = -1; dx <= 1; ++dx)
                for (int64_t dy = -1; dy <= 1; ++dy) {
                    auto found = cells_.find(Key(cx + dx, cy + dy));
                    if (found == cells_.end())
                        continue;
                    for (int64_t j : found->second) {
                        const int64_t offset = Wrap(j - b0, lengthB_);
                        if ((best < 0 || offset < best) && Touch(a0 + sa, b0 + offset))
                            best = offset;
                    }
                }
            if (best >= 0) {
                *ia = a0 + sa;
                *ib = b0 + best;
                return true;
            }
        }
        return false;
    }

    // Back from a touching pair while the pair before still touches, at most B's length, and
    // not before the floors: the start of the shared stretch.
    void StepBack(int64_t *ia, int64_t *ib, int64_t floorA, int64_t floorB) const {
        for (int64_t k = 0;
             k < lengthB_ && *ia - 1 >= floorA && *ib - 1 >= floorB && Touch(*ia - 1, *ib - 1);
             ++k) {
            --*ia;
            --*ib;
        }
    }

    // On from a stretch start while both rings stay within 2d: the stretch's last pair. False
    // when that goes twice round A: the rings run together all the way.
    bool StretchEnd(int64_t ia, int64_t ib, int64_t *ea, int64_t *eb) const {
        int64_t k = 0;
        while (k < 2 * lengthA_ && Near(ia + k + 1, ib + k + 1))
            ++k;
        *ea = ia + k;
        *eb = ib + k;
        return k < 2 * lengthA_;
    }

private:
    struct KeyHash {
        size_t operator()(uint64_t k) const {
            return static_cast<size_t>(k * 0x9E3779B97F4A7C15ull);
        }
    };
    static uint64_t Key(int64_t x, int64_t y) {
        return (static_cast<uint64_t>(x) << 32) ^ static_cast<uint64_t>(y & 0xFFFFFFFF);
    }

    const RingSet &rings_;
    const ContourRing &a_, &b_;
    const int64_t lengthA_, lengthB_;
    const double d_, eps_;
    double bucket_;
    std::unordered_map<uint64_t, std::vector<int64_t>, KeyHash> cells_;
};

enum class CutOutcome { kApart, kTogether, kCut };

// The pieces of the band between A and B, each from A's points between two stretches and
// B's points back along the same gap.
ApiErrorCode CutBand(RingSet *rings, int32_t a, int32_t b, const PairTolerance &tol, double cs,
                     bool firstPass, CutOutcome *outcome) {
    *outcome = CutOutcome::kApart;
    std::vector<std::vector<Point>> pieces;
    {
        if (rings->Ring(a).count < 2 || rings->Ring(b).count < 2)
            return 0;
        RingPair pair(*rings, a, b, tol, cs);
        int64_t sa, sb;
        if (!pair.FindTouch(0, 0, &sa, &sb))
            return 0;
        pair.StepBack(&sa, &sb, INT64_MIN / 4, INT64_MIN / 4);
        int64_t ea, eb;
        if (!pair.StretchEnd(sa, sb, &ea, &eb)) {
            *outcome = CutOutcome::kTogether;
            return 0;
        }
        int64_t firstNext = 0;
        bool haveFirst = false;
        const int64_t startA = sa;
        for (;;) {
            if (!pair.StretchEnd(sa, sb, &ea, &eb))
                break;
            int64_t na, nb;
            if (!pair.FindTouch(ea + 1, eb + 1, &na, &nb))
                break;
            pair.StepBack(&na, &nb, ea + 1, eb + 1);
            if (haveFirst && Wrap(na, pair.LengthA()) == firstNext)
                break;
            if (!haveFirst) {
                firstNext = Wrap(na, pair.LengthA());
                haveFirst = true;
            }
            std::vector<Point> piece;
            for (int64_t i = ea; i <= na; ++i)
                piece.push_back(pair.A(i));
            for (int64_t j = nb; j >= eb; --j)
                piece.push_back(pair.B(j));
            piece.push_back(pair.A(ea));
            pieces.push_back(std::move(piece));
            sa = na;
            sb = nb;
            // Each piece takes A further on; twice round is more than any cut needs.
            if (sa - startA > 2 * pair.LengthA())
                break;
        }
    }
    size_t made = 0;
    std::vector<Point> kept;
    for (const std::vector<Point> &piece : pieces) {
        const double S = KeepRingPoints(piece, &kept);
        // A piece that encloses nothing is no ring.
        if (kept.size() <= 3 || !(std::fabs(S) > 0))
            continue;
        int32_t index;
        if (ApiErrorCode code = rings->AddRing(kept, S, !firstPass, true, &index))
            return code;
        ContourRing &ring = rings->Ring(index);
        ring.classified = true;
        ring.even = firstPass;
        ++made;
        rings->Sort();
    }
    if (made) {
        rings->Ring(a).used = true;
        rings->Ring(b).cutDone = true;
        *outcome = CutOutcome::kCut;
    }
    return 0;
}

} // namespace

ApiErrorCode SplitTouchingRings(RingSet *rings, const PairTolerance &tol, double cs,
                                double height) {
    for (const bool firstPass : {true, false}) {
        auto outerKind = [&](const ContourRing &r) {
            return !r.used && (firstPass ? r.LowerEven() : r.UpperOdd());
        };
        auto innerKind = [&](const ContourRing &r) {
            return !r.cutDone && (firstPass ? r.UpperEven() : r.LowerOdd());
        };
    restart:
        for (size_t pa = rings->Order().size(); pa-- > 0;) {
            const int32_t a = rings->Order()[pa];
            if (!outerKind(rings->Ring(a)))
                continue;
            for (size_t pb = rings->Order().size(); pb-- > 0;) {
                const int32_t b = rings->Order()[pb];
                if (b == a || !innerKind(rings->Ring(b)))
                    continue;
                ApiErrorCode code = 0;
                if (!rings->Contains(a, b, tol.eps, height, &code)) {
                    if (code)
                        return code;
                    continue;
                }
                CutOutcome outcome;
                if ((code = CutBand(rings, a, b, tol, cs, firstPass, &outcome)) != 0)
                    return code;
                if (outcome == CutOutcome::kCut)
                    goto restart;
                if (outcome == CutOutcome::kTogether) {
                    rings->Ring(a).used = true;
                    if (!firstPass)
                        rings->Ring(b).used = true;
                    break;
                }
            }
        }
    }
    return 0;
}

ApiErrorCode AssembleBands(RingSet *rings, double eps, double height, const BandSink &band) {
    const std::vector<int32_t> &order = rings->Order();
    std::vector<int32_t> holes;
    ApiErrorCode code = 0;
    auto contains = [&](int32_t s, int32_t r) { return rings->Contains(s, r, eps, height, &code); };
    for (size_t po = order.size(); po-- > 0;) {
        const int32_t o = order[po];
        {
            const ContourRing &outer = rings->Ring(o);
            if (outer.used || !(outer.LowerEven() || outer.UpperOdd()))
                continue;
        }
        rings->Ring(o).used = true;
        holes.clear();
        for (size_t ph = order.size(); ph-- > po + 1;) {
            const int32_t h = order[ph];
            const ContourRing &hole = rings->Ring(h);
            if (hole.used || !(hole.UpperEven() || hole.LowerOdd()))
                continue;
            bool take = contains(o, h);
            if (code)
                return code;
            if (take && hole.LowerOdd()) {
                // A pit below the lower level inside a hill above the upper one belongs to
                // the band round that pit, not to this one.
                for (size_t pu = po + 1; pu < ph && take; ++pu) {
                    const int32_t u = order[pu];
                    const ContourRing &up = rings->Ring(u);
                    if (up.UpperEven() && up.area > hole.area && up.area < rings->Ring(o).area &&
                        contains(u, h))
                        take = false;
                    if (code)
                        return code;
                }
            }
            if (take) {
                rings->Ring(h).used = true;
                holes.push_back(h);
            }
        }
        if ((code = band(o, holes)) != 0)
            return code;
    }
    return 0;
}

} // namespace isoline
