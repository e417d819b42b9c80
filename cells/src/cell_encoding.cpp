#include "cell_encoding.h"

#include "bvcells/api_error.h"
#include "grid_file.h"
#include "grid_io.h"
#include "grid_record.h"
#include "ovwin/cpu_features.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define CELLS_ENCODE_AVX2 1
#endif

namespace cells {

bool LayoutUsable(const GridHeader &grid) {
    return grid.ncols >= 2 && grid.nrows >= 2 && grid.bytesPerValue == BytesPerValue(grid.dataKind);
}

bool NumericCells(const GridHeader &grid) {
    return grid.gridType == OV_GRID_NUMERIC && grid.numericInfo &&
           (grid.bytesPerValue == 2 || grid.bytesPerValue == 4);
}

bool BlockInside(const GridHeader &grid, uint32_t firstRow, uint32_t firstCol, uint32_t rowCount,
                 uint32_t colCount) {
    return firstRow < grid.nrows && firstRow + rowCount <= grid.nrows &&
           firstCol + colCount <= grid.ncols;
}

namespace {

// Counting instead of stopping at the first keeps the loop free of branches.
uint32_t CountOutside(const float *values, uint32_t count, float lo, float hi) {
    uint32_t outside = 0;
    for (uint32_t i = 0; i < count; ++i) {
        float v = values[i];
        outside += static_cast<uint32_t>(v > kNullF) &
                   (static_cast<uint32_t>(v < lo) | static_cast<uint32_t>(v > hi));
    }
    return outside;
}

// A loop the compiler can vectorise.
void EncodeCodes16(const float *values, uint32_t n, double zMin, double factor, uint16_t *codes) {
    for (uint32_t i = 0; i < n; ++i) {
        float v = values[i];
        double d = factor * (static_cast<double>(v) - zMin) + 1.5;
        d = d > 0.0 ? d : 0.0;
        d = d < 65535.0 ? d : 65535.0;
        int32_t code = static_cast<int32_t>(d);
        codes[i] = static_cast<uint16_t>(v > kNullF ? code : 0);
    }
}

#ifdef CELLS_ENCODE_AVX2
// Four codes of the loop above: the same double operations in the same order, its two limits
// as a maximum with zero (which gives zero for a NaN, as the loop does) and a minimum with
// 65535, then the null mask.
__attribute__((target("avx2"), always_inline)) inline __m128i FourCodes(__m128 v, __m256d zMin,
                                                                       __m256d factor,
                                                                       __m128 nullLimit) {
    __m256d d = _mm256_cvtps_pd(v);
    d = _mm256_add_pd(_mm256_mul_pd(factor, _mm256_sub_pd(d, zMin)), _mm256_set1_pd(1.5));
    d = _mm256_min_pd(_mm256_max_pd(d, _mm256_setzero_pd()), _mm256_set1_pd(65535.0));
    return _mm_and_si128(_mm256_cvttpd_epi32(d), _mm_castps_si128(_mm_cmpgt_ps(v, nullLimit)));
}

// EncodeCodes16 four doubles wide, for processors that have it; every code is the same.
__attribute__((target("avx2"))) void EncodeCodes16Wide(const float *values, uint32_t n,
                                                       double zMin, double factor,
                                                       uint16_t *codes) {
    const __m256d zMins = _mm256_set1_pd(zMin), factors = _mm256_set1_pd(factor);
    const __m128 nullLimit = _mm_set1_ps(kNullF);
    uint32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        __m128i low = FourCodes(_mm_loadu_ps(values + i), zMins, factors, nullLimit);
        __m128i high = FourCodes(_mm_loadu_ps(values + i + 4), zMins, factors, nullLimit);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(codes + i), _mm_packus_epi32(low, high));
    }
    EncodeCodes16(values + i, n - i, zMin, factor, codes + i);
}

#endif

// The value stored for v: the nearer end of the range for a number outside it. The ends are
// the floats just inside the range, so that a clamped value never falls below code 1.
inline float Clamped(const RangeTest &range, float v) {
    if (!(v > kNullF))
        return v;
    if (v < range.lo)
        return range.lo;
    if (v > range.hi)
        return range.hi;
    return v;
}

} // namespace

RangeTest::RangeTest(const NumericGridInfo &info) {
    double zMin = info.zMin, zMax = info.zMax;
    lo = static_cast<float>(zMin);
    if (static_cast<double>(lo) < zMin)
        lo = std::nextafter(lo, std::numeric_limits<float>::infinity());
    hi = static_cast<float>(zMax);
    if (static_cast<double>(hi) > zMax)
        hi = std::nextafter(hi, -std::numeric_limits<float>::infinity());
    // A range of non-numbers lets no value in.
    if (std::isnan(zMin) || std::isnan(zMax)) {
        lo = std::numeric_limits<float>::infinity();
        hi = -lo;
    }
}

