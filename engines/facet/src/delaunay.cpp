#include "delaunay.h"

#include "predicates.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>

namespace facet {

namespace {

// Far enough that a triangle of data points whose circumcircle reaches a corner is a hull
// sliver with a circumradius of about a million times the data's extent.
constexpr double kCornerDistance = 1048576.0;

// Index along a Hilbert curve through a 65536 x 65536 grid.
uint32_t HilbertIndex(uint32_t x, uint32_t y) {
    uint32_t d = 0;
    for (uint32_t s = 1u << 15; s > 0; s >>= 1) {
        const uint32_t rx = (x & s) ? 1 : 0;
        const uint32_t ry = (y & s) ? 1 : 0;
        d += s * s * ((3 * rx) ^ ry);
        if (ry == 0) {
            if (rx == 1) {
                x = 0xFFFFu - x;
                y = 0xFFFFu - y;
            }
            std::swap(x, y);
        }
    }
    return d;
}

// Sorts keys (Hilbert index in the high half, point index in the low half) by their high
// half; long runs by radix, short ones by comparison.
void SortByKey(uint64_t *keys, size_t count, std::vector<uint64_t> *scratch) {
    if (count < 4096) {
        std::sort(keys, keys + count);
        return;
    }
    scratch->resize(count);
    uint64_t *from = keys;
    uint64_t *to = scratch->data();
    std::vector<size_t> bins(65536);
    for (int shift = 32; shift < 64; shift += 16) {
        std::fill(bins.begin(), bins.end(), 0);
        for (size_t i = 0; i < count; ++i)
            ++bins[(from[i] >> shift) & 0xFFFF];
        size_t sum = 0;
        for (size_t &b : bins) {
            const size_t c = b;
            b = sum;
            sum += c;
        }
        for (size_t i = 0; i < count; ++i)
            to[bins[(from[i] >> shift) & 0xFFFF]++] = from[i];
        std::swap(from, to);
    }
    // Two passes leave the result back in keys.
}

} // namespace

std::vector<uint32_t> InsertionOrder(const std::vector<XY> &points) {
    const size_t n = points.size();
    std::vector<uint32_t> order(n);
    if (n == 0)
        return order;
    double xmin = points[0].x, xmax = xmin, ymin = points[0].y, ymax = ymin;
    for (const XY &p : points) {
        xmin = std::min(xmin, p.x);
        xmax = std::max(xmax, p.x);
        ymin = std::min(ymin, p.y);
        ymax = std::max(ymax, p.y);
    }
    const double side = std::max(xmax - xmin, ymax - ymin);
    const double toGrid = side > 0 ? 65535.0 / side : 0.0;
    std::vector<uint64_t> keys(n);
    for (uint32_t i = 0; i < n; ++i) {
        const auto gx =
            static_cast<uint32_t>(std::clamp((points[i].x - xmin) * toGrid, 0.0, 65535.0));
        const auto gy =
            static_cast<uint32_t>(std::clamp((points[i].y - ymin) * toGrid, 0.0, 65535.0));
        keys[i] = (static_cast<uint64_t>(HilbertIndex(gx, gy)) << 32) | i;
    }
    std::mt19937 random(20240611u);
    for (size_t i = n - 1; i > 0; --i) {
        std::uniform_int_distribution<size_t> pick(0, i);
        std::swap(keys[i], keys[pick(random)]);
    }
    // Rounds: the last holds half of the points, the one before a quarter, and so on.
    std::vector<size_t> ends;
    for (size_t e = n; e > 0; e /= 2) {
        ends.push_back(e);
        if (e < 128)
            break;
    }
    ends.push_back(0);
    std::reverse(ends.begin(), ends.end());
    std::vector<uint64_t> scratch;
    for (size_t r = 0; r + 1 < ends.size(); ++r)
        SortByKey(keys.data() + ends[r], ends[r + 1] - ends[r], &scratch);
    for (size_t i = 0; i < n; ++i)
        order[i] = static_cast<uint32_t>(keys[i] & 0xFFFFFFFFu);
    return order;
}

int Delaunay::OrientOf(uint32_t a, uint32_t b, uint32_t c) const {
    return Orient(pts_[a].x, pts_[a].y, pts_[b].x, pts_[b].y, pts_[c].x, pts_[c].y);
}

int32_t Delaunay::NewFace() {
    faces_.push_back(Face{});
    return static_cast<int32_t>(faces_.size() - 1);
}

void Delaunay::Relink(int32_t face, int32_t from, int32_t to) {
    if (face < 0)
        return;
    for (int32_t &n : faces_[face].n)
        if (n == from) {
            n = to;
            return;
        }
}

bool Delaunay::Build(const std::vector<XY> &points, const Progress &progress, size_t step) {
    const size_t n = points.size();
    pts_ = points;
    faces_.clear();
    result_.clear();
    skipped_ = 0;
    firstCorner_ = static_cast<uint32_t>(n);
    if (n < 3)
        return true;

    double xmin = points[0].x, xmax = xmin, ymin = points[0].y, ymax = ymin;
    for (const XY &p : points) {
        xmin = std::min(xmin, p.x);
        xmax = std::max(xmax, p.x);
        ymin = std::min(ymin, p.y);
        ymax = std::max(ymax, p.y);
    }
    const double cx = 0.5 * (xmin + xmax), cy = 0.5 * (ymin + ymax);
    double half = 0.5 * std::max(xmax - xmin, ymax - ymin);
    if (!(half > 0))
        half = 1.0;
    const double far = kCornerDistance * half;
    pts_.push_back({cx - far, cy - far});
    pts_.push_back({cx + far, cy - far});
    pts_.push_back({cx, cy + far});

    faces_.reserve(2 * n + 8);
    const uint32_t c0 = firstCorner_;
    faces_.push_back(Face{{c0, c0 + 1, c0 + 2}, {-1, -1, -1}});
    hint_ = 0;

    const std::vector<uint32_t> order = InsertionOrder(points);
    for (size_t k = 0; k < n; ++k) {
        Insert(order[k]);
        if (step && (k + 1) % step == 0 && !progress(k + 1))
            return false;
    }
    if (step && n % step != 0 && !progress(n))
        return false;

    result_.reserve(faces_.size());
    for (const Face &f : faces_)
        if (f.v[0] < c0 && f.v[1] < c0 && f.v[2] < c0)
            result_.push_back(Triangle{{f.v[0], f.v[1], f.v[2]}});
    return true;
}

int32_t Delaunay::Locate(uint32_t p, int *onEdge, bool *onVertex) {
    int32_t t = hint_;
    // A walk that looks at the edges from a random start cannot cycle.
    for (size_t guard = 0; guard < 4 * faces_.size() + 16; ++guard) {
        random_ ^= random_ << 13;
        random_ ^= random_ >> 17;
        random_ ^= random_ << 5;
        const int start = static_cast<int>(random_ % 3);
        const Face &f = faces_[t];
        int32_t next = -2;
        for (int k = 0; k < 3; ++k) {
            const int e = (start + k) % 3;
            if (OrientOf(f.v[(e + 1) % 3], f.v[(e + 2) % 3], p) < 0) {
                next = f.n[e];
                break;
            }
        }
        if (next == -2)
            break;
        if (next < 0)
            return -1;
        t = next;
    }
    const Face &f = faces_[t];
    int zeros = 0;
    *onEdge = -1;
    for (int e = 0; e < 3; ++e) {
        const int o = OrientOf(f.v[(e + 1) % 3], f.v[(e + 2) % 3], p);
        if (o < 0)
            return -1; // the walk gave up; cannot happen with exact signs
        if (o == 0) {
            ++zeros;
            *onEdge = e;
        }
    }
    *onVertex = zeros >= 2;
    return t;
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
    const int32_t t1 = NewFace();
    const int32_t t2 = NewFace();
    faces_[t] = Face{{a, b, p}, {t1, t2, f.n[2]}};
    faces_[t1] = Face{{b, c, p}, {t2, t, f.n[0]}};
    faces_[t2] = Face{{c, a, p}, {t, t1, f.n[1]}};
    Relink(f.n[0], t, t1);
    Relink(f.n[1], t, t2);
    hint_ = t;
    Legalise(t, 2);
    Legalise(t1, 2);
    Legalise(t2, 2);
}

void Delaunay::SplitEdge(int32_t t, int e, uint32_t p) {
    const Face f = faces_[t];
    const int32_t u = f.n[e];
    if (u < 0) {
        ++skipped_;
        return;
    }
    const Face g = faces_[u];
    int j = 0;
    while (j < 3 && g.n[j] != t)
        ++j;
    if (j == 3) {
        ++skipped_;
        return;
    }
    const uint32_t a = f.v[e], b = f.v[(e + 1) % 3], c = f.v[(e + 2) % 3];
    const uint32_t d = g.v[j];
    const int32_t fnb = f.n[(e + 1) % 3], fnc = f.n[(e + 2) % 3];
    const int32_t gnc = g.n[(j + 1) % 3], gnb = g.n[(j + 2) % 3];
    const int32_t t2 = NewFace();
    const int32_t u2 = NewFace();
    faces_[t] = Face{{a, b, p}, {u2, t2, fnc}};
    faces_[t2] = Face{{a, p, c}, {u, fnb, t}};
    faces_[u] = Face{{d, c, p}, {t2, u2, gnb}};
    faces_[u2] = Face{{d, p, b}, {t, gnc, u}};
    Relink(fnb, t, t2);
    Relink(gnc, u, u2);
    hint_ = t;
    Legalise(t, 2);
    Legalise(t2, 1);
    Legalise(u, 2);
    Legalise(u2, 1);
}

void Delaunay::Legalise(int32_t start, int at) {
    stack_.clear();
    stack_.push_back({start, at});
    while (!stack_.empty()) {
        const auto [t, i] = stack_.back();
        stack_.pop_back();
        const int32_t u = faces_[t].n[i];
        if (u < 0)
            continue;
        const Face f = faces_[t];
        const Face g = faces_[u];
        int j = 0;
        while (j < 3 && g.n[j] != t)
            ++j;
        if (j == 3)
            continue;
        const uint32_t p = f.v[i], q = f.v[(i + 1) % 3], r = f.v[(i + 2) % 3];
        const uint32_t d = g.v[j];
        // Only a point strictly inside flips the edge: cocircular points keep it.
        if (InCircle(pts_[p].x, pts_[p].y, pts_[q].x, pts_[q].y, pts_[r].x, pts_[r].y, pts_[d].x,
                     pts_[d].y) <= 0)
            continue;
        const int32_t A = g.n[(j + 1) % 3], C = g.n[(j + 2) % 3];
        const int32_t B = f.n[(i + 2) % 3], D = f.n[(i + 1) % 3];
        faces_[t] = Face{{p, q, d}, {A, u, B}};
        faces_[u] = Face{{p, d, r}, {C, D, t}};
        Relink(A, u, t);
        Relink(D, t, u);
        stack_.push_back({t, 0});
        stack_.push_back({u, 0});
    }
}

} // namespace facet
