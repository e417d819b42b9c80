#include "delaunay.h"

#include "predicates.h"

#include "ovwin/large_pages.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <new>
#include <utility>

namespace facet {

namespace {

// Far enough that a triangle of data points whose circumcircle reaches a corner is a hull
// sliver with a circumradius of about a million times the data's extent.
constexpr double kCornerDistance = 1048576.0;

// The Hilbert curve as a state machine: the state is the mirroring of the remaining lower
// bits (0 none, 1 swap x and y, 2 complement both, 3 both), and each level reads one bit of
// x and of y. A table keeps the step free of branches.
struct HilbertStep {
    uint8_t digit[16]; // by state * 4 + (x bit << 1 | y bit)
    uint8_t next[16];
};

constexpr HilbertStep MakeHilbertStep() {
    auto apply = [](int t, int a, int b, int *ra, int *rb) {
        const int sa = (t & 1) ? b : a, sb = (t & 1) ? a : b;
        *ra = (t & 2) ? 1 - sa : sa;
        *rb = (t & 2) ? 1 - sb : sb;
    };
    HilbertStep step{};
    for (int t = 0; t < 4; ++t)
        for (int q = 0; q < 4; ++q) {
            int rx = 0, ry = 0;
            apply(t, q >> 1, q & 1, &rx, &ry);
            step.digit[t * 4 + q] = static_cast<uint8_t>((3 * rx) ^ ry);
            // A lower quadrant turns the rest of the curve: by a swap, or with rx also by a
            // complement.
            const int turn = ry == 0 ? (rx == 1 ? 3 : 1) : 0;
            for (int u = 0; u < 4; ++u) {
                bool same = true;
                for (int in = 0; in < 4; ++in) {
                    int a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
                    apply(t, in >> 1, in & 1, &a, &b);
                    apply(turn, a, b, &c, &d);
                    apply(u, in >> 1, in & 1, &e, &f);
                    same = same && c == e && d == f;
                }
                if (same)
                    step.next[t * 4 + q] = static_cast<uint8_t>(u);
            }
        }
    return step;
}

constexpr HilbertStep kHilbert = MakeHilbertStep();

// Four levels of the curve at once: by state * 256 + (four bits of x << 4 | four bits of y),
// the four digits and the state after them, read off the one-level table.
struct HilbertNibbles {
    uint8_t digits[1024];
    uint8_t next[1024];
};

constexpr HilbertNibbles MakeHilbertNibbles() {
    HilbertNibbles table{};
    for (uint32_t t = 0; t < 4; ++t)
        for (uint32_t xy = 0; xy < 256; ++xy) {
            uint32_t state = t, d = 0;
            for (int level = 3; level >= 0; --level) {
                const uint32_t q =
                    state * 4 + (((xy >> (4 + level)) & 1) << 1 | ((xy >> level) & 1));
                d = (d << 2) | kHilbert.digit[q];
                state = kHilbert.next[q];
            }
            table.digits[t * 256 + xy] = static_cast<uint8_t>(d);
            table.next[t * 256 + xy] = static_cast<uint8_t>(state);
        }
    return table;
}

constexpr HilbertNibbles kHilbertNibbles = MakeHilbertNibbles();

// Index along a Hilbert curve through a grid of 2^bits x 2^bits cells: the levels above a
// multiple of four one by one, then four at a time.
uint32_t HilbertIndex(uint32_t x, uint32_t y, int bits) {
    uint32_t d = 0, state = 0;
    int level = bits;
    while (level % 4 != 0) {
        --level;
        const uint32_t q = state * 4 + (((x >> level) & 1) << 1 | ((y >> level) & 1));
        d = (d << 2) | kHilbert.digit[q];
        state = kHilbert.next[q];
    }
    while (level > 0) {
        level -= 4;
        const uint32_t q = state * 256 + (((x >> level) & 15) << 4 | ((y >> level) & 15));
        d = (d << 8) | kHilbertNibbles.digits[q];
        state = kHilbertNibbles.next[q];
    }
    return d;
}

uint64_t Mix(uint64_t v) {
    v += 0x9E3779B97F4A7C15ull;
    v = (v ^ (v >> 30)) * 0xBF58476D1CE4E5B9ull;
    v = (v ^ (v >> 27)) * 0x94D049BB133111EBull;
    return v ^ (v >> 31);
}

// Sorts values by bits 32 to 64: stable passes of 11 bits, few enough bins for the scattered
// writes to stay in the cache; a pass whose bits are the same in every value would leave the
// order as it is and is not made. Returns where the sorted values are, values or scratch.
uint64_t *SortByHighHalf(uint64_t *values, uint64_t *scratch, size_t count) {
    uint64_t all = ~uint64_t{0}, any = 0;
    for (size_t i = 0; i < count; ++i) {
        all &= values[i];
        any |= values[i];
    }
    std::vector<size_t> bins(2048);
    for (int shift = 32; shift < 64; shift += 11) {
        if ((((all ^ any) >> shift) & 0x7FF) == 0)
            continue;
        const uint64_t *from = values;
        uint64_t *to = scratch;
        std::fill(bins.begin(), bins.end(), 0);
        for (size_t i = 0; i < count; ++i)
            ++bins[(from[i] >> shift) & 0x7FF];
        size_t sum = 0;
        for (size_t &b : bins) {
            const size_t c = b;
            b = sum;
            sum += c;
        }
        for (size_t i = 0; i < count; ++i)
            to[bins[(from[i] >> shift) & 0x7FF]++] = from[i];
        std::swap(values, scratch);
    }
    return values;
}

// The box of the points (some points given).
struct Box {
    double xmin, xmax, ymin, ymax;
};
template <class Points> Box BoxOf(const Points &points) {
    Box b{points[0].x, points[0].x, points[0].y, points[0].y};
    for (size_t i = 0; i < points.size(); ++i) {
        const XY p = points[i];
        b.xmin = std::min(b.xmin, p.x);
        b.xmax = std::max(b.xmax, p.x);
        b.ymin = std::min(b.ymin, p.y);
        b.ymax = std::max(b.ymax, p.y);
    }
    return b;
}

// The three far corners around the points' box.
std::array<XY, 3> FarCorners(const Box &box) {
    const auto [xmin, xmax, ymin, ymax] = box;
    const double cx = 0.5 * (xmin + xmax), cy = 0.5 * (ymin + ymax);
    double half = 0.5 * std::max(xmax - xmin, ymax - ymin);
    if (!(half > 0))
        half = 1.0;
    const double far = kCornerDistance * half;
    return {XY{cx - far, cy - far}, XY{cx + far, cy - far}, XY{cx, cy + far}};
}

// The points of a vector, or of x, y pairs in place.
struct PointVector {
    const std::vector<XY> &points;
    size_t size() const { return points.size(); }
    XY operator[](size_t i) const { return points[i]; }
};
struct PointPairs {
    const double *xy;
    size_t n;
    size_t size() const { return n; }
    XY operator[](size_t i) const { return XY{xy[2 * i], xy[2 * i + 1]}; }
};

// InsertionOrder of the points within their box.
template <class Points> std::vector<uint32_t> OrderOf(const Points &points, const Box &box) {
    const size_t n = points.size();
    std::vector<uint32_t> order;
    if (n == 0)
        return order;
    const auto [xmin, xmax, ymin, ymax] = box;
    // About one point per Hilbert cell.
    int bits = 4;
    while (bits < 13 && (size_t{1} << (2 * bits)) < n)
        ++bits;
    const double cells = static_cast<double>((1u << bits) - 1);
    const double side = std::max(xmax - xmin, ymax - ymin);
    const double toGrid = side > 0 ? cells / side : 0.0;
    // A subnormal side overflows cells / side, and a box wider than the doubles reach has an
    // infinite side; such boxes take their cells from halved coordinates, which stay finite
    // and keep the ratio within 0 .. 1.
    const bool halved = !std::isfinite(toGrid) || !std::isfinite(side);
    const double halfSide = std::max(xmax * 0.5 - xmin * 0.5, ymax * 0.5 - ymin * 0.5);
    const auto cellOf = [&](double v, double lo) {
        const double t = !halved         ? (v - lo) * toGrid
                         : halfSide > 0 ? (v * 0.5 - lo * 0.5) / halfSide * cells
                                        : 0.0;
        return static_cast<uint32_t>(t > 0 ? std::min(t, cells) : 0.0);
    };
    // Rounds: the last holds half of the points, the one before a quarter, and so on down to
    // a first round of about 128; each point's round is drawn from a hash of its index, so
    // that runs repeat.
    int rounds = 1;
    while (rounds < 24 && (size_t{128} << rounds) < n)
        ++rounds;
    std::unique_ptr<uint64_t[]> keys = win::LargeArray<uint64_t>(n);
    std::unique_ptr<uint64_t[]> sorted = win::LargeArray<uint64_t>(n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t gx = cellOf(points[i].x, xmin);
        const uint32_t gy = cellOf(points[i].y, ymin);
        const int zeros = __builtin_ctzll(Mix(i) | (uint64_t{1} << 40));
        const uint32_t round = static_cast<uint32_t>(rounds - 1 - std::min(zeros, rounds - 1));
        const uint32_t key = (round << (2 * bits)) | HilbertIndex(gx, gy, bits);
        keys[i] = (static_cast<uint64_t>(key) << 32) | i;
    }
    const uint64_t *inOrder = SortByHighHalf(keys.get(), sorted.get(), n);
    win::ReserveLarge(&order, n);
    for (size_t i = 0; i < n; ++i)
        order.push_back(static_cast<uint32_t>(inOrder[i] & 0xFFFFFFFFu));
    return order;
}

} // namespace

std::vector<uint32_t> InsertionOrder(const std::vector<XY> &points) {
    if (points.empty())
        return {};
    return OrderOf(PointVector{points}, BoxOf(PointVector{points}));
}

int Delaunay::OrientOf(uint32_t a, uint32_t b, uint32_t c) const {
    return Orient(pts_[a].x, pts_[a].y, pts_[b].x, pts_[b].y, pts_[c].x, pts_[c].y);
}

int32_t Delaunay::NewFace() {
    faces_.push_back(Face{});
    return static_cast<int32_t>(faces_.size() - 1);
}

template <class Points>
bool Delaunay::MakeFaces(const Points &points, const Progress &progress, size_t step,
                         bool stopOnCoincident) {
    const size_t n = points.size();
    faces_.clear();
    result_.clear();
    skipped_ = 0;
    movable_ = false;
    firstCorner_ = static_cast<uint32_t>(n);
    if (n < 3)
        return true;
    if (n > kMaxPoints)
        throw std::bad_alloc();

    // The points are held in insertion order, so that the faces and points that one
    // insertion touches lie close together in memory.
    const Box box = BoxOf(points);
    order_ = OrderOf(points, box);
    const std::vector<uint32_t> &order = order_;
    pts_.clear();
    win::ReserveLarge(&pts_, n + 3 + n / 16 + 32);
    for (size_t k = 0; k < n; ++k)
        pts_.push_back(points[order[k]]);
    for (const XY &corner : FarCorners(box))
        pts_.push_back(corner);

    // With room for the faces of a few more points (as for the points), should Move add them.
    win::ReserveLarge(&faces_, 2 * n + n / 8 + 64);
    const uint32_t c0 = firstCorner_;
    faces_.push_back(Face{{c0, c0 + 1, c0 + 2}, {-1, -1, -1}});
    hint_ = 0;

    for (size_t k = 0; k < n; ++k) {
        Insert(static_cast<uint32_t>(k));
        if (skipped_ != 0 && stopOnCoincident)
            return false;
        if (step && (k + 1) % step == 0 && !progress(k + 1))
            return false;
    }
    if (step && n % step != 0 && !progress(n))
        return false;
    movable_ = true;
    return true;
}

bool Delaunay::Triangulate(const double *xy, size_t n) {
    return n >= 3 && MakeFaces(PointPairs{xy, n}, nullptr, 0, true);
}

bool Delaunay::Build(const std::vector<XY> &points, const Progress &progress, size_t step,
                     const Keep &keep) {
    if (!MakeFaces(PointVector{points}, progress, step, false))
        return false;
    const size_t n = points.size();
    if (n < 3)
        return true;
    const std::vector<uint32_t> &order = order_;
    const uint32_t c0 = firstCorner_;
    win::ReserveLarge(&result_, faces_.size());
    auto add = [&](const Face &f) {
        result_.push_back(Triangle{{order[f.v[0]], order[f.v[1]], order[f.v[2]]}});
    };
    if (!keep) {
        for (const Face &f : faces_)
            if (f.v[0] < c0 && f.v[1] < c0 && f.v[2] < c0)
                add(f);
        return true;
    }
    // The faces are judged in runs. The corners a face names, and their numbers, lie anywhere
    // in memory: they are fetched a few faces ahead, so that judging does not wait on each of
    // them in turn.
    constexpr size_t kRun = 64, kAhead = 8;
    FaceCorners corners[kRun];
    uint32_t faceOf[kRun];
    uint8_t kept[kRun];
    size_t waiting = 0;
    auto judge = [&] {
        keep(corners, waiting, kept);
        for (size_t k = 0; k < waiting; ++k)
            if (kept[k])
                add(faces_[faceOf[k]]);
        waiting = 0;
    };
    const size_t faceCount = faces_.size();
    for (size_t i = 0; i < faceCount; ++i) {
        if (i + kAhead < faceCount)
            for (uint32_t v : faces_[i + kAhead].v) {
                __builtin_prefetch(&pts_[v]);
                __builtin_prefetch(&order[std::min<size_t>(v, n - 1)]);
            }
        const Face &f = faces_[i];
        if (!(f.v[0] < c0 && f.v[1] < c0 && f.v[2] < c0))
            continue;
        corners[waiting] = {&pts_[f.v[0]], &pts_[f.v[1]], &pts_[f.v[2]]};
        faceOf[waiting] = static_cast<uint32_t>(i);
        if (++waiting == kRun)
            judge();
    }
    if (waiting)
        judge();
    return true;
}

bool Delaunay::Move(const std::vector<XY> &points, const std::vector<int32_t> &from) {
    result_.clear();
    const size_t n = firstCorner_, m = points.size();
    // Every held point must be among the new ones: a smaller set would have the names below
    // index past the end of the new points' table.
    const bool held =
        movable_ && skipped_ == 0 && from.size() == m && m >= n && m <= kMaxPoints;
    movable_ = false;
    if (!held)
        return false;

    // Each held point's index in points, the moved ones first, and the new points to add.
    constexpr uint32_t kNone = ~uint32_t{0};
    std::vector<uint32_t> heldAt(n);
    for (uint32_t k = 0; k < n; ++k)
        heldAt[order_[k]] = k;
    std::vector<uint32_t> index(m + 3, kNone);
    std::vector<uint32_t> added;
    size_t moved = 0;
    for (size_t j = 0; j < m; ++j) {
        const int32_t f = from[j];
        if (f < 0) {
            added.push_back(static_cast<uint32_t>(j));
            continue;
        }
        if (static_cast<size_t>(f) >= n)
            return false;
        const uint32_t k = heldAt[static_cast<size_t>(f)];
        if (index[k] != kNone)
            return false;
        index[k] = static_cast<uint32_t>(j);
        pts_[k] = points[j];
        ++moved;
    }
    if (moved != n)
        return false;
    const std::array<XY, 3> corners = FarCorners(BoxOf(PointVector{points}));
    for (size_t i = 0; i < 3; ++i)
        pts_[n + i] = corners[i];
    win::ReserveLarge(&pts_, m + 3);
    win::ReserveLarge(&faces_, faces_.size() + 2 * added.size());
    // The new points go in along a Hilbert curve over their own box, so that each walk
    // starts near its point.
    std::vector<XY> addedPoints;
    addedPoints.reserve(added.size());
    for (const uint32_t j : added)
        addedPoints.push_back(points[j]);
    for (const uint32_t a : InsertionOrder(addedPoints)) {
        const uint32_t j = added[a];
        index[pts_.size()] = j;
        pts_.push_back(points[j]);
        Insert(static_cast<uint32_t>(pts_.size() - 1));
        if (skipped_ != 0)
            return false;
    }

    // Every face strictly counter-clockwise, and across every inner edge the far vertex
    // strictly outside the face's circle; each edge seen from the earlier of its two faces.
    static constexpr int kNext[3] = {1, 2, 0}, kPrev[3] = {2, 0, 1};
    constexpr size_t kAhead = 8;
    for (size_t t = 0; t < faces_.size(); ++t) {
        if (t + kAhead < faces_.size()) {
            const Face &ahead = faces_[t + kAhead];
            for (int i = 0; i < 3; ++i) {
                __builtin_prefetch(&pts_[ahead.v[i]]);
                if (ahead.n[i] >= 0)
                    __builtin_prefetch(&faces_[static_cast<size_t>(ahead.n[i] >> 2)]);
            }
        }
        const Face &f = faces_[t];
        if (OrientOf(f.v[0], f.v[1], f.v[2]) <= 0)
            return false;
        for (int i = 0; i < 3; ++i) {
            const int32_t link = f.n[i];
            if (link < 0 || static_cast<size_t>(link >> 2) < t)
                continue;
            const XY &P = pts_[f.v[i]], &Q = pts_[f.v[kNext[i]]], &R = pts_[f.v[kPrev[i]]];
            const XY &D = pts_[faces_[static_cast<size_t>(link >> 2)].v[link & 3]];
            if (InCircle(P.x, P.y, Q.x, Q.y, R.x, R.y, D.x, D.y) >= 0)
                return false;
        }
    }

    win::ReserveLarge(&result_, faces_.size());
    const uint32_t c0 = static_cast<uint32_t>(n);
    const auto corner = [c0](uint32_t v) { return v - c0 < 3; };
    for (const Face &f : faces_)
        if (!corner(f.v[0]) && !corner(f.v[1]) && !corner(f.v[2]))
            result_.push_back(Triangle{{index[f.v[0]], index[f.v[1]], index[f.v[2]]}});
    return true;
}

int32_t Delaunay::Locate(uint32_t p, int *onEdge, bool *onVertex) {
    static constexpr int kNext[3] = {1, 2, 0}, kPrev[3] = {2, 0, 1};
    const Face *faces = faces_.data();
    const XY *pts = pts_.data();
    const double px = pts[p].x, py = pts[p].y;
    uint32_t random = random_;
    // A walk that looks at the edges from a random start cannot cycle.
    const auto draw = [&random] {
        random ^= random << 13;
        random ^= random >> 17;
        random ^= random << 5;
        return static_cast<int>(random % 3);
    };
    // The sign of Orient(a, b, p), from the corners less p.
    const auto side = [&](uint32_t a, double ax, double ay, uint32_t b, double bx, double by) {
        return OrientOfDifferences(ax, ay, bx, by, pts[a].x, pts[a].y, pts[b].x, pts[b].y, px,
                                   py);
    };
    // Inside or on the boundary of the face: an edge of sign 0 holds p, two hold a vertex.
    const auto inside = [&](const int *sides) {
        int zeros = 0;
        *onEdge = -1;
        for (int e = 0; e < 3; ++e)
            if (sides[e] == 0) {
                ++zeros;
                *onEdge = e;
            }
        *onVertex = zeros >= 2;
    };
    const size_t steps = 4 * faces_.size() + 16;
    int32_t found = -1;
    int sides[3];

    // The first face: every edge from the random start, the first with p strictly outside
    // leading on.
    int32_t t = hint_;
    int32_t next = -2;
    uint32_t a = 0, b = 0; // the edge crossed, as the face across it has it: v[j + 1], v[j + 2]
    {
        const int start = draw();
        const Face &f = faces[t];
        for (int k = 0, e = start; k < 3; ++k, e = kNext[e]) {
            const uint32_t u = f.v[kNext[e]], w = f.v[kPrev[e]];
            sides[e] = side(u, pts[u].x - px, pts[u].y - py, w, pts[w].x - px, pts[w].y - py);
            if (sides[e] < 0) {
                next = f.n[e];
                a = w;
                b = u;
                break;
            }
        }
    }
    if (next == -2) {
        inside(sides);
        found = t;
    } else if (next >= 0) {
        // Every later face was entered by an edge with p strictly on its inner side: only
        // the other two are looked at, in the order the random start gives them, and the
        // crossed edge's corners carry over.
        double ax = pts[a].x - px, ay = pts[a].y - py;
        double bx = pts[b].x - px, by = pts[b].y - py;
        for (size_t guard = 1; guard < steps; ++guard) {
            t = next >> 2;
            const int j = next & 3;
            const int start = draw();
            const Face &f = faces[t];
            const uint32_t o = f.v[j];
            const double ox = pts[o].x - px, oy = pts[o].y - py;
            // Edge kNext[j] runs from b to o, edge kPrev[j] from o to a.
            const int e1 = kNext[j], e2 = kPrev[j];
            int s1 = 1, s2 = 1;
            bool first = true;
            if (start != e2) {
                s1 = side(b, bx, by, o, ox, oy);
                if (s1 >= 0)
                    s2 = side(o, ox, oy, a, ax, ay);
            } else {
                s2 = side(o, ox, oy, a, ax, ay);
                first = s2 >= 0;
                if (first)
                    s1 = side(b, bx, by, o, ox, oy);
            }
            if (s1 < 0 && first) {
                next = f.n[e1];
                a = o;
                ax = ox;
                ay = oy;
            } else if (s2 < 0) {
                next = f.n[e2];
                b = o;
                bx = ox;
                by = oy;
            } else {
                sides[j] = 1;
                sides[e1] = s1;
                sides[e2] = s2;
                inside(sides);
                found = t;
                break;
            }
            if (next < 0)
                break;
        }
    }
    random_ = random;
    return found; // -1 off the triangulation, which cannot happen with exact signs
}

void Delaunay::Insert(uint32_t p) {
    int edge = -1;
    bool onVertex = false;
    const int32_t t = Locate(p, &edge, &onVertex);
    if (t < 0 || onVertex) {
        ++skipped_;
        return;
    }
    if (edge < 0)
        SplitFace(t, p);
    else
        SplitEdge(t, edge, p);
}

void Delaunay::SplitFace(int32_t t, uint32_t p) {
    const Face f = faces_[t];
    const uint32_t a = f.v[0], b = f.v[1], c = f.v[2];
    const auto t1 = static_cast<int32_t>(faces_.size()), t2 = t1 + 1;
    // t keeps the edge a-b at the same place, so the face across it still links right.
    faces_[t] = Face{{a, b, p}, {t1 << 2 | 1, t2 << 2 | 0, f.n[2]}};
    faces_.push_back(Face{{b, c, p}, {t2 << 2 | 1, t << 2 | 0, f.n[0]}});
    faces_.push_back(Face{{c, a, p}, {t << 2 | 1, t1 << 2 | 0, f.n[1]}});
    LinkBack(f.n[0], t1, 2);
    LinkBack(f.n[1], t2, 2);
    hint_ = t;
    const uint32_t edges[3] = {Edge(t2, 2), Edge(t1, 2), Edge(t, 2)};
    Legalise(edges, 3);
}

void Delaunay::SplitEdge(int32_t t, int e, uint32_t p) {
    const Face f = faces_[t];
    const int32_t link = f.n[e];
    if (link < 0) {
        ++skipped_;
        return;
    }
    const int32_t u = link >> 2;
    const int j = link & 3;
    const Face g = faces_[u];
    const uint32_t a = f.v[e], b = f.v[(e + 1) % 3], c = f.v[(e + 2) % 3];
    const uint32_t d = g.v[j];
    const int32_t fnb = f.n[(e + 1) % 3], fnc = f.n[(e + 2) % 3];
    const int32_t gnc = g.n[(j + 1) % 3], gnb = g.n[(j + 2) % 3];
    const int32_t t2 = NewFace();
    const int32_t u2 = NewFace();
    faces_[t] = Face{{a, b, p}, {u2 << 2 | 0, t2 << 2 | 2, fnc}};
    faces_[t2] = Face{{a, p, c}, {u << 2 | 0, fnb, t << 2 | 1}};
    faces_[u] = Face{{d, c, p}, {t2 << 2 | 0, u2 << 2 | 2, gnb}};
    faces_[u2] = Face{{d, p, b}, {t << 2 | 0, gnc, u << 2 | 1}};
    LinkBack(fnb, t2, 1);
    LinkBack(gnc, u2, 1);
    LinkBack(fnc, t, 2);
    LinkBack(gnb, u, 2);
    hint_ = t;
    const uint32_t edges[4] = {Edge(u2, 1), Edge(u, 2), Edge(t2, 1), Edge(t, 2)};
    Legalise(edges, 4);
}

void Delaunay::Legalise(const uint32_t *first, size_t count) {
    static constexpr int kNext[3] = {1, 2, 0}, kPrev[3] = {2, 0, 1};
    // The edges still to check, each as face * 4 + edge, held in a local pointer so that the
    // loop keeps it in a register across the writes to the faces.
    if (stack_.size() < 64)
        stack_.resize(64);
    uint32_t *edges = stack_.data();
    size_t top = 0;
    while (top < count) {
        edges[top] = first[top];
        ++top;
    }
    while (top > 0) {
        const uint32_t edge = edges[--top];
        const auto t = static_cast<int32_t>(edge >> 2);
        const int i = static_cast<int>(edge & 3);
        Face &f = faces_[t];
        const int32_t link = f.n[i];
        if (link < 0)
            continue;
        const int32_t u = link >> 2;
        const int j = link & 3;
        Face &g = faces_[u];
        const uint32_t p = f.v[i], q = f.v[kNext[i]], r = f.v[kPrev[i]];
        const uint32_t d = g.v[j];
        // Only a point strictly inside flips the edge: cocircular points keep it.
        const XY &P = pts_[p], &Q = pts_[q], &R = pts_[r], &Dp = pts_[d];
        if (!StrictlyInCircle(P.x, P.y, Q.x, Q.y, R.x, R.y, Dp.x, Dp.y))
            continue;
        const int32_t A = g.n[kNext[j]], C = g.n[kPrev[j]];
        const int32_t B = f.n[kPrev[i]], D = f.n[kNext[i]];
        f = Face{{p, q, d}, {A, u << 2 | 2, B}};
        g = Face{{p, d, r}, {C, D, t << 2 | 1}};
        LinkBack(A, t, 0);
        LinkBack(B, t, 2);
        LinkBack(C, u, 0);
        LinkBack(D, u, 1);
        if (top + 2 > stack_.size()) {
            stack_.resize(2 * stack_.size());
            edges = stack_.data();
        }
        edges[top++] = static_cast<uint32_t>(t) << 2;
        edges[top++] = static_cast<uint32_t>(u) << 2;
    }
}

} // namespace facet
