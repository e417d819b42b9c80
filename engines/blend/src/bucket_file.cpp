// Stage 4: every point of the run, the data points of the AggregationFile and the frame
// points around the interpolation area, rewritten into a temporary bucket file over a finer
// bucket grid and a new normalisation that encloses the frame points.
#include "bucket_edges.h"
#include "natural_neighbour_run.h"

#include "ovwin/cpu_features.h"
#include "ovwin/files.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace blend::nn {

namespace {

#pragma pack(push, 1)
// The first 1024 bytes of the bucket file, written as they lie in memory. The five-byte magic puts
// the doubles after it at odd offsets, so the layout depends on the packing, and a field that
// changes type or place moves whatever follows it. The coincident and aggregation distances are in
// map units here, while the run holds them normalised.
struct BucketFileHeader {
    char magic[5];                 //   0
    double xmin, xmax, ymin, ymax; //   5 of the frame points, map units
    float zmin, zmax;              //  37
    uint32_t inputCount;           //  45
    int16_t technique;             //  49
    double clusterExponent;        //  51
    double coincidentDistance;     //  59 map units
    int16_t coincidentStatistic;   //  67
    double aggregationDistance;    //  69 map units
    int16_t statistics;            //  77
    double expectedExponent;       //  79
    int16_t pointTable;            //  87
    int16_t tableFlags;            //  89
    char description[32];          //  91
    char zUnitName[32];            // 123
    uint8_t zUnitCode;             // 155
    char zColumn[32];              // 156
    char units[32];                // 188
    double x0, x1, y0, y1;         // 220 the new bucket grid, map units
    double scale;                  // 252
    // Data points and frame points together, whereas inputCount is carried over from the
    // AggregationFile unchanged.
    uint32_t pointCount;           // 260 N2
    uint32_t counters[6];          // 264 the AggregationFile's 272 to 292
    double maxTriangleSide;        // 288
    double hullMargin;             // 296
    double cellSize;               // 304
    double cornerIncrement;        // 312
    int16_t method;                // 320
    int16_t hermitian;             // 322
    double skewness;               // 324
    double slopeExponent;          // 332
    double slopeWeight;            // 340
    int16_t noOvershoot;           // 348
    int16_t option358;             // 350
    double option360;              // 352
    int16_t option368;             // 360
    int16_t option370;             // 362
    int16_t writeHullTable;        // 364
    int16_t stopAfterHull;         // 366
    int16_t bucketed;              // 368 always 1
    uint8_t reserved370[142];      // 370
    char coordSys[256];            // 512
    uint8_t reserved768[256];      // 768
};
#pragma pack(pop)
// These catch a padded or shifted layout at build time: the counters, for example, end at 264 + 6
// * 4 = 288, where maxTriangleSide has to begin.
static_assert(sizeof(BucketFileHeader) == 1024);
static_assert(offsetof(BucketFileHeader, x0) == 220);
static_assert(offsetof(BucketFileHeader, counters) == 264);
static_assert(offsetof(BucketFileHeader, maxTriangleSide) == 288);
static_assert(offsetof(BucketFileHeader, method) == 320);
static_assert(offsetof(BucketFileHeader, bucketed) == 368);
static_assert(offsetof(BucketFileHeader, coordSys) == 512);

// The new grid over the frame points.
struct NewGrid {
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0, size = 0; // map units
    int32_t columns = 0, rows = 0;
    // The new frame is (map - centre) / scale. Lay leaves this line and the next unset; step 5 of
    // WriteBucketFile fills them once the bucket size is settled.
    double cx = 0, cy = 0, scale = 0;
    double left = 0, top = 0, bottom = 0, right = 0, cell = 0; // new normalisation
};

// False when the buckets of that size cannot be counted: a size or frame beyond the doubles,
// or more buckets a side than the counts hold.
bool Lay(NewGrid *g, double size, double xmin, double xmax, double ymin, double ymax, double e) {
    // The edges are multiples of size, with at least one spare bucket on each side of the extents.
    // For size 10, x from 3 to 27 and a tiny e, x0 is 0 - 10 = -10, x1 is (3 + 1) * 10 = 40, and
    // there are 5 columns.
    g->size = size;
    g->x0 = std::floor((xmin - e) / size) * size - size;
    g->x1 = (std::ceil((e + xmax) / size) + 1) * size;
    g->y0 = std::floor((ymin - e) / size) * size - size;
    g->y1 = (std::ceil((e + ymax) / size) + 1) * size;
    // The quotient is whole but for rounding; the 0.01 keeps a 4.9999999 from being cut down to 4.
    const double columns = std::trunc((g->x1 - g->x0) / size + 0.01);
    const double rows = std::trunc((g->y1 - g->y0) / size + 0.01);
    // A negated test, so that a NaN fails it too. It has to come before the casts, because
    // converting a double beyond the range of int32_t is undefined.
    if (!(columns >= 1 && columns <= INT32_MAX && rows >= 1 && rows <= INT32_MAX))
        return false;
    g->columns = static_cast<int32_t>(columns);
    g->rows = static_cast<int32_t>(rows);
    return true;
}

// Moves a point off the bucket edges of the new grid (a NewGrid or a BucketRenormalisation).
template <typename Grid> void KeepOffEdges(const Grid &g, double *x, double *y) {
    const double dy = g.top - *y, dx = *x - g.left;
    if (ClearOfBucketEdges(dy, g.cell) && ClearOfBucketEdges(dx, g.cell))
        return;
    // Both shifts move y down. A point just under an edge goes 2e-13 deeper into its row; one just
    // above the edge crosses it and ends between 2e-13 and 3e-13 inside the next row.
    double r = std::fmod(g.top - *y, g.cell);
    if (r < 1e-13)
        *y -= 2e-13;
    else if (r > g.cell - 1e-13)
        *y -= 3e-13;
    // Unlike y, an x just short of the next edge is moved back and so keeps its column.
    r = std::fmod(*x - g.left, g.cell);
    if (r < 1e-13)
        *x += 2e-13;
    else if (r > g.cell - 1e-13)
        *x -= 3e-13;
}

// Rows count from 0 at the top. The range is tested on the double before the cast, and a point
// above or below the grid, or a NaN, gets -1. With top 0.6 and cell 0.4, y = 0.1 gives
// floor(1.25), row 1.
template <typename Grid> int64_t RowOf(const Grid &g, double y) {
    const double row = std::floor((g.top - y) / g.cell);
    return row >= 0 && row < g.rows ? static_cast<int64_t>(row) : -1;
}

// Goes from the old frame to map units and on to the new frame in one expression. With s 100, cx
// 500, newCx 525 and newScale 125, an x of 0.5 is 550 on the map and becomes 0.2.
void RenormalisePoint(const BucketRenormalisation &r, double *x, double *y, int64_t *row) {
    *x = (r.s * *x + r.cx - r.newCx) / r.newScale;
    *y = (r.s * *y + r.cy - r.newCy) / r.newScale;
    // Has to come before RowOf: the shift can carry y into the next row, and the row must agree
    // with the coordinate that is stored.
    KeepOffEdges(r, x, y);
    *row = RowOf(r, *y);
}

// Works in place, so a second call on the same array would transform the points again.
void RenormalisePoints(const BucketRenormalisation &r, double *xy, int64_t *rows, size_t n) {
    for (size_t i = 0; i < n; ++i)
        RenormalisePoint(r, &xy[2 * i], &xy[2 * i + 1], &rows[i]);
}

#if defined(__x86_64__) && defined(__GNUC__)
// ClearOfBucketEdges four at a time, with the same operations.
__attribute__((target("avx2"))) inline __m256d ClearOfEdgesWide(__m256d d, __m256d cell) {
    const __m256d t = _mm256_div_pd(d, cell);
    const __m256d near = _mm256_mul_pd(
        _mm256_sub_pd(t, _mm256_round_pd(t, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC)), cell);
    // Clearing the sign bit gives the absolute value, the std::fabs of the scalar test.
    const __m256d size = _mm256_andnot_pd(_mm256_set1_pd(-0.0), d);
    const __m256d margin = _mm256_add_pd(
        _mm256_mul_pd(_mm256_set1_pd(1e-6), _mm256_add_pd(size, cell)), _mm256_set1_pd(1e-13));
    // The ordered comparisons are false for a NaN, so such a lane counts as not clear, just as in
    // the scalar test.
    return _mm256_and_pd(_mm256_and_pd(_mm256_cmp_pd(d, _mm256_setzero_pd(), _CMP_GE_OQ),
                                       _mm256_cmp_pd(near, margin, _CMP_GT_OQ)),
                         _mm256_cmp_pd(near, _mm256_sub_pd(cell, margin), _CMP_LT_OQ));
}

// RenormalisePoints four points at a time with the same operations in the same order; a group
// with a point near a bucket edge is done one by one.
__attribute__((target("avx2"))) void RenormaliseWide(const BucketRenormalisation &r, double *xy,
                                                     int64_t *rows, size_t n) {
    const __m256d s = _mm256_set1_pd(r.s), scale = _mm256_set1_pd(r.newScale);
    const __m256d cx = _mm256_set1_pd(r.cx), gcx = _mm256_set1_pd(r.newCx);
    const __m256d cy = _mm256_set1_pd(r.cy), gcy = _mm256_set1_pd(r.newCy);
    const __m256d top = _mm256_set1_pd(r.top), left = _mm256_set1_pd(r.left);
    const __m256d cell = _mm256_set1_pd(r.cell), count = _mm256_set1_pd(double(r.rows));
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        // Two records of (x, y) per vector, taken apart into the x and the y of four.
        const __m256d a = _mm256_loadu_pd(xy + 2 * i), b = _mm256_loadu_pd(xy + 2 * i + 4);
        // The unpack works within 128-bit halves and yields x0 x2 x1 x3; 0xD8 exchanges the middle
        // two, giving x0 x1 x2 x3. The y values go the same way.
        const __m256d x = _mm256_permute4x64_pd(_mm256_unpacklo_pd(a, b), 0xD8);
        const __m256d y = _mm256_permute4x64_pd(_mm256_unpackhi_pd(a, b), 0xD8);
        const __m256d nx =
            _mm256_div_pd(_mm256_sub_pd(_mm256_add_pd(_mm256_mul_pd(s, x), cx), gcx), scale);
        const __m256d ny =
            _mm256_div_pd(_mm256_sub_pd(_mm256_add_pd(_mm256_mul_pd(s, y), cy), gcy), scale);
        const __m256d clear = _mm256_and_pd(ClearOfEdgesWide(_mm256_sub_pd(top, ny), cell),
                                            ClearOfEdgesWide(_mm256_sub_pd(nx, left), cell));
        // The new coordinates are still in registers here and xy holds the old ones, so the scalar
        // routine can start afresh. Storing before this test would transform the group twice.
        if (_mm256_movemask_pd(clear) != 0xF) {
            RenormalisePoints(r, xy + 2 * i, rows + i, 4);
            continue;
        }
        const __m256d row = _mm256_round_pd(_mm256_div_pd(_mm256_sub_pd(top, ny), cell),
                                            _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
        const __m256d inside = _mm256_and_pd(_mm256_cmp_pd(row, _mm256_setzero_pd(), _CMP_GE_OQ),
                                             _mm256_cmp_pd(row, count, _CMP_LT_OQ));
        // A row beyond 32 bits converts to a meaningless index, but the mask was made from the
        // doubles and puts -1 in its place. Rows inside the grid fit, since the row count is
        // itself below 2^31.
        const __m256i rowIndex = _mm256_cvtepi32_epi64(_mm256_cvttpd_epi32(row));
        _mm256_storeu_si256(
            reinterpret_cast<__m256i *>(rows + i),
            _mm256_blendv_epi8(_mm256_set1_epi64x(-1), rowIndex, _mm256_castpd_si256(inside)));
        // The split above in reverse: back to x0 x2 x1 x3, then interleaved with y into (x, y)
        // records.
        const __m256d lo = _mm256_permute4x64_pd(nx, 0xD8), hi = _mm256_permute4x64_pd(ny, 0xD8);
        _mm256_storeu_pd(xy + 2 * i, _mm256_unpacklo_pd(lo, hi));
        _mm256_storeu_pd(xy + 2 * i + 4, _mm256_unpackhi_pd(lo, hi));
    }
    // The last n mod 4 points.
    RenormalisePoints(r, xy + 2 * i, rows + i, n - i);
}
#endif

// The sorts move each point's source (when given) with it.
void SwapPasses(double *xy, float *values, int32_t *source, size_t n) {
    // Passes repeat until one makes no swap. The strict comparison leaves points of equal x in
    // their order. The work grows with the square of n, which is why longer spans are split first.
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (size_t i = 0; i + 1 < n; ++i)
            if (xy[2 * i] > xy[2 * i + 2]) {
                std::swap(xy[2 * i], xy[2 * i + 2]);
                std::swap(xy[2 * i + 1], xy[2 * i + 3]);
                std::swap(values[i], values[i + 1]);
                if (source)
                    std::swap(source[i], source[i + 1]);
                swapped = true;
            }
    }
}

