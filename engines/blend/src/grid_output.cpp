// The output grid's geometry, the temporary grid of normalised values between the
// interpolation and the output, and the numeric grid written from it (stage 99).
#include "natural_neighbour_run.h"

#include "bvcells/bvcells.h"
#include "ovwin/cpu_features.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include <unistd.h>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace blend::nn {

namespace {

constexpr size_t kOutputReadBytes = size_t{1} << 18;

using TmpFileNameFn = uint32_t (*)(char *);
using CheckForDiskSpaceFn = int32_t (*)(const char *, uint32_t);

std::string Field(const char *text, size_t size) {
    return std::string(text, strnlen(text, size));
}

double GridCount(double extent, double cell) {
    return std::trunc(std::ceil(extent / cell + 0.1));
}

} // namespace

float NullValue() {
    return std::bit_cast<float>(kNullBits);
}

namespace {

// One value; null values stay as they are. False when the value is outside the range all the
// same (a range narrower than a step of single precision), which the grid library refuses.
inline bool Scale(const GridZScale &k, float *value) {
    const float v = *value;
    if (std::bit_cast<uint32_t>(v) == kNullBits || v <= NullValue())
        return true;
    float z = static_cast<float>(std::clamp(k.range * v + k.base, k.zmin, k.zmax));
    if (z < k.zmin)
        z = std::nextafter(z, std::numeric_limits<float>::infinity());
    if (z > k.zmax)
        z = std::nextafter(z, -std::numeric_limits<float>::infinity());
    *value = z;
    return !(z < k.zmin || z > k.zmax);
}

bool ScaleRow(const GridZScale &k, float *row, size_t n) {
    bool inside = true;
    for (size_t i = 0; i < n; ++i)
        inside &= Scale(k, row + i);
    return inside;
}

#if defined(__x86_64__) && defined(__GNUC__)
// ScaleRow four values at a time, with the same double operations in the same order: the
// clamp as std::clamp takes it (the lower end first, a NaN kept), the conversion to single
// precision, and any group with a value that left the range by a step done again one by one.
__attribute__((target("avx2"))) bool ScaleRowWide(const GridZScale &k, float *row, size_t n) {
    const __m256d r = _mm256_set1_pd(k.range), base = _mm256_set1_pd(k.base);
    const __m256d zmin = _mm256_set1_pd(k.zmin), zmax = _mm256_set1_pd(k.zmax);
    const __m128 null = _mm_set1_ps(NullValue());
    const __m128i nullBits = _mm_set1_epi32(static_cast<int32_t>(kNullBits));
    bool inside = true;
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 v = _mm_loadu_ps(row + i);
        const __m128 keep =
            _mm_or_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_castps_si128(v), nullBits)),
                      _mm_cmp_ps(v, null, _CMP_LE_OQ));
        const __m256d d = _mm256_add_pd(_mm256_mul_pd(r, _mm256_cvtps_pd(v)), base);
        __m256d c = _mm256_blendv_pd(d, zmax, _mm256_cmp_pd(zmax, d, _CMP_LT_OQ));
        c = _mm256_blendv_pd(c, zmin, _mm256_cmp_pd(d, zmin, _CMP_LT_OQ));
        const __m128 z = _mm256_cvtpd_ps(c);
        const __m256d back = _mm256_cvtps_pd(z);
        const __m256d off = _mm256_or_pd(_mm256_cmp_pd(back, zmin, _CMP_LT_OQ),
                                         _mm256_cmp_pd(back, zmax, _CMP_GT_OQ));
        if (_mm256_movemask_pd(off) & ~_mm_movemask_ps(keep)) {
            inside &= ScaleRow(k, row + i, 4);
            continue;
        }
        _mm_storeu_ps(row + i, _mm_blendv_ps(z, v, keep));
    }
    return ScaleRow(k, row + i, n - i) && inside;
}
#endif

} // namespace

bool ScaleGridValues(const GridZScale &k, float *values, size_t n, bool wide) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (wide && win::HasAvx2())
        return ScaleRowWide(k, values, n);
#else
    (void)wide;
#endif
    return ScaleRow(k, values, n);
}