bool RangeTest::Outside(float v) const {
    return v > kNullF && (v < lo || v > hi);
}

bool RangeTest::AnyOutside(const float *values, uint32_t count) const {
    return CountOutside(values, count, lo, hi) != 0;
}

void EncodeValues(const GridHeader &g, const float *values, uint32_t count, uint8_t *out) {
    CodeEncoder encode(g.numericInfo->zMin, g.numericInfo->zMax, g.bytesPerValue);
    if (g.bytesPerValue == 2) {
        // The same codes as CodeEncoder, in a form the compiler can vectorise: values are
        // inside the range or null here, so the 16-bit limit is never reached by a number.
        const double zMin = encode.zMin, factor = encode.factor;
        auto *codes = reinterpret_cast<uint16_t *>(out);
#ifdef CELLS_ENCODE_AVX2
        if (win::HasAvx2()) {
            EncodeCodes16Wide(values, count, zMin, factor, codes);
            return;
        }
#endif
        EncodeCodes16(values, count, zMin, factor, codes);
    } else {
        for (uint32_t i = 0; i < count; ++i)
            StoreCode(out + 4 * i, 4, encode(values[i]));
    }
}

uint32_t WriteCellRows(GridHeader &grid, uint32_t firstRow, uint32_t firstCol, uint32_t rowCount,
                       uint32_t colCount, const std::function<void(uint32_t, uint8_t *)> &fill) {
    if (rowCount == 0 || colCount == 0)
        return 0;
    CallFile file(grid, OpenMode::ReadWrite);
    if (!file.Valid())
        return OV_API_ERROR(OV_ERR_WRITE);
    const size_t rowBytes = static_cast<size_t>(colCount) * grid.bytesPerValue;
    // Whole rows follow one another in the file: they are written a band of about 1 MiB at
    // a time (one row at a time when that much memory is not to be had).
    uint32_t band = colCount == grid.ncols
                        ? static_cast<uint32_t>(std::max<size_t>(1, kBandBytes / rowBytes))
                        : 1;
    band = std::min(band, rowCount);
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[band * rowBytes]);
    if (!buffer && band > 1) {
        band = 1;
        buffer.reset(new (std::nothrow) uint8_t[rowBytes]);
    }
    if (!buffer)
        return OV_API_ERROR(OV_ERR_MEMORY);
    for (uint32_t i = 0; i < rowCount;) {
        const uint32_t n = std::min(band, rowCount - i);
        for (uint32_t k = 0; k < n; ++k)
            fill(i + k, buffer.get() + k * rowBytes);
        if (!WriteAt(file.Get(), buffer.get(), n * rowBytes,
                     CellOffset(grid, firstRow + i, firstCol))) {
            // Row by row again, so that the rows before the failing one are in the file.
            for (uint32_t k = 0; k < n; ++k) {
                if (n == 1 || !WriteAt(file.Get(), buffer.get() + k * rowBytes, rowBytes,
                                       CellOffset(grid, firstRow + i + k, firstCol)))
                    return OV_API_ERROR(OV_ERR_WRITE);
            }
        }
        i += n;
    }
    return 0;
}

uint32_t WriteValueBlock(GridHeader &grid, uint32_t firstRow, uint32_t firstCol, uint32_t rowCount,
                         uint32_t colCount, float *values, OutOfRange policy) {
    RangeTest range(*grid.numericInfo);
    const float nullValue = static_cast<float>(OV_NULL_LIMIT);
    return WriteCellRows(grid, firstRow, firstCol, rowCount, colCount,
                         [&](uint32_t i, uint8_t *buffer) {
                             float *row = values + static_cast<size_t>(i) * colCount;
                             if (policy == OutOfRange::Clamp) {
                                 for (uint32_t c = 0; c < colCount; ++c)
                                     row[c] = Clamped(range, row[c]);
                             } else {
                                 for (uint32_t c = 0; c < colCount; ++c)
                                     if (range.Outside(row[c]))
                                         row[c] = nullValue;
                             }
                             EncodeValues(grid, row, colCount, buffer);
                         });
}

uint32_t WriteClampedRow(GridHeader &grid, uint32_t row, uint32_t firstCol, uint32_t count,
                         const float *values) {
    if (count == 0)
        return 0;
    RangeTest range(*grid.numericInfo);
    std::unique_ptr<float[]> clamped(new (std::nothrow) float[count]);
    if (!clamped)
        return OV_API_ERROR(OV_ERR_MEMORY);
    for (uint32_t c = 0; c < count; ++c)
        clamped[c] = Clamped(range, values[c]);
    return WriteCellRows(grid, row, firstCol, 1, count, [&](uint32_t, uint8_t *buffer) {
        EncodeValues(grid, clamped.get(), count, buffer);
    });
}

} // namespace cells
