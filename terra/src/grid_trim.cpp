// Grid trimming: a grid cut down to one region of a host table. The new grid keeps the
// source's kind, system, description and cell size; its extent is the region's box laid
// onto a lattice of two cells and kept inside the grid, and every node outside the region is
// null. The source is read twice, once for the z range of the nodes inside and once for
// their values; trimming cannot be cancelled.
#include "bvcells/bvcells.h"
#include "bvterra/bvterra.h"

#include "call_outs.h"
#include "output_grid.h"
#include "region_spans.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

using terra::RegionBuild;

constexpr ApiErrorCode kBadArgument = OV_API_ERROR(OV_ERR_INVALID);
constexpr ApiErrorCode kRowBufferMemory = 0x20715105u;
constexpr ApiErrorCode kSpanReversed = 0x2071e321u;
constexpr ApiErrorCode kRegionOutsideGrid = 0x24000159u;
constexpr size_t kPathLimit = 259;

// The offset of the node lattice from the origin, 0 when the nodes lie on multiples of the
// cell size within the noise of the division.
double LatticeOffset(double origin, double cell) {
    double off = std::fmod(origin, cell);
    double share = std::fabs(off / cell);
    return share < 1e-8 || 1 - share < 1e-8 ? 0.0 : off;
}

struct OutputBox {
    double xmin, xmax, ymin, ymax;
    int32_t cols = 0, rows = 0, colOffset = 0;
    bool Empty() const { return !(xmin <= xmax) || !(ymin <= ymax); }
};

// A count of the box, 0 when it could not be a grid's.
int32_t Count(double value) {
    return value >= 0 && value <= 65535 ? static_cast<int32_t>(value) : 0;
}

// The region's box inside the grid, laid outward onto the lattice of two cells, so that it
// holds every node of the region's box and up to two cells more on each side.
OutputBox BoxOnLattice(const GridHeader &g, const terra::RegionExtent &region) {
    // The record is packed: its fields are taken by value.
    const double cell = g.cellSize, twice = 2 * cell;
    const double gx0 = g.xmin, gx1 = g.xmax, gy0 = g.ymin, gy1 = g.ymax;
    const double offX = LatticeOffset(gx0, cell), offY = LatticeOffset(gy0, cell);
    double xmin = std::max(region.xmin, gx0), xmax = std::min(region.xmax, gx1);
    double ymin = std::max(region.ymin, gy0), ymax = std::min(region.ymax, gy1);
    OutputBox box;
    box.xmin = std::max(std::floor(xmin / twice) * twice + offX, gx0);
    box.xmax = std::min(std::ceil(xmax / twice) * twice + offX, gx1);
    box.ymin = std::max(std::floor(ymin / twice) * twice + offY, gy0);
    box.ymax = std::min(std::ceil(ymax / twice) * twice + offY, gy1);
    if (!box.Empty()) {
        box.cols = Count(std::trunc((box.xmax - box.xmin) / cell + 1.01));
        box.rows = Count(std::trunc((box.ymax - box.ymin) / cell + 1.01));
        box.colOffset = Count(std::trunc((box.xmin - gx0) / cell + 0.01));
    }
    return box;
}

// Progress over both passes: each percentage once, rising; the answer is not heeded.
class Progress {
public:
    explicit Progress(ProgressCallback callback) : callback_(callback) {}
    void Report(int32_t base, int32_t row, int32_t rows) {
        auto p = base + static_cast<int32_t>(row * 50.0 / rows + 0.5);
        if (p <= last_)
            return;
        last_ = p;
        if (callback_)
            callback_(p);
    }

private:
    ProgressCallback callback_;
    int32_t last_ = 0;
};

// Stored codes to values: code c (not 0) stands for zMin + (c - 1) x step, the step held in
// single precision as the file's readers hold it.
struct Decoder {
    double zMin = 0;
    float step = 0;
    explicit Decoder(const GridHeader &g) {
        if (!g.numericInfo)
            return;
        double steps = g.bytesPerValue == 4 ? OV_CODE_STEPS_32 : OV_CODE_STEPS_16;
        zMin = g.numericInfo->zMin;
        step = static_cast<float>((g.numericInfo->zMax - zMin) / steps);
    }
    float operator()(uint32_t code) const {
        return static_cast<float>(static_cast<double>(code - 1u) * step + zMin);
    }
};

struct Trim {
    GridHeader *source;
    std::string tablePath;
    int32_t row;
    std::string outputName;
    ProgressCallback callback;
};

