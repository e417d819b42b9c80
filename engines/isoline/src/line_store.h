// The PointStore and LineStore of one traced level: points relative to the node grid's origin,
// linked into lines so that segments are prepended, appended and lines joined without
// copying, with an index of the lines' end points.
#pragma once
#include "scratch_file.h"
#include "uninitialised_allocator.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace isoline {

struct Point {
    double x, y;
};

inline bool operator==(const Point &a, const Point &b) {
    return a.x == b.x && a.y == b.y;
}

// Where lines end: point -> the lines with an end there. Entries go stale when a line's end
// moves on or the line goes; they are checked against the line when looked up.
class EndIndex {
public:
    struct Entry {
        int32_t line;
        bool first; // the line's first point, else its last
        int32_t next;
    };

    void Clear();
    void Add(const Point &p, int32_t line, bool first);
    // The first entry at p (-1 for none); follow Entry::next.
    int32_t Head(const Point &p) const;
    const Entry &At(int32_t e) const { return entries_[static_cast<size_t>(e)]; }

private:
    struct Slot {
        uint64_t kx, ky;
        int32_t head;
        uint32_t stamp;
    };
    static uint64_t Bits(double v);
    size_t Find(uint64_t kx, uint64_t ky) const;
    void Grow();

    std::vector<Slot> slots_;
    std::vector<Entry> entries_;
    size_t filled_ = 0;
    uint32_t stamp_ = 1;
};

class LineStore {
public:
    struct Line {
        int32_t first, last, count;
    };

    // The stores at the given capacities, empty. False when memory runs out.
    bool Allocate(size_t points, size_t lines);
    size_t PointCapacity() const { return xy_.size(); }
    size_t LineCapacity() const { return lines_.size(); }
    void Clear();

    // The stores count as full once the last used point or line lies within 10 entries of
    // its store's end: the level is then traced again with a larger store.
    bool PointsFull() const { return static_cast<size_t>(lastPoint_) + 10 > xy_.size(); }
    bool LinesFull() const { return lineCount_ + 10 > lines_.size(); }
    bool Full() const { return PointsFull() || LinesFull(); }

    // Adds P -> Q to the oldest line that takes it: P at its end (Q appended), Q at its start
    // (P prepended), Q at its end (P appended), P at its start (Q prepended), tested in this
    // order for each line; else starts a new line P, Q. Points are compared exactly.
    void AddSegment(const Point &p, const Point &q);
    // A new line of the points given (a saddle cell closed on itself).
    void AddLine(const Point *points, size_t n);
    bool IsLineEnd(const Point &p) const;

    // Joins lines whose ends meet, reversing or exchanging them as needed, in passes until
    // one joins nothing; see line_store.cpp for the order.
    void JoinLines();
    // A line whose ends lie within half a cell of each other in x and y gets its last point
    // set to its first.
    void CloseNearRings(double cellSize);

    size_t LineCount() const { return lineCount_; }
    const Line &LineAt(size_t i) const { return lines_[i]; }
    // Point slots used, those dropped by joining included.
    int32_t PointSlotsUsed() const { return lastPoint_; }
    const Point &PointAt(int32_t index) const { return xy_[static_cast<size_t>(index)]; }
    int32_t Next(int32_t index) const { return next_[static_cast<size_t>(index)]; }
    template <typename F> void ForEachPoint(const Line &line, F &&f) const {
        for (int32_t p = line.first; p != 0; p = next_[static_cast<size_t>(p)])
            f(xy_[static_cast<size_t>(p)]);
    }

    // Doubles a store through the ScratchFile (its entries written, the store freed and
    // reallocated, read back).
    ScratchFile::Pass EnlargePoints(ScratchFile *scratch, size_t capacity);
    ScratchFile::Pass EnlargeLines(ScratchFile *scratch, size_t capacity);

private:
    int32_t NewPoint(const Point &p);
    bool EndMatches(const EndIndex::Entry &e, const Point &p) const;
    void Append(int32_t line, const Point &p);
    void Prepend(int32_t line, const Point &p);
    void Reverse(Line *line);

    // Entries are written before they are read, so the stores are not filled: a level that
    // uses a part of them touches only that part's pages.
    template <typename T> using Store = std::vector<T, UninitialisedAllocator<T>>;
    Store<Point> xy_;     // slot 0 unused: a next index of 0 ends a line
    Store<int32_t> next_; // sized with xy_
    Store<Line> lines_;
    int32_t lastPoint_ = 0;
    size_t lineCount_ = 0;
    EndIndex ends_;
};

// The joined and closed lines of one level copied out of its stores, so that the stores can
// trace the next level while these wait to be written.
class LevelLines {
public:
    // A copy of the lines in line order, offset (when not null) added to every point; false
    // when memory runs out.
    bool CopyFrom(const LineStore &lines, const Point *offset = nullptr);
    size_t LineCount() const { return counts_.size(); }
    // The line's count as its store keeps it.
    int32_t Count(size_t i) const { return counts_[i]; }
    // Point slots the store used, those dropped by joining included.
    int32_t PointSlotsUsed() const { return slotsUsed_; }
    template <typename F> void ForEachPoint(size_t i, F &&f) const {
        for (size_t k = starts_[i]; k < starts_[i + 1]; ++k)
            f(Point{xy_[2 * k], xy_[2 * k + 1]});
    }
    // Line i's points as (x, y) pairs.
    const double *Coordinates(size_t i) const { return xy_.data() + 2 * starts_[i]; }
    size_t PointCount(size_t i) const { return starts_[i + 1] - starts_[i]; }

private:
    std::vector<int32_t> counts_;
    std::vector<size_t> starts_; // line i's points are points starts_[i] .. starts_[i + 1] - 1
    std::vector<double> xy_;     // point k at xy_[2 k], xy_[2 k + 1]
    int32_t slotsUsed_ = 0;
};

} // namespace isoline
