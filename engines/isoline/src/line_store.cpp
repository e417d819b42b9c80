#include "line_store.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

namespace isoline {

// ---- EndIndex -----------------------------------------------------------------------------

uint64_t EndIndex::Bits(double v) {
    // -0.0 and 0.0 are the same point.
    if (v == 0.0)
        v = 0.0;
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

void EndIndex::Clear() {
    entries_.clear();
    filled_ = 0;
    // Slots of an older stamp count as empty, so a clear costs nothing per slot.
    if (++stamp_ == 0) {
        for (Slot &s : slots_)
            s.stamp = 0;
        stamp_ = 1;
    }
}

size_t EndIndex::Find(uint64_t kx, uint64_t ky) const {
    // Coordinates of crossings often differ only in their high bits: mix every bit into all.
    uint64_t h = kx ^ (ky * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull);
    h ^= h >> 30;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 27;
    h *= 0x94D049BB133111EBull;
    h ^= h >> 31;
    const size_t mask = slots_.size() - 1;
    for (size_t i = static_cast<size_t>(h) & mask;; i = (i + 1) & mask) {
        const Slot &s = slots_[i];
        if (s.stamp != stamp_ || (s.kx == kx && s.ky == ky))
            return i;
    }
}

void EndIndex::Grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    const uint32_t oldStamp = stamp_;
    slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{0, 0, -1, 0});
    stamp_ = 1;
    for (const Slot &s : old)
        if (s.stamp == oldStamp) {
            Slot &to = slots_[Find(s.kx, s.ky)];
            to = s;
            to.stamp = stamp_;
        }
}

void EndIndex::Add(const Point &p, int32_t line, bool first) {
    if (2 * (filled_ + 1) > slots_.size())
        Grow();
    const uint64_t kx = Bits(p.x), ky = Bits(p.y);
    Slot &s = slots_[Find(kx, ky)];
    if (s.stamp != stamp_) {
        s = {kx, ky, -1, stamp_};
        ++filled_;
    }
    entries_.push_back({line, first, s.head});
    s.head = static_cast<int32_t>(entries_.size() - 1);
}

int32_t EndIndex::Head(const Point &p) const {
    if (slots_.empty())
        return -1;
    const Slot &s = slots_[Find(Bits(p.x), Bits(p.y))];
    return s.stamp == stamp_ ? s.head : -1;
}

// ---- LineStore ----------------------------------------------------------------------------

bool LineStore::Allocate(size_t points, size_t lines) {
    try {
        xy_.clear();
        next_.clear();
        lines_.clear();
        xy_.resize(points);
        next_.resize(points);
        lines_.resize(lines);
    } catch (const std::bad_alloc &) {
        return false;
    }
    if (points) {
        xy_[0] = Point{0, 0};
        next_[0] = 0;
    }
    Clear();
    return true;
}

void LineStore::Clear() {
    lastPoint_ = 0;
    lineCount_ = 0;
    ends_.Clear();
}

int32_t LineStore::NewPoint(const Point &p) {
    const int32_t i = ++lastPoint_;
    xy_[static_cast<size_t>(i)] = p;
    next_[static_cast<size_t>(i)] = 0;
    return i;
}

bool LineStore::EndMatches(const EndIndex::Entry &e, const Point &p) const {
    const Line &l = lines_[static_cast<size_t>(e.line)];
    return xy_[static_cast<size_t>(e.first ? l.first : l.last)] == p;
}

void LineStore::Append(int32_t line, const Point &p) {
    Line &l = lines_[static_cast<size_t>(line)];
    const int32_t i = NewPoint(p);
    next_[static_cast<size_t>(l.last)] = i;
    l.last = i;
    ++l.count;
    ends_.Add(p, line, false);
}

void LineStore::Prepend(int32_t line, const Point &p) {
    Line &l = lines_[static_cast<size_t>(line)];
    const int32_t i = NewPoint(p);
    next_[static_cast<size_t>(i)] = l.first;
    l.first = i;
    ++l.count;
    ends_.Add(p, line, true);
}

void LineStore::AddSegment(const Point &p, const Point &q) {
    // The tests in their order for one line: P at its end, Q at its start, Q at its end, P at
    // its start. The oldest line with any of them takes the segment.
    int32_t best = INT32_MAX;
    int test = 4;
    auto consider = [&](const Point &at, bool atIsP) {
        for (int32_t e = ends_.Head(at); e >= 0; e = ends_.At(e).next) {
            const EndIndex::Entry &entry = ends_.At(e);
            if (entry.line > best || !EndMatches(entry, at))
                continue;
            const int t = atIsP ? (entry.first ? 3 : 0) : (entry.first ? 1 : 2);
            if (entry.line < best || t < test) {
                best = entry.line;
                test = t;
            }
        }
    };
    consider(p, true);
    consider(q, false);
    switch (test) {
    case 0:
        Append(best, q);
        return;
    case 1:
        Prepend(best, p);
        return;
    case 2:
        Append(best, p);
        return;
    case 3:
        Prepend(best, q);
        return;
    default: {
        const Point both[2] = {p, q};
        AddLine(both, 2);
    }
    }
}

void LineStore::AddLine(const Point *points, size_t n) {
    const int32_t line = static_cast<int32_t>(lineCount_++);
    Line &l = lines_[static_cast<size_t>(line)];
    l.first = NewPoint(points[0]);
    l.last = l.first;
    l.count = 1;
    for (size_t i = 1; i < n; ++i) {
        const int32_t p = NewPoint(points[i]);
        next_[static_cast<size_t>(l.last)] = p;
        l.last = p;
        ++l.count;
    }
    ends_.Add(points[0], line, true);
    ends_.Add(points[n - 1], line, false);
}