bool RowInside(double y, double eps, double bottom, double top) {
    return y - eps < top && y + eps > bottom;
}

// The smallest nonzero and the largest code of the nodes inside the region.
ApiErrorCode FirstPass(const Trim &t, const terra::SpanTable &spans, const OutputBox &box,
                       std::vector<int32_t> *codes, Progress *progress, uint32_t *smallest,
                       uint32_t *largest) {
    GridHeader &g = *t.source;
    const double eps = (box.ymax - box.ymin) * 1e-10;
    *smallest = UINT32_MAX;
    *largest = 0;
    for (int32_t r = 0; r < g.nrows; ++r) {
        progress->Report(0, r, g.nrows);
        double y = g.ymax - r * g.cellSize;
        if (!RowInside(y, eps, box.ymin, box.ymax))
            continue;
        if (ApiErrorCode rc = ovGetRawNodeRow(&g, static_cast<uint16_t>(r), codes->data()))
            return rc;
        for (int32_t k = 0; k < spans.SpanCount(r); ++k) {
            int32_t s = spans.Start(r, k), e = spans.End(r, k);
            if (e < s - 1)
                return kSpanReversed;
            for (int32_t col = s; col <= e; ++col) {
                auto c = static_cast<uint32_t>((*codes)[static_cast<size_t>(col)]);
                if (c != 0 && c < *smallest)
                    *smallest = c;
                if (c > *largest)
                    *largest = c;
            }
        }
    }
    return 0;
}

// The new grid's z range from the codes inside; a range far narrower than the source's is
// widened by half a percent of the source's range on each side.
void SetNumericInfo(const GridHeader &source, const Decoder &decode, uint32_t smallest,
                    uint32_t largest, GridHeader *grid) {
    const NumericGridInfo &from = *source.numericInfo;
    float low = decode(smallest), high = decode(largest);
    double range = from.zMax - from.zMin;
    if (range > 0 && (high - low) / static_cast<float>(range) < 1e-5f) {
        high = static_cast<float>(high + range * 0.005);
        low = static_cast<float>(low - range * 0.005);
    }
    NumericGridInfo *info = grid->numericInfo;
    info->zMin = low;
    info->zMax = high;
    info->zUnitsCode = from.zUnitsCode;
    if (info->zUnitsText) {
        const char *text = from.zUnitsText ? from.zUnitsText : "";
        std::strncpy(info->zUnitsText, text, OV_Z_UNITS_CAPACITY);
        info->zUnitsText[OV_Z_UNITS_CAPACITY] = '\0';
    }
    // Packed fields, taken by value.
    const uint16_t count = from.inflectionCount;
    info->inflectionCount = count < OV_MAX_INFLECTIONS ? count : OV_MAX_INFLECTIONS;
    std::memcpy(info->inflections, from.inflections,
                sizeof(ColourInflection) * info->inflectionCount);
}

// The values of the nodes inside, row by row into the new grid; rows the source does not
// reach are written null.
ApiErrorCode SecondPass(const Trim &t, const terra::SpanTable &spans, const OutputBox &box,
                        const Decoder &decode, std::vector<int32_t> *codes,
                        std::vector<float> *values, std::vector<uint16_t> *indices,
                        Progress *progress, GridHeader *grid) {
    GridHeader &g = *t.source;
    const bool numeric = g.gridType == OV_GRID_NUMERIC;
    const double eps = (box.ymax - box.ymin) * 1e-10;
    const auto cols = static_cast<uint16_t>(box.cols);
    const auto offset = static_cast<size_t>(box.colOffset);
    int32_t outRow = 0;
    for (int32_t r = 0; r < g.nrows; ++r) {
        progress->Report(50, r, g.nrows);
        double y = g.ymax - r * g.cellSize;
        if (!(y - eps < box.ymax) || outRow >= box.rows)
            continue;
        if (ApiErrorCode rc = ovGetRawNodeRow(&g, static_cast<uint16_t>(r), codes->data()))
            return rc;
        if (numeric)
            terra::FillNullFloats(values->data() + offset, cols);
        else
            terra::FillZeroWords(indices->data() + offset, cols);
        for (int32_t k = 0; k < spans.SpanCount(r); ++k) {
            int32_t s = spans.Start(r, k), e = spans.End(r, k);
            for (int32_t col = s; col <= e; ++col) {
                auto c = static_cast<uint32_t>((*codes)[static_cast<size_t>(col)]);
                if (c == 0)
                    continue;
                if (numeric)
                    (*values)[static_cast<size_t>(col)] = decode(c);
                else
                    (*indices)[static_cast<size_t>(col)] = static_cast<uint16_t>(c);
            }
        }
        auto row = static_cast<uint16_t>(outRow);
        ApiErrorCode rc = numeric ? ovWriteGRDRow(grid, row, 0, cols, values->data() + offset)
                                  : ovWriteGRCRow(grid, row, 0, cols, indices->data() + offset);
        if (rc)
            return rc;
        ++outRow;
    }
    for (; outRow < box.rows; ++outRow)
        if (ApiErrorCode rc = ovWriteGRDNullRow(grid, static_cast<uint16_t>(outRow)))
            return rc;
    return 0;
}