// The arrays grow to the largest row met and keep that size, so one SortTemp can serve row after
// row without fresh memory.
struct SortTemp {
    std::vector<double> xy;
    std::vector<float> values;
    std::vector<int32_t> source;
};

// The same places of a row in its own arrays or in the sort's spare ones; source may be null.
struct RowSpan {
    double *xy;
    float *values;
    int32_t *source;
    // The same k points further on in the three arrays, which is 2k doubles in xy.
    RowSpan From(size_t k) const { return {xy + 2 * k, values + k, source ? source + k : nullptr}; }
};

// Looks at from.source alone, so both spans must have sources or both must lack them.
void CopySpan(const RowSpan &from, const RowSpan &to, size_t n) {
    std::copy(from.xy, from.xy + 2 * n, to.xy);
    std::copy(from.values, from.values + n, to.values);
    if (from.source)
        std::copy(from.source, from.source + n, to.source);
}

// Halves by the middle of the x range, those below it first in their order and the others
// after them in reverse, until a part is shorter than 10 or spans less than 1e-10, which swap
// passes order. Each split writes into the other pair of arrays, so nothing is copied before
// it; a part that ends in the spare arrays is copied back.
void SplitSortSpan(const RowSpan &row, const RowSpan &spare, size_t n, bool inSpare) {
    // inSpare tells which arrays hold the part at present; wherever that is, the sorted result has
    // to end in row.
    const RowSpan &at = inSpare ? spare : row;
    const auto done = [&] {
        if (inSpare)
            CopySpan(spare, row, n);
    };
    if (n < 10) {
        SwapPasses(at.xy, at.values, at.source, n);
        return done();
    }
    double lo = at.xy[0], hi = at.xy[0];
    for (size_t i = 1; i < n; ++i) {
        lo = std::min(lo, at.xy[2 * i]);
        hi = std::max(hi, at.xy[2 * i]);
    }
    // Points of one x stay as they arrived here, which after an earlier split may be the reverse
    // of their first order.
    if (hi - lo == 0)
        return done();
    // Ends the recursion: among doubles that lie too close, the middle could round to one end and
    // a part would stop shrinking. Each split at least halves the width, so a row 2 wide gets
    // below 1e-10 within about 35 levels.
    if (hi - lo < 1e-10) {
        SwapPasses(at.xy, at.values, at.source, n);
        return done();
    }
    // Below the middle to the front in order, the rest to the back in reverse.
    const double middle = (lo + hi) / 2;
    const RowSpan &to = inSpare ? row : spare;
    size_t front = 0, back = n;
    for (size_t i = 0; i < n; ++i) {
        // For x values 1 8 3 9 the middle is 5: 1 and 3 fill places 0 and 1, 8 goes to place 3 and
        // 9 to place 2, giving 1 3 9 8.
        const size_t k = at.xy[2 * i] < middle ? front++ : --back;
        to.xy[2 * k] = at.xy[2 * i];
        to.xy[2 * k + 1] = at.xy[2 * i + 1];
        to.values[k] = at.values[i];
        if (at.source)
            to.source[k] = at.source[i];
    }
    // The arrays just written are now the ones to read, hence the flipped flag. The two parts
    // cover separate places, so neither call disturbs the other.
    SplitSortSpan(row, spare, front, !inSpare);
    SplitSortSpan(row.From(front), spare.From(front), n - front, !inSpare);
}

