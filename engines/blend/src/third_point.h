// The third-point search of the natural-neighbour network: for a directed edge A -> B between
// two points of the point store, the point C on the right of the edge whose circle through A,
// B and C holds no other point (the Delaunay triangle on that side).
//
// The answers come from one exact Delaunay triangulation of the run's point set, made once (or
// moved from the one of an earlier point set holding the same points); the frame points stay
// outside it. Of points at one position only the first is kept (the others are counted by
// Skipped() and never answered).
#pragma once
#include "natural_neighbour_run.h"
#include "neighbour_geometry.h"

#include "ovwin/large_pages.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace facet {
class Delaunay;
}

namespace blend::nn {

class NeighbourTriangulation {
public:
    // Triangulates the store positions first .. first + count - 1. False when the triangulation
    // could not be stored.
    //
    // With earlier: earlier[i] is, for position first + i, the place among the positions of
    // the triangulation held before (0 for its first) of the same point, now perhaps at a
    // slightly other place, or -1 for a point it did not hold. The triangulation held before
    // is then moved to the new places and the new points added to it, when that can be shown
    // to give the triangulation made afresh; else it is made afresh.
    bool Build(const PointStore &store, int32_t first, int32_t count,
               const std::vector<int32_t> *earlier = nullptr);
    // The apex of the triangle on the right of a -> b; -1 when a -> b is an edge without a
    // triangle on that side, -2 when it is no edge of the triangulation. Inline: the ring
    // lists walk every fan through it.
    int32_t ApexRightOf(int32_t a, int32_t b) const {
        if (edgeStart_.empty())
            return -2;
        if (const int32_t apex = Find(a, b); apex >= 0)
            return apex;
        return Find(b, a) >= 0 ? -1 : -2;
    }
    // Lets go of the whole triangulation kept for a later Build to move, once none will.
    void ForgetHeld() { delaunay_.reset(); }
    // Moves the triangulation with its points, when the positions first .. first + count - 1
    // have moved up by `by` unchanged and in their order.
    void Shift(int32_t by);
    // Whether it holds the triangulation of exactly the positions first .. first + count - 1.
    bool Covers(int32_t first, int32_t count) const {
        return !edgeStart_.empty() && first_ == first && count_ == count;
    }
    // Hints for the searches round position a that are soon to come: where its edges start,
    // then its edges, then the points they lead to. Each step reads what the one before
    // fetched, so a caller asks for them a few points apart.
    void PrefetchStart(int32_t a) const {
        if (a >= first_ && a - first_ < count_)
            __builtin_prefetch(edgeStart_.data() + (a - first_));
    }
    void PrefetchEdges(int32_t a) const {
        if (a < first_ || a - first_ >= count_)
            return;
        const size_t i = static_cast<size_t>(a - first_);
        const uint32_t from = edgeStart_[i], to = edgeStart_[i + 1];
        if (from < to) {
            __builtin_prefetch(edges_.data() + from);
            __builtin_prefetch(edges_.data() + to - 1);
        }
    }
    void PrefetchTargets(const PointStore &store, int32_t a) const {
        if (a < first_ || a - first_ >= count_)
            return;
        const size_t i = static_cast<size_t>(a - first_);
        for (uint32_t e = edgeStart_[i]; e < edgeStart_[i + 1]; ++e)
            __builtin_prefetch(store.xy.data() + 2 * static_cast<size_t>(first_ + edges_[e].to));
    }
    int32_t First() const { return first_; }
    int32_t Count() const { return count_; }
    size_t Skipped() const { return skipped_; }
    size_t Triangles() const { return triangles_; }
    // True for a position at the place of an earlier position, left out of the triangulation.
    bool Duplicate(int32_t p) const {
        return p >= first_ && p - first_ < static_cast<int32_t>(duplicate_.size()) &&
               duplicate_[static_cast<size_t>(p - first_)] != 0;
    }

private:
    // The directed edges a -> b with a triangle on their right, by a: the edges of position
    // first_ + i are edges_[edgeStart_[i]] up to edges_[edgeStart_[i + 1]], each b with the apex,
    // both less first_ (so that a shift of the points leaves them as they are).
    struct Edge {
        Edge() {} // left unset where the table is sized, each then entered once
        Edge(int32_t b, int32_t c) : to(b), apex(c) {}
        int32_t to;
        int32_t apex;
    };
    // Marks every position at the place of an earlier one, counting them in skipped_.
    void MarkDuplicates(const PointStore &store, int32_t first, int32_t count);
    // The edge tables of the triangles that forEach(visit) visits as visit(a, b, c), their
    // corners counter-clockwise as store positions less first_.
    template <class ForEach> void MakeEdges(const ForEach &forEach);
    // The apex right of a -> b, or -1 when the triangulation holds no such edge.
    int32_t Find(int32_t a, int32_t b) const {
        if (a < first_ || a - first_ >= count_)
            return -1;
        const size_t i = static_cast<size_t>(a - first_);
        const int32_t to = b - first_;
        // From the last edge entered: of an edge entered twice the later triangle holds.
        const Edge *edges = edges_.data();
        for (uint32_t e = edgeStart_[i + 1], begin = edgeStart_[i]; e > begin; --e)
            if (edges[e - 1].to == to)
                return first_ + edges[e - 1].apex;
        return -1;
    }
    std::vector<uint32_t> edgeStart_;
    std::vector<Edge, win::LargePageAllocator<Edge>> edges_;
    std::vector<uint8_t> duplicate_;             // per position from first_
    // The whole triangulation made last, kept for the next Build to move.
    std::shared_ptr<facet::Delaunay> delaunay_;
    int32_t first_ = 0, count_ = 0;
    size_t skipped_ = 0, triangles_ = 0;
};

// The lengths and the mode a search runs with: the search radius S, FlatRadius, and whether
// both new sides must be shorter than S (length-limited mode).
struct ThirdPointRules {
    double searchRadius = 0;
    double flatRadius = 0;
    bool lengthLimited = false;
};

// 1 when a third point was found and accepted (*c and *circle set: the circle of A, B, C), 0
// when none (*c and *circle left as they were). A candidate is accepted when its circle's
// radius is below FlatRadius and, in length-limited mode, |A - C| and |B - C| are both below
// the search radius.
uint32_t FindThirdPoint(const PointStore &store, const NeighbourTriangulation &triangulation,
                        const ThirdPointRules &rules, int32_t a, int32_t b, int32_t *c,
                        CircleRecord *circle);

// AcceptThirdPoint for the count steps a -> from[k] with third point to[k], into accepted[k]
// (the circles are not kept).
void AcceptThirdPoints(const PointStore &store, const ThirdPointRules &rules, int32_t a,
                       const int32_t *from, const int32_t *to, int count, bool *accepted);

// Whether FindThirdPoint accepts c as the third point of a -> b, with its circle. Inline: the
// ring lists test the steps of a fan side by side.
inline bool AcceptThirdPoint(const PointStore &store, const ThirdPointRules &rules, int32_t a,
                             int32_t b, int32_t c, CircleRecord *circle) {
    const Point2 pa{store.X(a), store.Y(a)}, pb{store.X(b), store.Y(b)}, pc{store.X(c), store.Y(c)};
    *circle = CircleThroughScratch(pa, pb, pc, rules.flatRadius);
    if (!(circle->r < rules.flatRadius))
        return false;
    if (rules.lengthLimited) {
        const double s2 = rules.searchRadius * rules.searchRadius;
        const double ac = (pc.x - pa.x) * (pc.x - pa.x) + (pc.y - pa.y) * (pc.y - pa.y);
        const double bc = (pc.x - pb.x) * (pc.x - pb.x) + (pc.y - pb.y) * (pc.y - pb.y);
        if (!(ac < s2 && bc < s2))
            return false;
    }
    return true;
}

} // namespace blend::nn
