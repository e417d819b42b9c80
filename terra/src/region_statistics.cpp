// Region statistics: the values of a numeric grid with 2-byte cells inside one region of a
// host table. One pass over the rows the region spans counts the nodes inside by stored code
// into a histogram of every code; sum, mean, median and standard deviation come from the
// histogram, so their cost does not grow with the region.
#include "bvcells/bvcells.h"
#include "bvterra/bvterra.h"

#include "call_outs.h"
#include "file_services.h"
#include "region_spans.h"

#include <cmath>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

namespace {

using terra::RegionBuild;

// Turns one region row of a table and an open numeric grid into a RegionStatistics record.
// RegionStats checks the grid, builds the spans of nodes inside the region, then walks them and
// fills two things side by side: the bins, and a Tally of node counts and extremes. Results reads
// both afterwards, so they must describe the same nodes. Every error returns before the caller's
// record is written, and the exported entry passes nonzero codes through terra::Fail.
constexpr ApiErrorCode kBadArgument = OV_API_ERROR(OV_ERR_INVALID);
constexpr ApiErrorCode kWrongKind = OV_API_ERROR(OV_ERR_WRONG_KIND);
constexpr ApiErrorCode kRowBufferMemory = 0x20715105u;
constexpr ApiErrorCode kHistogramMemory = OV_API_ERROR(OV_ERR_MEMORY);
constexpr size_t kPathLimit = 259;
constexpr size_t kBins = 65536;

// The null of single-precision producers, widened.
constexpr double kNoValue = static_cast<double>(-1e37f);

struct Bin {
    uint32_t count;
    float value;
};

// Bin 0 counts null nodes; bin i stands for the 2-byte code i.
std::vector<Bin> NewHistogram(const NumericGridInfo &info) {
    std::vector<Bin> bins(kBins);
    // Code 1 stands for zMin itself and each further code adds one step, so code 3 is zMin + 2 *
    // step. That is why the loop below uses i - 1.
    const double step = (info.zMax - info.zMin) / OV_CODE_STEPS_16;
    bins[0] = {0, 0.0f};
    for (size_t i = 1; i < kBins; ++i)
        bins[i] = {0, static_cast<float>(info.zMin + static_cast<double>(i - 1) * step)};
    return bins;
}

struct Tally {
    uint64_t inside = 0, valued = 0;
    // These start values make the first valued node both smallest and largest. Until then smallest
    // is no valid bin index.
    uint32_t smallest = UINT32_MAX, largest = 0;
    int32_t minRow = 0, minCol = 0, maxRow = 0, maxCol = 0;
};

// Used when no node inside has a value, including when no node is inside at all. The minimum lies
// above the maximum, which marks the range as empty.
RegionStatistics NoValueRecord() {
    RegionStatistics s;
    s.minimum = static_cast<double>(1e37f);
    s.maximum = kNoValue;
    s.percentNull = 100;
    s.mean = s.median = kNoValue;
    s.count = 0;
    s.range = s.standardDeviation = s.coefficientOfVariation = s.volume = s.sum = kNoValue;
    s.minimumX = s.minimumY = s.maximumX = s.maximumY = kNoValue;
    return s;
}

// The early return must stay first: it keeps t.smallest from indexing past the bins and both
// divisors, inside and count, above zero.
RegionStatistics Results(const GridHeader &g, const std::vector<Bin> &bins, const Tally &t) {
    if (t.valued == 0)
        return NoValueRecord();
    RegionStatistics s;
    const auto count = static_cast<double>(t.valued);
    s.minimum = bins[t.smallest].value;
    s.maximum = bins[t.largest].value;
    s.percentNull = static_cast<double>(bins[0].count) / static_cast<double>(t.inside) * 100;
    s.range = s.maximum - s.minimum;
    double sum = 0;
    for (size_t i = 1; i < kBins; ++i)
        sum += bins[i].count * static_cast<double>(bins[i].value);
    s.sum = sum;
    s.mean = sum / count;
    // The median is the value at sorted position half, counted from 0. With codes 5, 5, 7, 9 half
    // is 2; running is 2 after bin 5, which is not enough, and 3 at bin 7, so the upper of the two
    // middle values is taken without averaging.
    const uint64_t half = t.valued / 2;
    uint64_t running = 0;
    s.median = bins[t.largest].value;
    for (size_t i = 1; i < kBins; ++i) {
        running += bins[i].count;
        if (running > half) {
            s.median = bins[i].value;
            break;
        }
    }
    // A second walk is needed because the deviations depend on the finished mean. Dividing by
    // count gives the population form: values 2 and 4 have mean 3, squares 2 and deviation 1.
    double squares = 0;
    for (size_t i = 1; i < kBins; ++i) {
        double d = s.mean - bins[i].value;
        squares += bins[i].count * d * d;
    }
    s.count = count;
    s.standardDeviation = std::sqrt(squares / count);
    s.coefficientOfVariation = s.standardDeviation / s.mean;
    // In the grid's horizontal units squared times its z units, given that both are lengths.
    const bool lengths = terra::MetresPerUnit(static_cast<int16_t>(g.unitsCode)) != 0 &&
                         terra::MetresPerUnit(g.numericInfo->zUnitsCode) != 0;
    s.volume = lengths ? sum * g.cellSize * g.cellSize : 0.0;
    // Nodes lie on the box edges: column 0 at xmin, row 0 at ymax, with y falling as rows grow.
    s.minimumX = g.xmin + t.minCol * g.cellSize;
    s.minimumY = g.ymax - t.minRow * g.cellSize;
    s.maximumX = g.xmin + t.maxCol * g.cellSize;
    s.maximumY = g.ymax - t.maxRow * g.cellSize;
    return s;
}

ApiErrorCode RegionStats(const std::string &tablePath, int32_t row, GridHeader *grid,
                         RegionStatistics *out, ProgressCallback callback) {
    // Written as a negated comparison so that a NaN cell size is refused along with zero and
    // negative ones.
    if (!grid || !out || !grid->coordSys || !(grid->cellSize > 0))
        return kBadArgument;
    // The histogram has a bin for every 2-byte code and no more.
    if (grid->gridType == OV_GRID_CLASSIFIED ||
        (grid->gridType == OV_GRID_NUMERIC && grid->bytesPerValue != 2))
        return kWrongKind;
    if (grid->gridType != OV_GRID_NUMERIC || !grid->numericInfo)
        return kBadArgument;
    GridHeader &g = *grid;

    terra::RegionRings rings;
    if (ApiErrorCode r = terra::LoadRegionRow(tablePath.c_str(), row, grid, &rings))
        return r;
    if (ApiErrorCode r = terra::PrepareRings(&rings, RegionBuild::kExistingGrid))
        return r;
    terra::OrderRingsByArea(&rings);
    terra::ClassifyRings(&rings);
    // Taken before NormaliseRings, which may change the rings, because the row limits below
    // compare this extent with the grid's own ymin and ymax.
    const terra::RegionExtent extent = terra::ExtentOf(rings);
    const terra::NodeFrame frame = terra::NodeFrame::ForGrid(g);
    terra::NormaliseRings(frame, RegionBuild::kExistingGrid, &rings);
    terra::SpanTable spans;
    if (ApiErrorCode r =
            terra::BuildSpanTable(rings, frame, RegionBuild::kExistingGrid, &spans, nullptr))
        return r;

    std::vector<int32_t> codes;
    try {
        codes.resize(g.ncols);
    } catch (const std::bad_alloc &) {
        return kRowBufferMemory;
    }
    std::vector<Bin> bins;
    try {
        bins = NewHistogram(*g.numericInfo);
    } catch (const std::bad_alloc &) {
        return kHistogramMemory;
    }

    // The rows of the region's vertical extent, laid outward onto the lattice of two cells.
    const double twice = 2 * g.cellSize, gridBottom = g.ymin, gridTop = g.ymax;
    // With cell size 10 the lattice step is 20, so an extent from 33 to 75 within the grid becomes
    // 20 to 80. The small eps keeps rows lying exactly on either limit despite rounding.
    const double bottom = std::floor(std::max(extent.ymin, gridBottom) / twice) * twice;
    const double top = std::ceil(std::min(extent.ymax, gridTop) / twice) * twice;
    const double eps = (top - bottom) * 1e-10;

    Tally t;
    int32_t last = 0;
    for (int32_t r = 0; r < g.nrows; ++r) {
        // This pass reports the upper half of the scale, from 50 at row 0; with 100 rows, row 1
        // gives 51 and row 99 gives 100. The callback runs only when the percentage has grown.
        auto p = 50 + static_cast<int32_t>(r * 50.0 / g.nrows + 0.5);
        if (p > last) {
            last = p;
            if (callback)
                callback(p);
        }
        double y = g.ymax - r * g.cellSize;
        // Rows outside the limits or without spans are skipped before the costly step, reading the
        // row from the grid.
        if (!(y - eps < top && y + eps > bottom) || spans.SpanCount(r) == 0)
            continue;
        if (ApiErrorCode rc = ovGetRawNodeRow(&g, static_cast<uint16_t>(r), codes.data()))
            return rc;
        for (int32_t k = 0; k < spans.SpanCount(r); ++k) {
            int32_t s = spans.Start(r, k), e = spans.End(r, k);
            // The end column belongs to the span, so a span from 4 to 6 counts three nodes.
            for (int32_t col = s; col <= e; ++col) {
                // Keeps the low 16 bits, so a sign-extended -1 becomes 65535 and the code always
                // fits the bins.
                auto c = static_cast<uint32_t>(codes[static_cast<size_t>(col)]) & 0xFFFFu;
                ++t.inside;
                if (c != 0) {
                    // Codes can be compared in place of values because values rise with the code
                    // when zMax is above zMin. The strict tests keep the first node met among
                    // equals, here and for the largest.
                    if (c < t.smallest) {
                        t.smallest = c;
                        t.minRow = r;
                        t.minCol = col;
                    }
                    if (c > t.largest) {
                        t.largest = c;
                        t.maxRow = r;
                        t.maxCol = col;
                    }
                    ++t.valued;
                }
                ++bins[c].count;
            }
        }
    }
    *out = Results(g, bins, t);
    return 0;
}

} // namespace

extern "C" BVTERRA_API ApiErrorCode ovRegionStats(const char *tablePath, int32_t row,
                                                  GridHeader *grid, RegionStatistics *out,
                                                  ProgressCallback progress) {
    ApiErrorCode result = 0;
    try {
        // A null path becomes an empty one, since a std::string must not be built from null.
        // Longer paths are cut to the limit, not refused.
        std::string path = tablePath ? tablePath : "";
        if (path.size() > kPathLimit)
            path.resize(kPathLimit);
        result = RegionStats(path, row, grid, out, progress);
    } catch (const std::bad_alloc &) {
        // Catches allocation failures outside the two buffers that have their own codes, so that
        // they do not leave through the C interface.
        result = OV_API_ERROR(OV_ERR_MEMORY);
    }
    return result ? terra::Fail(result) : 0;
}
BVTERRA_TWIN(ovRegionStatsStdCall, ovRegionStats)
