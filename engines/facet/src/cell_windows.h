// Covering the grid with windows of cells small enough to hold in memory, rasterising each
// triangle in a window that holds all its cells, and writing the windows out.
//
// A Method supplies the cell values and the write-out:
//   static constexpr bool kLinear;     values interpolated along the row from the edges
//   void StartTriangle(const Triangle&);
//   float Value(double X, double Y);   fifth order: the value at a node of the triangle
//   ApiErrorCode WriteRow(uint32_t gridRow, uint32_t firstCol, float* cells, uint32_t count);
// and, optionally, for a method whose rows may be written on any thread:
//   static constexpr bool kRowsOnAnyThread = true;
//   void Absorb(const Method& copy);   takes in what a thread's copy gathered while writing
// A linear method gets its values as R z' + zmin through LinearValue below.
//
// A window's rows are cut into bands, from the top down, that threads rasterise at once, each
// band taking the window's triangles that reach its rows, in order, for its own rows only, so
// each cell ends as one thread leaves it. Each thread works with a copy of the method for
// StartTriangle and Value. Rows are written through the method itself, on the calling thread,
// in the order of one thread, each band as soon as it is done while later bands are worked on;
// a method whose rows may be written on any thread has each band written by the thread that
// worked it out, through its copy (the bands of a window share no cell, and a window's rows
// are all written before the next window's).
#pragma once
#include "gridding_run.h"

#include "ovwin/large_pages.h"
#include "ovwin/row_pool.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace facet {

// f32 bits 0xFCF0BDC2, the single-precision value nearest to -1e37.
constexpr float kNullCell = -1e37f;
inline bool IsNullCell(float v) {
    return v <= kNullCell;
}

struct CellRange {
    int64_t c0 = 0, c1 = -1, r0 = 0, r1 = -1;
    bool Empty() const { return c0 > c1 || r0 > r1; }
    uint64_t Cells() const {
        return Empty() ? 0
                       : static_cast<uint64_t>(c1 - c0 + 1) * static_cast<uint64_t>(r1 - r0 + 1);
    }
};

// The node index floor(v) as a 64-bit number, kept within -1 .. limit + 1.
inline int64_t NodeFloor(double v, int64_t limit) {
    if (!(v > -1))
        return -1;
    if (v > static_cast<double>(limit + 1))
        return limit + 1;
    return static_cast<int64_t>(std::floor(v));
}

template <class Method, class = void> struct RowsOnAnyThread : std::false_type {};
template <class Method>
struct RowsOnAnyThread<Method, std::void_t<decltype(Method::kRowsOnAnyThread)>>
    : std::bool_constant<Method::kRowsOnAnyThread> {};