ApiErrorCode TrimGrid(const Trim &t) {
    GridHeader *g = t.source;
    if (!g || !g->coordSys || t.outputName.empty() || !(g->cellSize > 0) || g->ncols == 0 ||
        g->nrows == 0)
        return kBadArgument;

    terra::RegionRings rings;
    if (ApiErrorCode r = terra::LoadRegionRow(t.tablePath.c_str(), t.row, g, &rings))
        return r;
    if (ApiErrorCode r = terra::PrepareRings(&rings, RegionBuild::kExistingGrid))
        return r;
    terra::OrderRingsByArea(&rings);
    terra::ClassifyRings(&rings);

    // Other kinds of grid would leave the trim tool a file to open that was never written.
    const bool numeric = g->gridType == OV_GRID_NUMERIC;
    if ((!numeric && g->gridType != OV_GRID_CLASSIFIED) || (numeric && !g->numericInfo))
        return kBadArgument;

    const OutputBox box = BoxOnLattice(*g, terra::ExtentOf(rings));
    const terra::NodeFrame frame = terra::NodeFrame::ForGrid(*g);
    terra::NormaliseRings(frame, RegionBuild::kExistingGrid, &rings);
    terra::SpanTable spans;
    if (ApiErrorCode r =
            terra::BuildSpanTable(rings, frame, RegionBuild::kExistingGrid, &spans, nullptr))
        return r;

    // Both buffers as wide as the source; the output slice starts at the column offset.
    const size_t width = std::max<size_t>(g->ncols, static_cast<size_t>(box.colOffset) +
                                                        static_cast<size_t>(box.cols));
    std::vector<int32_t> codes;
    std::vector<float> values;
    std::vector<uint16_t> indices;
    try {
        codes.resize(width);
        if (numeric)
            values.resize(width);
        else
            indices.resize(width);
    } catch (const std::bad_alloc &) {
        return kRowBufferMemory;
    }

    Progress progress(t.callback);
    uint32_t smallest = 0, largest = 0;
    if (ApiErrorCode r = FirstPass(t, spans, box, &codes, &progress, &smallest, &largest))
        return r;
    if (box.Empty())
        return kRegionOutsideGrid;

    terra::OutputGrid grid;
    if (ApiErrorCode r =
            grid.Create(t.outputName.c_str(), g->coordSys, box.xmin, box.xmax, box.ymin, box.ymax,
                        static_cast<uint16_t>(box.cols), static_cast<uint16_t>(box.rows),
                        g->gridType, g->dataKind, g->description))
        return r;
    const Decoder decode(*g);
    if (numeric) {
        SetNumericInfo(*g, decode, smallest, largest, grid.Get());
    } else if (ApiErrorCode r = ovCopyGRCDict(g, grid.Get())) {
        return r;
    }
    if (ApiErrorCode r =
            SecondPass(t, spans, box, decode, &codes, &values, &indices, &progress, grid.Get()))
        return r;
    return grid.Finish();
}

std::string Bounded(const char *text) {
    std::string s = text ? text : "";
    if (s.size() > kPathLimit)
        s.resize(kPathLimit);
    return s;
}

} // namespace

extern "C" BVTERRA_API ApiErrorCode ovTrimGrid(const char *tablePath, int32_t row, GridHeader *grid,
                                               const char *outputName, ProgressCallback progress) {
    ApiErrorCode result = 0;
    try {
        result = TrimGrid({grid, Bounded(tablePath), row, Bounded(outputName), progress});
    } catch (const std::bad_alloc &) {
        result = OV_API_ERROR(OV_ERR_MEMORY);
    }
    return result ? terra::Fail(result) : 0;
}
BVTERRA_TWIN(ovTrimGridStdCall, ovTrimGrid)