void SplitSort(double *xy, float *values, int32_t *source, size_t n, SortTemp *temp) {
    if (n < 10) {
        SwapPasses(xy, values, source, n);
        return;
    }
    if (temp->values.size() < n) {
        temp->xy.resize(2 * n);
        temp->values.resize(n);
    }
    // Checked apart from the other two, because an earlier call without sources may have grown
    // those and left this one empty.
    if (source && temp->source.size() < n)
        temp->source.resize(n);
    const RowSpan row{xy, values, source};
    const RowSpan spare{temp->xy.data(), temp->values.data(),
                        source ? temp->source.data() : nullptr};
    SplitSortSpan(row, spare, n, false);
}

bool WriteAt(std::FILE *file, uint64_t offset, const void *data, size_t size, size_t count) {
    // Nothing to write counts as success and leaves the file position alone.
    return count == 0 || (std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0 &&
                          std::fwrite(data, size, count, file) == count);
}

} // namespace

// Sorts indices, not points: the row is cut into its ascending runs, which are merged. The result
// is true only when x ascends strictly, for then a single order is possible and it matches the
// split sort's. With equal x the split sort may reverse points, so false tells the caller to use
// that instead. No points at all give true.
bool RowMergeOrder::Of(const double *xy, size_t n) {
    order.resize(n);
    spare.resize(n);
    runs.clear();
    // Holds the start of each run and then n as the end of the last: x values 1 4 2 3 give 0, 2,
    // 4.
    runs.push_back(0);
    for (size_t i = 0; i < n; ++i) {
        order[i] = static_cast<uint32_t>(i);
        // Equal neighbours also start a new run, as does a NaN, since the test is negated.
        if (i > 0 && !(xy[2 * i - 2] < xy[2 * i]))
            runs.push_back(i);
    }
    runs.push_back(n);
    const auto x = [xy](uint32_t i) { return xy[2 * size_t{i}]; };
    uint32_t *from = order.data(), *to = spare.data();
    // Neighbouring runs merged in pairs until one is left.
    while (runs.size() > 2) {
        size_t kept = 0, k = 0;
        for (; k + 2 < runs.size(); k += 2) {
            size_t i = runs[k], j = runs[k + 1], o = runs[k];
            const size_t middle = runs[k + 1], end = runs[k + 2];
            // Without a branch on the comparison: the runs of the old rows interleave.
            while (i < middle && j < end) {
                const uint32_t a = from[i], b = from[j];
                // Strict, so on a tie the point of the earlier run goes first.
                const bool second = x(b) < x(a);
                to[o++] = second ? b : a;
                j += second;
                i += !second;
            }
            while (i < middle)
                to[o++] = from[i++];
            while (j < end)
                to[o++] = from[j++];
            // kept does not overtake k, so the list of runs can be rewritten while it is still
            // being read.
            runs[kept++] = runs[k];
        }
        // An odd run has no partner but must be copied all the same, because the next round reads
        // from the other array. Bounds 0 2 4 6 become 0 4 6.
        if (k + 1 < runs.size()) {
            std::copy(from + runs[k], from + runs[k + 1], to + runs[k]);
            runs[kept++] = runs[k];
        }
        runs[kept++] = n;
        runs.resize(kept);
        std::swap(from, to);
    }
    // After an odd number of rounds the result lies in spare's memory; the swap exchanges the two
    // buffers without copying.
    if (from != order.data())
        order.swap(spare);
    for (size_t i = 1; i < n; ++i)
        if (!(x(order[i - 1]) < x(order[i])))
            return false;
    return true;
}