void ComputeGridFrame(NaturalNeighbourRun *run) {
    const double u = run->cellSizeReal;
    double xmin, xmax, ymin, ymax, t = 0;
    if (run->hullMode == 1) {
        // The grown hull reaches at most this far from the data, between two corner steps.
        t = run->hullMarginReal / std::cos(run->cornerAngle / 2);
        xmin = run->dataXmin;
        xmax = run->dataXmax;
        ymin = run->dataYmin;
        ymax = run->dataYmax;
    } else {
        xmin = run->regionXmin;
        xmax = run->regionXmax;
        ymin = run->regionYmin;
        ymax = run->regionYmax;
        run->regionXmin = 1e37;
        run->regionXmax = -1e37;
        run->regionYmin = 1e37;
        run->regionYmax = -1e37;
    }
    const double x0 = std::floor((xmin - t) / u - 1.00001) * u;
    const double x1 = std::ceil((xmax + t) / u + 1.00001) * u;
    const double y0 = std::floor((ymin - t) / u - 1.00001) * u;
    const double y1 = std::ceil((ymax + t) / u + 1.00001) * u;
    run->gridX0 = (x0 - run->cx) / run->scale;
    run->gridX1 = (x1 - run->cx) / run->scale;
    run->gridY0 = (y0 - run->cy) / run->scale;
    run->gridY1 = (y1 - run->cy) / run->scale;
    const double columns = GridCount(run->gridX1 - run->gridX0, run->cellSize);
    const double rows = GridCount(run->gridY1 - run->gridY0, run->cellSize);
    const auto count = [](double n) {
        return n >= 0 && n <= 65535 ? static_cast<uint16_t>(n) : uint16_t{0};
    };
    run->gridColumns = count(columns);
    run->gridRows = count(rows);
    run->lastColumn = static_cast<uint16_t>(run->gridColumns - 1);
    run->lastRow = static_cast<uint16_t>(run->gridRows - 1);
    const double e = run->cellSize * 0.0001;
    run->nodeLowX = run->gridX0 - e;
    run->nodeLowY = run->gridY0 - e;
    run->nodeHighX = run->gridX0 + e;
    run->nodeHighY = run->gridY0 + e;
}

uint32_t CheckGridCounts(const NaturalNeighbourRun &run) {
    // A cell so small that the counts leave 16 bits (0 marks them) gives no grid.
    if (run.gridColumns < 2 || run.gridRows < 2)
        return kBadCellSize;
    return 0;
}

uint32_t CreateTemporaryGrid(NaturalNeighbourRun *run) {
    auto tmpFileName =
        reinterpret_cast<TmpFileNameFn>(win::GetProcAddress(run->gate, "ovGetTmpFileName"));
    auto checkForDiskSpace = reinterpret_cast<CheckForDiskSpaceFn>(
        win::GetProcAddress(run->gate, "ovCheckForDiskSpace"));
    if (!tmpFileName || !checkForDiskSpace)
        return run->result = kTempGridCreate;
    std::vector<char> name;
    try {
        name.assign(260, '\0');
    } catch (const std::bad_alloc &) {
        return run->result = kNameMemory;
    }
    tmpFileName(name.data());
    name.back() = '\0';
    run->tempGrid.name = name.data();

    const uint64_t values = uint64_t{run->gridColumns} * run->gridRows;
    const uint64_t bytes = std::min<uint64_t>(4 * values, std::numeric_limits<uint32_t>::max());
    if (checkForDiskSpace(name.data(), static_cast<uint32_t>(bytes)) == 0)
        return run->result = kDiskSpace;
    if (run->tempGrid.name.empty() || !(run->tempGrid.file = OpenRunFile(run->tempGrid.name, true)))
        return run->result = kTempGridCreate;
    if (values <= uint64_t{kHeldGridBlocks} * kGridBlock) {
        if (ftruncate(fileno(run->tempGrid.file), static_cast<off_t>(4 * values)) != 0)
            return run->result = kDiskSpace;
        run->tempGridHeld = true;
        return 0;
    }

    std::vector<float> block;
    try {
        block.assign(kGridBlock, NullValue());
    } catch (const std::bad_alloc &) {
        return run->result = kNullBlockMemory;
    }
    for (uint64_t done = 0; done < values;) {
        const size_t count = static_cast<size_t>(std::min<uint64_t>(values - done, kGridBlock));
        if (std::fwrite(block.data(), 4, count, run->tempGrid.file) != count)
            return run->result = kDiskSpace;
        done += count;
    }
    if (std::fflush(run->tempGrid.file) != 0)
        return run->result = kDiskSpace;
    return 0;
}