bool LineStore::IsLineEnd(const Point &p) const {
    for (int32_t e = ends_.Head(p); e >= 0; e = ends_.At(e).next)
        if (EndMatches(ends_.At(e), p))
            return true;
    return false;
}

void LineStore::Reverse(Line *line) {
    int32_t previous = 0;
    for (int32_t p = line->first; p != 0;) {
        const int32_t following = next_[static_cast<size_t>(p)];
        next_[static_cast<size_t>(p)] = previous;
        previous = p;
        p = following;
    }
    std::swap(line->first, line->last);
}

// Line i is compared with every later line j in order: i's last point at j's first joins j
// to i (j's first point dropped) and the comparison starts again after i; an end of j on the
// same end of i reverses j first; i's first point at j's last exchanges the two, so that j
// comes first and i follows. The first later line with an end on one of i's ends is the one
// these tests meet first, so it is found through the index of ends rather than by walking
// the lines between. A line j closed at i's first point would be reversed for ever by the
// tests as they stand; it is reversed once and then put before i.
void LineStore::JoinLines() {
    const size_t n = lineCount_;
    std::vector<char> gone(n, 0);
    EndIndex ends;
    for (size_t i = 0; i < n; ++i) {
        ends.Add(xy_[static_cast<size_t>(lines_[i].first)], static_cast<int32_t>(i), true);
        ends.Add(xy_[static_cast<size_t>(lines_[i].last)], static_cast<int32_t>(i), false);
    }
    auto endOf = [&](size_t line, bool first) -> const Point & {
        return xy_[static_cast<size_t>(first ? lines_[line].first : lines_[line].last)];
    };
    // The first line after i with an end on p.
    auto firstAfter = [&](size_t i, const Point &p, size_t best) {
        for (int32_t e = ends.Head(p); e >= 0; e = ends.At(e).next) {
            const EndIndex::Entry &entry = ends.At(e);
            const size_t j = static_cast<size_t>(entry.line);
            if (j > i && j < best && !gone[j] && endOf(j, entry.first) == p)
                best = j;
        }
        return best;
    };
    // Line b follows line a's last point; the result takes a's place.
    auto join = [&](Line a, const Line &b) {
        next_[static_cast<size_t>(a.last)] = next_[static_cast<size_t>(b.first)];
        a.last = b.last;
        a.count += b.count - 1;
        return a;
    };

    for (bool joined = true; joined;) {
        joined = false;
        for (size_t i = 0; i < n; ++i) {
            if (gone[i])
                continue;
            for (;;) {
                const Point first = endOf(i, true), last = endOf(i, false);
                const size_t j = firstAfter(i, last, firstAfter(i, first, n));
                if (j == n)
                    break;
                Line a = lines_[i], b = lines_[j];
                if (!(xy_[static_cast<size_t>(b.first)] == last)) {
                    if (xy_[static_cast<size_t>(b.last)] == last ||
                        xy_[static_cast<size_t>(b.first)] == first)
                        Reverse(&b);
                    if (!(xy_[static_cast<size_t>(b.first)] == last))
                        std::swap(a, b); // b ends on i's first point: it goes first
                }
                lines_[i] = join(a, b);
                gone[j] = 1;
                joined = true;
                ends.Add(endOf(i, true), static_cast<int32_t>(i), true);
                ends.Add(endOf(i, false), static_cast<int32_t>(i), false);
            }
        }
    }
    size_t kept = 0;
    for (size_t i = 0; i < n; ++i)
        if (!gone[i])
            lines_[kept++] = lines_[i];
    lineCount_ = kept;
    ends_.Clear();
}

void LineStore::CloseNearRings(double cellSize) {
    const double half = cellSize / 2;
    for (size_t i = 0; i < lineCount_; ++i) {
        const Point &a = xy_[static_cast<size_t>(lines_[i].first)];
        Point &b = xy_[static_cast<size_t>(lines_[i].last)];
        if (!(a == b) && std::fabs(a.x - b.x) <= half && std::fabs(a.y - b.y) <= half)
            b = a;
    }
}

ScratchFile::Pass LineStore::EnlargePoints(ScratchFile *scratch, size_t capacity) {
    const size_t used = static_cast<size_t>(lastPoint_) + 1;
    ScratchFile::Pass pass = scratch->Enlarge(&xy_, used, capacity);
    if (pass == ScratchFile::Pass::kDone)
        pass = scratch->Enlarge(&next_, used, capacity);
    return pass;
}

ScratchFile::Pass LineStore::EnlargeLines(ScratchFile *scratch, size_t capacity) {
    return scratch->Enlarge(&lines_, lineCount_, capacity);
}

bool LevelLines::CopyFrom(const LineStore &lines, const Point *offset) {
    counts_.clear();
    starts_.clear();
    xy_.clear();
    slotsUsed_ = lines.PointSlotsUsed();
    try {
        counts_.reserve(lines.LineCount());
        starts_.reserve(lines.LineCount() + 1);
        xy_.reserve(2 * static_cast<size_t>(std::max(slotsUsed_, 0)));
        starts_.push_back(0);
        for (size_t i = 0; i < lines.LineCount(); ++i) {
            const LineStore::Line &line = lines.LineAt(i);
            counts_.push_back(line.count);
            if (offset)
                lines.ForEachPoint(line, [&](const Point &p) {
                    xy_.push_back(offset->x + p.x);
                    xy_.push_back(offset->y + p.y);
                });
            else
                lines.ForEachPoint(line, [&](const Point &p) {
                    xy_.push_back(p.x);
                    xy_.push_back(p.y);
                });
            starts_.push_back(xy_.size() / 2);
        }
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

} // namespace isoline