template <class Method> class CellWindowFill {
public:
    CellWindowFill(GriddingRun &run, Method &method, uint64_t capacity,
                   ApiErrorCode rowArraysFailed, int32_t progressBase, int32_t progressSpan)
        : run_(run), f_(run.frame), method_(method), capacity_(capacity),
          rowArraysFailed_(rowArraysFailed), base_(progressBase), span_(progressSpan),
          threads_(win::RowThreads()) {}

    ApiErrorCode Run() {
        if (threads_ > 1) {
            try {
                std::vector<Method>(threads_, method_).swap(workers_);
                bandError_.assign(win::RowSlots(threads_), 0);
            } catch (const std::bad_alloc &) {
                return rowArraysFailed_;
            }
        }
        const size_t T = run_.triangles.size();
        win::ReserveLarge(&ranges_, T);
        ranges_.resize(T);
        win::RunRows(
            static_cast<uint32_t>((T + kRangeChunk - 1) / kRangeChunk), threads_,
            [&](uint32_t chunk, unsigned, unsigned) {
                const size_t end = std::min(T, (chunk + size_t{1}) * kRangeChunk);
                for (size_t t = chunk * kRangeChunk; t < end; ++t)
                    ranges_[t] = RangeOf(run_.triangles[t]);
            },
            [](uint32_t, unsigned) { return true; });
        const int64_t ncols = f_.ncols, nrows = f_.nrows;
        int64_t h, w;
        if (static_cast<int64_t>(capacity_ / f_.ncols) > 2 * static_cast<int64_t>(run_.spanCells)) {
            h = static_cast<int64_t>(capacity_ / f_.ncols) - 1;
            w = ncols - 1;
        } else {
            h = w = static_cast<int64_t>(std::floor(std::sqrt(static_cast<double>(capacity_)))) - 1;
        }
        h = std::max<int64_t>(h, 2);
        w = std::max<int64_t>(w, 2);
        int64_t rowStart = 0, rowEnd = std::min(h, nrows - 1);
        int64_t nextRowStart = h - 1, nextColStart = 0;
        bool endedAtLastCol = false, lastRegular = false;
        while (!lastRegular) {
            int64_t colStart;
            if (endedAtLastCol) {
                rowStart = nextRowStart;
                rowEnd = std::min(rowStart + h, nrows - 1);
                nextRowStart = rowEnd - 1;
                colStart = 0;
            } else {
                colStart = nextColStart;
            }
            const int64_t colEnd = std::min(colStart + w, ncols - 1);
            nextColStart = colEnd - 1;
            endedAtLastCol = colEnd == ncols - 1;
            lastRegular = endedAtLastCol && rowEnd == nrows - 1;
            CellRange window{colStart, colEnd, rowStart, rowEnd};
            const size_t from = first_;
            Assign(window, &nextRowStart, &nextColStart);
            if (ApiErrorCode code = Process(window, from))
                return code;
        }
        while (first_ < T) {
            CellRange window = ranges_[first_];
            for (size_t t = first_ + 1; t < T; ++t) {
                if (ranges_[t].Empty())
                    continue;
                const CellRange joined = Union(window, ranges_[t]);
                if (joined.Cells() >= capacity_)
                    break;
                window = joined;
            }
            const size_t from = first_;
            int64_t unusedRow = 0, unusedCol = 0;
            Assign(window, &unusedRow, &unusedCol);
            if (ApiErrorCode code = Process(window, from))
                return code;
        }
        if constexpr (RowsOnAnyThread<Method>::value)
            for (const Method &copy : workers_)
                method_.Absorb(copy);
        return 0;
    }

private:
    // Triangles whose cell ranges are worked out together on one thread.
    static constexpr size_t kRangeChunk = 16384;

    static CellRange Union(const CellRange &a, const CellRange &b) {
        if (a.Empty())
            return b;
        return {std::min(a.c0, b.c0), std::max(a.c1, b.c1), std::min(a.r0, b.r0),
                std::max(a.r1, b.r1)};
    }

    // The nodes a triangle may cover, within the grid.
    CellRange RangeOf(const Triangle &t) const {
        const XY &a = run_.xy[t.v[0]];
        const XY &b = run_.xy[t.v[1]];
        const XY &c = run_.xy[t.v[2]];
        const double xmin = std::min({a.x, b.x, c.x}), xmax = std::max({a.x, b.x, c.x});
        const double ymin = std::min({a.y, b.y, c.y}), ymax = std::max({a.y, b.y, c.y});
        const int64_t nc = f_.ncols, nr = f_.nrows;
        CellRange r;
        r.c0 = std::max<int64_t>(NodeFloor((xmin - f_.nx0 - f_.eps) / f_.cell, nc) + 1, 0);
        r.c1 = std::min<int64_t>(NodeFloor((xmax - f_.nx0 + f_.eps) / f_.cell, nc), nc - 1);
        r.r0 = std::max<int64_t>(NodeFloor((ymin - f_.ny0 - f_.eps) / f_.cell, nr) + 1, 0);
        r.r1 = std::min<int64_t>(NodeFloor((ymax - f_.ny0 + f_.eps) / f_.cell, nr), nr - 1);
        if (r.Empty())
            r = CellRange{};
        return r;
    }

    // Gathers the triangles that fit the window at the front of the unprocessed part, and
    // moves the next window's start so that triangles cut by this one fit the next.
    void Assign(const CellRange &win, int64_t *nextRowStart, int64_t *nextColStart) {
        size_t k = first_;
        const int64_t midRow = (win.r0 + win.r1) / 2, midCol = (win.c0 + win.c1) / 2;
        for (size_t t = first_; t < ranges_.size(); ++t) {
            const CellRange &r = ranges_[t];
            if (r.Empty() ||
                (r.c0 >= win.c0 && r.c1 <= win.c1 && r.r0 >= win.r0 && r.r1 <= win.r1)) {
                std::swap(ranges_[t], ranges_[k]);
                std::swap(run_.triangles[t], run_.triangles[k]);
                ++k;
            } else if (r.r0 < win.r1) {
                if (r.r1 > win.r1 && r.r0 > midRow)
                    *nextRowStart = std::min(*nextRowStart, r.r0);
                else if (r.r1 <= win.r1 && r.c0 > midCol && r.c0 < win.c1)
                    *nextColStart = std::min(*nextColStart, r.c0);
            }
        }
        first_ = k;
    }

    ApiErrorCode Process(const CellRange &win, size_t from) {
        const size_t rows = static_cast<size_t>(win.r1 - win.r0 + 1);
        const size_t cols = static_cast<size_t>(win.c1 - win.c0 + 1);
        const int64_t height = win.r1 - win.r0 + 1;
        const uint32_t bands = threads_ <= 1
                                   ? 1
                                   : static_cast<uint32_t>(std::min<int64_t>(
                                         height, static_cast<int64_t>(win::RowSlots(threads_))));
        try {
            left_.resize(rows);
            right_.resize(rows);
            if constexpr (Method::kLinear) {
                leftZ_.resize(rows);
                rightZ_.resize(rows);
            }
            if (cellCapacity_ < rows * cols) {
                cells_.reset();
                cells_ = win::LargeArray<float>(rows * cols);
                cellCapacity_ = rows * cols;
            }
            if (bands > 1)
                SortIntoBands(win, from, bands);
        } catch (const std::bad_alloc &) {
            return rowArraysFailed_;
        }
        win_ = win;
        width_ = cols;
        const size_t T = run_.triangles.size();
        // One value per triangle; a cancelled window writes nothing, so the values can all go
        // before the work.
        for (size_t t = from; t < first_; ++t) {
            const int32_t value =
                base_ + static_cast<int32_t>(std::floor(span_ * static_cast<double>(++done_) /
                                                        static_cast<double>(T)));
            if (!run_.progress.Report(value))
                return kCancelled;
        }
        ApiErrorCode result = 0;
        win::RunRows(
            bands, threads_,
            [&](uint32_t band, unsigned slot, unsigned worker) {
                int64_t b0, b1;
                BandRows(band, bands, &b0, &b1);
                std::fill(&cells_[static_cast<size_t>(win.r1 - b1) * cols],
                          &cells_[static_cast<size_t>(win.r1 - b0 + 1) * cols], kNullCell);
                Method &method = threads_ <= 1 ? method_ : workers_[worker];
                if (bands == 1) {
                    for (size_t t = from; t < first_; ++t)
                        if (!ranges_[t].Empty())
                            Rasterise(run_.triangles[t], ranges_[t], b0, b1, method);
                } else {
                    for (uint32_t k = bandStart_[band]; k < bandStart_[band + 1]; ++k) {
                        const size_t t = bandList_[k];
                        Rasterise(run_.triangles[t], ranges_[t], b0, b1, method);
                    }
                }
                if constexpr (RowsOnAnyThread<Method>::value)
                    if (threads_ > 1)
                        bandError_[slot] = WriteBand(method, b0, b1);
            },
            [&](uint32_t band, unsigned slot) {
                if constexpr (RowsOnAnyThread<Method>::value) {
                    if (threads_ > 1) {
                        result = bandError_[slot];
                        return result == 0;
                    }
                }
                int64_t b0, b1;
                BandRows(band, bands, &b0, &b1);
                result = WriteBand(method_, b0, b1);
                return result == 0;
            });
        return result;
    }

    // Writes rows b1 down to b0 of the window through method; 0 or the first row's code.
    ApiErrorCode WriteBand(Method &method, int64_t b0, int64_t b1) {
        for (int64_t r = b1; r >= b0; --r) {
            float *cells = &cells_[static_cast<size_t>(win_.r1 - r) * width_];
            if (ApiErrorCode code = method.WriteRow(static_cast<uint32_t>(f_.nrows - 1 - r),
                                                    static_cast<uint32_t>(win_.c0), cells,
                                                    static_cast<uint32_t>(width_)))
                return code;
        }
        return 0;
    }

    // The rows b0 .. b1 of a band of the window, band 0 at the top.
    void BandRows(uint32_t band, uint32_t bands, int64_t *b0, int64_t *b1) const {
        const int64_t height = win_.r1 - win_.r0 + 1;
        *b1 = win_.r1 - height * band / bands;
        *b0 = win_.r1 - height * (band + 1) / bands + 1;
    }

    // Lists, band by band, the window's triangles that reach the band's rows, in their order.
    void SortIntoBands(const CellRange &win, size_t from, uint32_t bands) {
        const int64_t height = win.r1 - win.r0 + 1;
        rowBand_.resize(static_cast<size_t>(height));
        for (uint32_t b = 0; b < bands; ++b)
            for (int64_t d = height * b / bands; d < height * (b + 1) / bands; ++d)
                rowBand_[static_cast<size_t>(d)] = b;
        bandStart_.assign(bands + 2, 0);
        // Each triangle with the bands its rows reach, in their order.
        const auto eachBand = [&](auto &&visit) {
            for (size_t t = from; t < first_; ++t) {
                const CellRange &r = ranges_[t];
                if (r.Empty())
                    continue;
                const uint32_t top = rowBand_[static_cast<size_t>(win.r1 - r.r1)];
                const uint32_t bottom = rowBand_[static_cast<size_t>(win.r1 - r.r0)];
                for (uint32_t b = top; b <= bottom; ++b)
                    visit(t, b);
            }
        };
        // Counts first (shifted by two), then the starts, then the lists.
        eachBand([&](size_t, uint32_t b) { ++bandStart_[b + 2]; });
        for (uint32_t b = 2; b < bands + 2; ++b)
            bandStart_[b] += bandStart_[b - 1];
        bandList_.resize(bandStart_[bands + 1]);
        eachBand([&](size_t t, uint32_t b) {
            bandList_[bandStart_[b + 1]++] = static_cast<uint32_t>(t);
        });
        bandStart_.pop_back();
    }

    // The triangle's cells in rows band0 .. band1 of the window.
    void Rasterise(const Triangle &tri, const CellRange &whole, int64_t band0, int64_t band1,
                   Method &method) {
        CellRange range = whole;
        range.r0 = std::max(range.r0, band0);
        range.r1 = std::min(range.r1, band1);
        if (range.r0 > range.r1)
            return;
        const double nan = std::numeric_limits<double>::quiet_NaN();
        for (int64_t r = range.r0; r <= range.r1; ++r) {
            left_[r - win_.r0] = nan;
            right_[r - win_.r0] = nan;
        }
        // Clockwise corners: an edge that rises is on the left of the rows it crosses.
        for (int e = 0; e < 3; ++e) {
            const uint32_t first = tri.v[e], second = tri.v[(e + 1) % 3];
            const bool upward = run_.xy[first].y < run_.xy[second].y;
            const uint32_t ia = upward ? first : second, ib = upward ? second : first;
            const XY A = run_.xy[ia], B = run_.xy[ib];
            if (!(B.y - A.y > 1e-9))
                continue;
            const int64_t nr = f_.nrows;
            const int64_t rFirst =
                std::max(NodeFloor((A.y - f_.ny0 - f_.eps) / f_.cell, nr) + 1, range.r0);
            const int64_t rLast =
                std::min(NodeFloor((B.y - f_.ny0 + f_.eps) / f_.cell, nr), range.r1);
            const double slope = (B.x - A.x) / (B.y - A.y);
            for (int64_t r = rFirst; r <= rLast; ++r) {
                const double along = f_.Y(r) - A.y;
                const size_t k = static_cast<size_t>(r - win_.r0);
                (upward ? left_ : right_)[k] = A.x + along * slope;
                if constexpr (Method::kLinear) {
                    const double za = run_.z[ia], zb = run_.z[ib];
                    (upward ? leftZ_ : rightZ_)[k] = za + along * (zb - za) / (B.y - A.y);
                }
            }
        }
        method.StartTriangle(tri);
        const int64_t nc = f_.ncols;
        for (int64_t r = range.r1; r >= range.r0; --r) {
            const size_t k = static_cast<size_t>(r - win_.r0);
            const double xl = left_[k], xr = right_[k];
            if (std::isnan(xl) || std::isnan(xr))
                continue;
            const int64_t i0 =
                std::max(NodeFloor((xl - f_.nx0 - f_.eps) / f_.cell, nc) + 1, range.c0);
            const int64_t i1 = std::min(NodeFloor((xr - f_.nx0 + f_.eps) / f_.cell, nc), range.c1);
            if (i0 > i1)
                continue;
            float *cells = &cells_[static_cast<size_t>(win_.r1 - r) * width_];
            const double Y = f_.Y(r);
            if constexpr (Method::kLinear) {
                const double zl = leftZ_[k], zr = rightZ_[k];
                if (xr - xl < 1e-9) {
                    cells[i0 - win_.c0] = LinearValue(zl);
                    continue;
                }
                const double dz = (zr - zl) / (xr - xl);
                for (int64_t i = i0; i <= i1; ++i)
                    cells[i - win_.c0] = LinearValue(zl + (f_.X(i) - xl) * dz);
            } else {
                for (int64_t i = i0; i <= i1; ++i)
                    cells[i - win_.c0] = method.Value(f_.X(i), Y);
            }
        }
    }

    float LinearValue(double normalised) const {
        return static_cast<float>(RestoreValue(run_, normalised));
    }

    GriddingRun &run_;
    const GridFrame &f_;
    Method &method_;
    const uint64_t capacity_;
    const ApiErrorCode rowArraysFailed_;
    const int32_t base_, span_;
    const unsigned threads_;
    std::vector<Method> workers_;
    std::vector<ApiErrorCode> bandError_; // a band's write, for rows written on any thread
    std::vector<CellRange> ranges_;
    size_t first_ = 0;
    size_t done_ = 0;
    CellRange win_;
    size_t width_ = 0;
    std::vector<double> left_, right_, leftZ_, rightZ_;
    std::unique_ptr<float[]> cells_;
    size_t cellCapacity_ = 0;
    std::vector<uint32_t> rowBand_, bandStart_, bandList_;
};

} // namespace facet