void GridValueRange(const NaturalNeighbourRun &run, double *zmin, double *zmax) {
    const float m = run.valueMin, big = run.valueMax;
    const float d = big - m;
    const float e = d * 0.00001f;
    const double r = run.valueRange, base = run.zmin;
    if (d != 0) {
        const double lo = r * static_cast<float>(m - e) + base;
        const double hi = r * static_cast<float>(big + e) + base;
        // A flat range widened below a negative value runs downward.
        *zmin = std::min(lo, hi);
        *zmax = std::max(lo, hi);
        return;
    }
    // One value everywhere: a band around it, as wide below a negative value as above a
    // positive one.
    const double v = r * m + base;
    const double w = v != 0 ? std::fabs(v) * 0.00001 : 0.00001;
    *zmin = v - w;
    *zmax = v + w;
}

uint32_t WriteOutputGrid(NaturalNeighbourRun *run, const char *outputGrid) {
    std::FILE *temp = run->tempGrid.file;
    if (!temp)
        return run->result = kTempGridCreate;
    std::rewind(temp);
    const double s = run->scale;
    const std::string description = Field(run->head.description, sizeof run->head.description);
    GridHeader *grid = nullptr;
    const uint16_t columns = run->gridColumns, rows = run->gridRows;
    if (ApiErrorCode code = ovCreateGrid(&grid, outputGrid, run->head.coordSys,
                                         s * run->gridX0 + run->cx, s * run->gridX1 + run->cx,
                                         s * run->gridY0 + run->cy, s * run->gridY1 + run->cy,
                                         columns, rows, OV_GRID_NUMERIC, 0, description.c_str()))
        return run->result = code;

    // The temporary grid is read a block of rows at a time.
    const size_t blockRows = std::clamp<size_t>(kOutputReadBytes / (4 * size_t{columns} + 1), 1,
                                                std::max<size_t>(rows, 1));
    std::vector<float> block;
    try {
        block.resize(blockRows * columns);
    } catch (const std::bad_alloc &) {
        ovCancelGridCreate(grid);
        return run->result = kOutputRowMemory;
    }
    double zmin, zmax;
    GridValueRange(*run, &zmin, &zmax);
    if (!(zmin <= zmax)) {
        // No node received a value: the grid library refuses the reversed range.
        ovCancelGridCreate(grid);
        return run->result = OV_API_ERROR(OV_ERR_Z_RANGE);
    }
    NumericGridInfo *info = grid->numericInfo;
    info->zMin = zmin;
    info->zMax = zmax;
    info->zUnitsCode = run->head.zUnitCode;
    if (info->zUnitsText) {
        const std::string units = Field(run->head.zUnitName, sizeof run->head.zUnitName);
        std::memset(info->zUnitsText, 0, OV_Z_UNITS_CAPACITY + 1);
        std::memcpy(info->zUnitsText, units.data(), std::min<size_t>(units.size(), 32));
    }

    const GridZScale scale{run->valueRange, run->zmin, zmin, zmax};
    // Values that stage 9 handed over are taken where they are.
    const bool inMemory = run->heldGrid.size() >= size_t{columns} * rows;
    for (size_t first = 0; first < rows;) {
        const size_t want = std::min<size_t>(blockRows, rows - first);
        float *const values = inMemory ? run->heldGrid.data() + first * columns : block.data();
        const size_t got = inMemory ? want * columns : std::fread(values, 4, want * columns, temp);
        const size_t held = columns > 0 ? got / columns : want;
        bool inside = true;
        for (size_t k = 0; k < held; ++k)
            inside &= ScaleGridValues(scale, values + k * columns, columns);
        // The rows of a block in one write; a row with a value the library refuses is left
        // out by writing the rows one by one, as is everything when the write fails.
        if (held > 0 &&
            (!inside || ovWriteGRDBlock(grid, static_cast<uint16_t>(first), 0,
                                        static_cast<uint16_t>(held), columns, values) != 0))
            for (size_t k = 0; k < held; ++k)
                ovWriteGRDRow(grid, static_cast<uint16_t>(first + k), 0, columns,
                              values + k * columns);
        if (held < want) {
            ovCancelGridCreate(grid);
            return run->result = kTempGridCreate;
        }
        first += want;
    }
    if (ApiErrorCode code = ovFinishGridCreate(grid)) {
        ovCancelGridCreate(grid);
        return run->result = code;
    }
    std::fclose(temp);
    run->tempGrid.file = nullptr;
    return 0;
}

} // namespace blend::nn