void RenormaliseBucketPoints(const BucketRenormalisation &r, double *xy, int64_t *rows, size_t n,
                             bool wide) {
#if defined(__x86_64__) && defined(__GNUC__)
    // The wide routine holds AVX2 instructions, which a processor without them cannot run, so the
    // check is made at run time. Both routes give the same coordinates and rows.
    if (wide && win::HasAvx2())
        return RenormaliseWide(r, xy, rows, n);
#else
    (void)wide;
#endif
    RenormalisePoints(r, xy, rows, n);
}

void SortRowByX(double *xy, float *values, size_t n) {
    SortTemp temp;
    SplitSort(xy, values, nullptr, n, &temp);
}

// Until step 9 the run's frame, scale and grid stay as they were, so a failure on the way leaves
// them describing the old file. Returns 0 or the code it has also put in run->result.
uint32_t WriteBucketFile(NaturalNeighbourRun *run) {
    const uint32_t n = run->pointCount;
    const int32_t h = run->hullFramePoints;
    const uint32_t n2 = n + static_cast<uint32_t>(h);
    // Copies, because step 9 overwrites the run's own values and still needs the old scale
    // afterwards for cellSize and hullMargin.
    const double s = run->scale, cx = run->cx, cy = run->cy;

    // Step 1: the frame points' extents in map units.
    double xmin = 1e308, xmax = -1e308, ymin = 1e308, ymax = -1e308;
    // Only the frame points are measured. A data point that falls above or below their grid gets
    // row -1 and shows up as a short count after step 8.
    for (int32_t i = kFramePoints; i < kFramePoints + h; ++i) {
        const double x = s * run->store.X(i) + cx, y = s * run->store.Y(i) + cy;
        xmin = std::min(xmin, x);
        xmax = std::max(xmax, x);
        ymin = std::min(ymin, y);
        ymax = std::max(ymax, y);
    }
    const double w = xmax - xmin, v = ymax - ymin, d = std::max(w, v);
    // Frame points that span no area leave no grid to lay the points into, and neither do
    // frame points whose area lies beyond the doubles (the sizes below would be infinite).
    if (h == 0 || !(d > 0) || !std::isfinite(d) || !std::isfinite(w * v))
        return run->result = kBucketRowsDiffer;

    // Steps 2 to 4: the bucket step, the start size and the size loop.
    const double e = d * 1e-7;
    // The larger of the two distances, in map units, but no less than 1e-5 of the longer side,
    // which bounds the bucket count when both distances are zero or tiny. The negated test also
    // replaces a NaN.
    double u = std::max(run->coincidentDistance, run->aggregationDistance) * s;
    if (!(u >= d * 1e-5))
        u = d * 1e-5;
    // The side of a square bucket of which 2^18 would cover the area, counted in steps of u. For
    // an area 5120 by 5120 and u = 1 it is 5120 / 512 = 10, so f is 9 and the loop starts at size
    // 10.
    const double start = std::sqrt(w * v * std::ldexp(1.0, -18)) / u;
    const double f = start >= 3 ? std::ceil(start - 1) * u : 2 * u;
    NewGrid g;
    for (double size = f + u;;) {
        if (!Lay(&g, size, xmin, xmax, ymin, ymax, e))
            return run->result = kBucketRowsDiffer;
        const double cells = double(g.columns) * g.rows;
        // Aims at half a point per bucket. An area of 1000 by 1000 with 50 points and u = 1 gives
        // sqrt(1000000 / 100) = 100, so wider is 99 and the size jumps to 100. wider does not
        // depend on size, so this jump happens at most once.
        const double wider = (std::floor(std::sqrt(w * v / (2.0 * n2)) / u) - 1) * u;
        if (n2 / cells < 0.5 && wider > size) {
            size = wider + u;
            continue;
        }
        if (cells <= double(kMaxBucketCells))
            break;
        // Still too many buckets: grow by one step and lay the grid again.
        size += u;
    }

    // Step 5: the new normalisation.
    g.cx = (g.x0 + g.x1) / 2;
    g.cy = (g.y0 + g.y1) / 2;
    g.scale = std::max(g.x1 - g.x0, g.y1 - g.y0) / 2;
    g.left = (g.x0 - g.cx) / g.scale;
    g.right = (g.x1 - g.cx) / g.scale;
    g.bottom = (g.y0 - g.cy) / g.scale;
    g.top = (g.y1 - g.cy) / g.scale;
    g.cell = g.size / g.scale;

    // Step 6: the file and its head.
    const std::string folder = win::GetTempPath();
    if (folder.empty() || win::GetTempFileName(folder, "BAG", &run->bucketFile.name) == 0) {
        // Emptied so that the run does not carry a name for which no file was made.
        run->bucketFile.name.clear();
        return run->result = kBucketFileCreate;
    }
    run->bucketFile.file = OpenRunFile(run->bucketFile.name, false);
    if (!run->bucketFile.file)
        return run->result = kBucketFileCreate;
    // The run holds both this file and the input; on a failure before step 9 they are left open in
    // it.
    std::FILE *out = run->bucketFile.file;

    const AggregationFileHeader &a = run->head;
    BucketFileHeader b;
    // Leaves the reserved bytes as zeros in the file.
    std::memset(&b, 0, sizeof b);
    std::memcpy(b.magic, a.magic, sizeof b.magic);
    b.xmin = xmin;
    b.xmax = xmax;
    b.ymin = ymin;
    b.ymax = ymax;
    b.zmin = a.zmin;
    b.zmax = a.zmax;
    b.inputCount = a.inputCount;
    b.technique = a.technique;
    b.clusterExponent = a.clusterExponent;
    b.coincidentDistance = run->coincidentDistance * s;
    b.coincidentStatistic = a.coincidentStatistic;
    b.aggregationDistance = run->aggregationDistance * s;
    b.statistics = a.statistics;
    b.expectedExponent = a.expectedExponent;
    b.pointTable = a.pointTable;
    b.tableFlags = a.tableFlags;
    std::memcpy(b.description, a.description, sizeof b.description);
    std::memcpy(b.zUnitName, a.zUnitName, sizeof b.zUnitName);
    b.zUnitCode = a.zUnitCode;
    std::memcpy(b.zColumn, a.zColumn, sizeof b.zColumn);
    std::memcpy(b.units, a.units, sizeof b.units);
    b.x0 = g.x0;
    b.x1 = g.x1;
    b.y0 = g.y0;
    b.y1 = g.y1;
    b.scale = g.scale;
    b.pointCount = n2;
    b.counters[0] = a.aggregatedPoints;
    b.counters[1] = a.coincidentPoints;
    b.counters[2] = a.aggregationGroups;
    b.counters[3] = a.coincidentGroups;
    b.counters[4] = a.largestAggregationGroup;
    b.counters[5] = a.largestCoincidentGroup;
    b.maxTriangleSide = run->maxTriangleSideReal;
    b.hullMargin = run->hullMarginReal;
    b.cellSize = run->cellSizeReal;
    b.cornerIncrement = run->cornerIncrement;
    b.method = run->method;
    b.hermitian = run->hermitian;
    b.skewness = run->skewness;
    b.slopeExponent = run->slopeExponent;
    b.slopeWeight = run->slopeWeight;
    b.noOvershoot = run->noOvershoot;
    b.option358 = run->option358;
    b.option360 = run->option360;
    b.option368 = run->option368;
    b.option370 = run->option370;
    b.writeHullTable = run->writeHullTable;
    b.stopAfterHull = run->stopAfterHull;
    b.bucketed = 1;
    std::memcpy(b.coordSys, a.coordSys, sizeof b.coordSys);
    if (!WriteAt(out, 0, &b, sizeof b, 1))
        return run->result = kBucketFileCreate;

    // Step 7: the frame points in the new normalisation, with their rows.
    const auto renormalise = [&](double x, double y, double *nx, double *ny) {
        *nx = (s * x + cx - g.cx) / g.scale;
        *ny = (s * y + cy - g.cy) / g.scale;
        // The same shift that the data points get, so both kinds of point follow one rule at the
        // bucket edges.
        KeepOffEdges(g, nx, ny);
    };
    std::vector<double> frame;
    std::vector<int64_t> frameRow;
    // The frame points of every row in their order, so that a row looks at its own alone.
    std::vector<int32_t> rowFrames, rowFramesStart;
    try {
        frame.resize(2 * static_cast<size_t>(h));
        frameRow.resize(static_cast<size_t>(h));
        rowFrames.resize(static_cast<size_t>(h));
        // One entry more than there are rows, so that row r's frame points lie from entry r up to
        // entry r + 1, the last row included.
        rowFramesStart.assign(static_cast<size_t>(g.rows) + 1, 0);
    } catch (const std::bad_alloc &) {
        return run->result = kBucketRowMemory;
    }
    for (int32_t i = 0; i < h; ++i) {
        renormalise(run->store.X(kFramePoints + i), run->store.Y(kFramePoints + i), &frame[2 * i],
                    &frame[2 * i + 1]);
        frameRow[static_cast<size_t>(i)] = RowOf(g, frame[2 * i + 1]);
        // Counted one place later, so that the running sum turns counts into starts. Frame points
        // in rows 2, 0 and 2 of three give 0 1 1 3.
        if (frameRow[static_cast<size_t>(i)] >= 0)
            ++rowFramesStart[static_cast<size_t>(frameRow[static_cast<size_t>(i)]) + 1];
    }
    for (size_t r = 1; r < rowFramesStart.size(); ++r)
        rowFramesStart[r] += rowFramesStart[r - 1];
    {
        // A copy that moves on as points are placed, while rowFramesStart keeps the starts for
        // step 8.
        std::vector<int32_t> placed(rowFramesStart.begin(), rowFramesStart.end() - 1);
        for (int32_t i = 0; i < h; ++i)
            if (frameRow[static_cast<size_t>(i)] >= 0)
                rowFrames[static_cast<size_t>(placed[static_cast<size_t>(frameRow[i])]++)] = i;
    }

    // Step 8: row by row from the top, taking only the old rows that reach the row. Every
    // point of the file is read and renormalised once: stage 3 has read them all before.
    std::vector<double> inXy, outXy;
    std::vector<float> inValues, outValues;
    std::vector<int64_t> inRow;
    std::vector<double> rowXy;
    std::vector<float> rowValues;
    // Each point's source, kept for the triangulation of stage 8: its index in the
    // AggregationFile, or -1 for a frame point.
    std::vector<int32_t> rowSource, &outSource = run->bucketSource;
    SortTemp temp;
    RowMergeOrder merge;
    try {
        inXy.resize(2 * size_t{n});
        inValues.resize(n);
        inRow.resize(n);
        outXy.resize(2 * size_t{n2});
        outValues.resize(n2);
    } catch (const std::bad_alloc &) {
        return run->result = kBucketRowMemory;
    }
    // Without room for the sources stage 8 triangulates afresh.
    try {
        outSource.assign(n2, -1);
    } catch (const std::bad_alloc &) {
        outSource.clear();
    }
    // n2 is above zero here, since h is, so an empty array can only mean that the memory was
    // refused.
    const bool sources = !outSource.empty();
    if (n > 0 &&
        (std::fseek(run->input, 1024, SEEK_SET) != 0 ||
         std::fread(inXy.data(), 16, n, run->input) != n ||
         std::fseek(run->input, static_cast<long>(run->valueOffset), SEEK_SET) != 0 ||
         std::fread(inValues.data(), 4, n, run->input) != n))
        return run->result = kPointFileShort;
    // Filled by position: the old frame first, then the new one, its edges and its row count.
    const BucketRenormalisation r{s, cx, cy, g.cx, g.cy, g.scale, g.top, g.left, g.cell, g.rows};
    RenormaliseBucketPoints(r, inXy.data(), inRow.data(), n);
    uint64_t written = 0;
    const double oldTop = run->frameY1, oldCell = run->bucketCell;
    // From the new frame through map units to the old frame, then to the old row counted from the
    // top. The clamp keeps heights beyond the old grid on its first or last row, so the lookups
    // below stay in range.
    const auto oldRow = [&](double yNew) {
        const double yOld = (g.scale * yNew + g.cy - cy) / s;
        const double row = std::floor((oldTop - yOld) / oldCell);
        return static_cast<int64_t>(std::clamp(row, 0.0, double(run->rows - 1)));
    };
    // From here on r is the row number and hides the BucketRenormalisation of that name.
    for (int64_t r = 0; r < g.rows; ++r) {
        const double upper = g.top - double(r) * g.cell, lower = g.top - double(r + 1) * g.cell;
        // Widened by a whole new row on either side, far more than rounding and the edge shifts
        // can move a point. Too wide a band costs time only, as inRow decides which points are
        // taken.
        const int64_t firstOld = oldRow(upper + g.cell + 1e-10);
        const int64_t lastOld = oldRow(lower - g.cell - 1e-10);
        const size_t cols = static_cast<size_t>(run->columns);
        const int64_t from = run->bucketStarts[static_cast<size_t>(firstOld) * cols];
        const size_t lastCell = static_cast<size_t>(lastOld) * cols + cols - 1;
        // The end of the last bucket in the band. Buckets lie row after row in the file, so the
        // band is one unbroken stretch of points.
        const int64_t to = run->bucketStarts[lastCell] + run->bucketCounts[lastCell];
        // Starts and counts that do not fit the file are caught before they index the arrays read
        // above.
        if (from < to && (from < 0 || to > int64_t{n}))
            return run->result = kPointFileShort;
        rowXy.clear();
        rowValues.clear();
        rowSource.clear();
        try {
            for (int64_t at = from; at < to; ++at) {
                const size_t i = static_cast<size_t>(at);
                // Neighbouring rows scan overlapping bands; a point has a single row number, so it
                // is taken once.
                if (inRow[i] != r)
                    continue;
                rowXy.push_back(inXy[2 * i]);
                rowXy.push_back(inXy[2 * i + 1]);
                rowValues.push_back(inValues[i]);
                if (sources)
                    rowSource.push_back(static_cast<int32_t>(i));
            }
            for (int32_t k = rowFramesStart[static_cast<size_t>(r)];
                 k < rowFramesStart[static_cast<size_t>(r) + 1]; ++k) {
                const int32_t i = rowFrames[static_cast<size_t>(k)];
                rowXy.push_back(frame[2 * i]);
                rowXy.push_back(frame[2 * i + 1]);
                rowValues.push_back(-1.0f);
                if (sources)
                    rowSource.push_back(-1);
            }
        } catch (const std::bad_alloc &) {
            return run->result = kBucketRowMemory;
        }
        const size_t count = rowValues.size();
        // Tested before the copies below, since the output arrays hold exactly n2 points.
        if (written + count > n2)
            return run->result = kBucketRowsDiffer;
        // A row of a few points the split sort orders by swaps at once.
        bool merged = false;
        if (count >= 10) {
            try {
                merged = merge.Of(rowXy.data(), count);
            } catch (const std::bad_alloc &) {
                // Running out of memory is no failure here: the split sort takes the row over.
                merged = false;
            }
        }
        if (merged) {
            double *xyTo = outXy.data() + 2 * written;
            float *valuesTo = outValues.data() + written;
            for (size_t k = 0; k < count; ++k) {
                const uint32_t i = merge.order[k];
                xyTo[2 * k] = rowXy[2 * size_t{i}];
                xyTo[2 * k + 1] = rowXy[2 * size_t{i} + 1];
                valuesTo[k] = rowValues[i];
            }
            if (sources)
                for (size_t k = 0; k < count; ++k)
                    outSource[written + k] = rowSource[merge.order[k]];
            written += count;
            continue;
        }
        // Reached by short rows and by rows with equal x, whose order the split sort settles.
        SplitSort(rowXy.data(), rowValues.data(), sources ? rowSource.data() : nullptr, count,
                  &temp);
        std::copy(rowXy.begin(), rowXy.end(), outXy.begin() + 2 * static_cast<ptrdiff_t>(written));
        std::copy(rowValues.begin(), rowValues.end(),
                  outValues.begin() + static_cast<ptrdiff_t>(written));
        if (sources)
            std::copy(rowSource.begin(), rowSource.end(),
                      outSource.begin() + static_cast<ptrdiff_t>(written));
        written += count;
    }
    // Fewer points than expected means that some had row -1 or lay outside the old rows scanned
    // for their new one.
    if (written != n2)
        return run->result = kBucketRowsDiffer;
    // The coordinates follow the head and the values follow the coordinates: 1000 points put the
    // values at 1024 + 16000 = 17024, the offset that step 9 stores in the run.
    if (!WriteAt(out, 1024, outXy.data(), 16, n2) ||
        !WriteAt(out, 1024 + 16 * uint64_t{n2}, outValues.data(), 4, n2))
        return run->result = kBucketFileCreate;

    // Step 9: the new frame becomes the run's frame.
    const bool closed = std::fclose(out) == 0;
    run->bucketFile.file = nullptr;
    if (!closed)
        return run->result = kBucketFileCreate;
    std::fclose(run->input);
    run->input = nullptr;
    // The area's vertices are normalised too and must follow the frame; s, cx and cy are still the
    // old values.
    for (size_t i = 0; i + 1 < run->area.xy.size(); i += 2) {
        run->area.xy[i] = (s * run->area.xy[i] + cx - g.cx) / g.scale;
        run->area.xy[i + 1] = (s * run->area.xy[i + 1] + cy - g.cy) / g.scale;
    }
    // The extents are in map units, the frame edges below them in the new normalisation.
    run->extXmin = xmin;
    run->extXmax = xmax;
    run->extYmin = ymin;
    run->extYmax = ymax;
    run->frameX0 = g.left;
    run->frameX1 = g.right;
    run->frameY0 = g.bottom;
    run->frameY1 = g.top;
    run->cx = g.cx;
    run->cy = g.cy;
    run->scale = g.scale;
    run->bucketCell = g.cell;
    run->columns = g.columns;
    run->rows = g.rows;
    run->cells = int64_t{g.columns} * g.rows;
    // Includes the frame points; run->pointCount keeps the data points alone.
    run->bucketPointCount = n2;
    run->valueOffset = 1024 + 16 * uint64_t{n2};
    // Lengths need the ratio of the scales but no shift. With s 100 and a new scale of 125, a size
    // of 0.05 is 5 map units and becomes 0.04.
    run->cellSize *= s / g.scale;
    run->hullMargin *= s / g.scale;
    return 0;
}

} // namespace blend::nn
