// Reading cells decoded or as stored codes, and keeping a grid's file open between calls.
#include "bvcells/bvcells.h"
#include "grid_file.h"
#include "grid_io.h"
#include "grid_record.h"
#include "result.h"
#include "twins.h"
#include "ovwin/cpu_features.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// Only compiles the wide decoder in; DecodeRow16 still asks the processor at run time before
// calling it.
#define CELLS_DECODE_AVX2 1
#endif

namespace cells {

namespace {

// The last-error value gets the full code, while the caller gets the bare number.
uint32_t ReaderFailure(uint32_t number) {
    win::SetLastError(OV_API_ERROR_K2(number));
    return number;
}

// Guards the decoding reads: the cell width must agree with the data kind, and a numeric grid
// needs its zMin and zMax. A classified grid passes without a dictionary, in which case
// DecodeInPlace turns each cell into 0.
bool ReadableRecord(const GridHeader *g) {
    if (!g || !g->path || g->bytesPerValue != BytesPerValue(g->dataKind))
        return false;
    if (g->gridType == OV_GRID_NUMERIC)
        return g->numericInfo && (g->bytesPerValue == 2 || g->bytesPerValue == 4);
    return g->gridType == OV_GRID_CLASSIFIED;
}

// Decodes 2-byte codes in single precision. The null is chosen by a mask rather than a branch,
// so that the compiler vectorises the loop; every value is the one the scalar form gives.
void DecodeCodes16(const uint16_t *__restrict codes, uint32_t n, float zMin, float step,
                   float *__restrict out) {
    const float nullValue = OV_NULL_READ;
    uint32_t nullBits;
    std::memcpy(&nullBits, &nullValue, 4);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t c = codes[i];
        // Code 0 is the null, so code 1 stands for zMin itself. With zMin 10 and step 0.5, code 5
        // gives (5 - 1) * 0.5 + 10 = 12. The subtraction is signed, so code 0 passes through
        // harmlessly as -1 before the mask replaces it.
        const float v = static_cast<float>(static_cast<int32_t>(c) - 1) * step + zMin;
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        // All ones for a real code and zero for code 0, so the next line takes either the computed
        // bits or the null's bits whole.
        const uint32_t keep = 0u - static_cast<uint32_t>(c != 0);
        bits = (bits & keep) | (nullBits & ~keep);
        std::memcpy(out + i, &bits, 4);
    }
}

#ifdef CELLS_DECODE_AVX2
// DecodeCodes16 eight cells wide, for processors that have it: the same single-precision
// operations in the same order, so every value is the same.
__attribute__((target("avx2"))) void DecodeCodes16Wide(const uint16_t *__restrict codes,
                                                       uint32_t n, float zMin, float step,
                                                       float *__restrict out) {
    const __m256 zMins = _mm256_set1_ps(zMin), steps = _mm256_set1_ps(step);
    const __m256 nulls = _mm256_set1_ps(OV_NULL_READ);
    const __m256i one = _mm256_set1_epi32(1), zero = _mm256_setzero_si256();
    uint32_t i = 0;
    // Only full groups of eight are handled here. With n = 20 the loop covers cells 0 to 15 and
    // leaves i at 16.
    for (; i + 8 <= n; i += 8) {
        // Widening without sign keeps codes above 32767 positive.
        const __m256i c = _mm256_cvtepu16_epi32(
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(codes + i)));
        const __m256 v = _mm256_add_ps(
            _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_sub_epi32(c, one)), steps), zMins);
        const __m256 isNull = _mm256_castsi256_ps(_mm256_cmpeq_epi32(c, zero));
        _mm256_storeu_ps(out + i, _mm256_blendv_ps(v, nulls, isNull));
    }
    // The remaining 0 to 7 cells go through the scalar form, so nothing is read or written beyond
    // n.
    DecodeCodes16(codes + i, n - i, zMin, step, out + i);
}

#endif

void DecodeRow16(const uint16_t *__restrict codes, uint32_t n, float zMin, float step,
                 float *__restrict out) {
#ifdef CELLS_DECODE_AVX2
    if (win::HasAvx2()) {
        DecodeCodes16Wide(codes, n, zMin, step, out);
        return;
    }
#endif
    DecodeCodes16(codes, n, zMin, step, out);
}

// Widens the stored cells at the start of out into decoded elements. It works from the last
// cell backwards, a chunk at a time through a local copy, so that no stored cell is
// overwritten before it was taken.
void DecodeInPlace(const GridHeader &g, uint8_t *out, uint32_t count) {
    // out must have room for count decoded elements, not just for the stored bytes.
    const uint8_t width = g.bytesPerValue;
    if (g.gridType == OV_GRID_NUMERIC) {
        CodeDecoderF decode(g.numericInfo->zMin, g.numericInfo->zMax, width);
        if (width == 2) {
            constexpr uint32_t kChunk = 512;
            uint16_t codes[kChunk];
            float values[kChunk];
            for (uint32_t end = count; end > 0;) {
                // With count 1000 the first chunk is cells 488 to 999 and the second 0 to 487. The
                // first writes from byte 1952 on, while the codes still to be taken end at byte
                // 976.
                uint32_t begin = end > kChunk ? end - kChunk : 0;
                std::memcpy(codes, out + 2 * begin, 2 * (end - begin));
                DecodeRow16(codes, end - begin, decode.zMin, decode.step, values);
                std::memcpy(out + 4 * begin, values, 4 * (end - begin));
                end = begin;
            }
            return;
        }
        // Each cell is loaded into v before its place is written, so equal stored and decoded
        // widths work too.
        for (uint32_t i = count; i-- > 0;) {
            float v = decode(LoadCode(out + i * width, width));
            std::memcpy(out + 4 * i, &v, 4);
        }
        return;
    }
    const ClassDictionary *dict = g.classDictionary;
    for (uint32_t i = count; i-- > 0;) {
        uint32_t index = LoadCode(out + i * width, width);
        // An index beyond the dictionary, or one whose entry is empty, is delivered as 0, so
        // callers only see classes that exist or 0.
        bool known = dict && dict->entries && index <= dict->highestIndex && dict->entries[index];
        uint16_t v = known ? static_cast<uint16_t>(index) : 0;
        std::memcpy(out + 2 * i, &v, 2);
    }
}

// Shared by the row and block readers. Delivers floats for a numeric grid and 16-bit class indexes
// for a classified one, packed without gaps between rows.
uint32_t ReadCells(GridHeader *g, uint32_t firstRow, uint32_t firstCol, uint32_t rowCount,
                   uint32_t colCount, void *out) {
    // The sums are 32-bit while the exported callers pass 16-bit values, so they cannot wrap:
    // 65535 + 65535 is 131070.
    if (!ReadableRecord(g) || firstRow > g->nrows || firstRow + rowCount > g->nrows ||
        firstCol > g->ncols || firstCol + colCount > g->ncols)
        return ReaderFailure(OV_ERR_NO_GRID);
    // An empty request succeeds before out is looked at or the file opened, so out may be null
    // here.
    if (rowCount == 0 || colCount == 0)
        return 0;
    if (!out)
        return ReaderFailure(OV_ERR_NO_GRID);
    CallFile file(*g, OpenMode::Read);
    if (!file.Valid())
        return ReaderFailure(OV_ERR_OPEN);
    const size_t element = g->gridType == OV_GRID_NUMERIC ? 4 : 2;
    const size_t storedRow = static_cast<size_t>(colCount) * g->bytesPerValue;
    auto *bytes = static_cast<uint8_t *>(out);
    // 2-byte codes of a short read land beside the output and are decoded straight into it.
    constexpr size_t kNearCodes = 16384;
    uint16_t nearCodes[kNearCodes];
    // The direct path writes through a float pointer and therefore needs an aligned out; other
    // buffers take the in-place path, which writes with memcpy.
    const bool direct = g->gridType == OV_GRID_NUMERIC && g->bytesPerValue == 2 &&
                        reinterpret_cast<uintptr_t>(out) % alignof(float) == 0;
    // Reads and decodes n rows starting at row i of the request. With n above 1 this is right only
    // for full-width rows, because the cells are taken as one unbroken run.
    auto readRows = [&](uint32_t i, uint32_t n) {
        uint8_t *rowOut = bytes + static_cast<size_t>(i) * colCount * element;
        const uint64_t offset = CellOffset(*g, firstRow + i, firstCol);
        const size_t cells = static_cast<size_t>(n) * colCount;
        if (direct && cells <= kNearCodes) {
            if (!ReadAt(file.Get(), nearCodes, cells * 2, offset))
                return false;
            CodeDecoderF decode(g->numericInfo->zMin, g->numericInfo->zMax, 2);
            DecodeRow16(nearCodes, static_cast<uint32_t>(cells), decode.zMin, decode.step,
                          reinterpret_cast<float *>(rowOut));
            return true;
        }
        // The stored cells are read into the start of their own output area, then widened there by
        // DecodeInPlace.
        if (!ReadAt(file.Get(), rowOut, n * storedRow, offset))
            return false;
        DecodeInPlace(*g, rowOut, n * colCount);
        return true;
    };
    // Whole rows follow one another in the file: they are read a band of about 1 MiB at a
    // time. A band that cannot be read is read again row by row, so that the rows before the
    // failing one are delivered as a read of each row alone delivers them.
    const uint32_t band = colCount == g->ncols
                              ? static_cast<uint32_t>(std::max<size_t>(1, kBandBytes / storedRow))
                              : 1;
    // For 1000 full-width columns of 2 bytes a row takes 2000 bytes, so band is 1048576 / 2000 =
    // 524 rows, and 1000 rows go as 524 and 476.
    for (uint32_t i = 0; i < rowCount;) {
        const uint32_t n = std::min(band, rowCount - i);
        if (!readRows(i, n)) {
            // A band of one row has just been tried and fails at once. For a larger band the first
            // row that fails ends the call; if all succeed singly, reading goes on with the next
            // band.
            for (uint32_t k = 0; k < n; ++k) {
                if (n == 1 || !readRows(i + k, 1))
                    return ReaderFailure(OV_ERR_READ);
            }
        }
        i += n;
    }
    return 0;
}

// The grid's handle, opened and kept when it has none; -1 when it cannot be opened.
int KeptHandle(GridHeader &g) {
    if (!HasHandle(g)) {
        FileDescriptor fd;
        // Prefers write access so that the kept handle can also serve later writes, yet still
        // opens a file that allows reading only.
        if (!fd.Open(g.path, OpenMode::ReadPreferWrite))
            return -1;
        KeepHandle(g, std::move(fd));
    }
    return HandleOf(g);
}

// Hands out the stored codes undecoded. The caller's element width must equal the grid's, since
// nothing is converted. The grid's handle stays open afterwards.
uint32_t RawRows(GridHeader *g, uint8_t width, uint16_t firstRow, uint16_t rowCount, void *out) {
    if (!g || !g->path)
        return Fail(OV_API_ERROR(OV_ERR_INVALID));
    if (g->bytesPerValue != width)
        return Fail(OV_API_ERROR(OV_ERR_WRONG_KIND));
    // out may be null only when no rows are asked for.
    if (static_cast<uint32_t>(firstRow) + rowCount > g->nrows || (rowCount && !out))
        return Fail(OV_API_ERROR(OV_ERR_OUTSIDE));
    int fd = KeptHandle(*g);
    if (fd < 0)
        return Fail(OV_API_ERROR(OV_ERR_OPEN));
    // Worked out in 64 bits: 40000 rows of 40000 columns at 4 bytes are 6.4 billion bytes, too
    // many for 32.
    uint64_t size = static_cast<uint64_t>(rowCount) * g->ncols * width;
    if (!ReadAt(fd, out, size, CellOffset(*g, firstRow, 0)))
        return Fail(OV_API_ERROR(OV_ERR_READ));
    return 0;
}

} // namespace

} // namespace cells

using namespace cells;

extern "C" {

BVCELLS_API uint32_t ovReadGRDRow(GridHeader *grid, uint16_t row, uint16_t firstCol, uint16_t count,
                                  void *out) {
    return ReadCells(grid, row, firstCol, 1, count, out);
}

BVCELLS_API uint32_t ovReadGRDBlock(GridHeader *grid, uint16_t firstRow, uint16_t firstCol,
                                    uint16_t rowCount, uint16_t colCount, void *out) {
    return ReadCells(grid, firstRow, firstCol, rowCount, colCount, out);
}

// Works only on a grid that already keeps a handle, for instance after ovFastAccess with mode 1;
// it never opens the file itself. Failures return bare numbers.
BVCELLS_API uint32_t ovGetRawNode(GridHeader *grid, uint16_t row, uint16_t col, uint32_t *code) {
    // Cleared first, so a failed call leaves 0 in the caller's code.
    if (code)
        *code = 0;
    if (!grid || !code || !HasHandle(*grid))
        return OV_ERR_READ;
    if (row >= grid->nrows || col >= grid->ncols)
        return OV_ERR_NO_GRID;
    uint8_t cell[4] = {};
    // Limits the read to the size of cell. Bytes not read stay zero, so on a little-endian machine
    // a 1-byte cell holding 7 gives code 7.
    uint8_t width = std::min<uint8_t>(grid->bytesPerValue, 4);
    if (!ReadAt(HandleOf(*grid), cell, width, CellOffset(*grid, row, col)))
        return OV_ERR_READ;
    std::memcpy(code, cell, 4);
    return 0;
}

// Takes any of the three widths and widens to 32 bits, where the ovGetRawNodeRows functions demand
// one exact width.
BVCELLS_API ApiErrorCode ovGetRawNodeRow(GridHeader *grid, uint16_t row, int32_t *codes) {
    if (!grid || !grid->path)
        return Fail(OV_API_ERROR(OV_ERR_INVALID));
    const uint8_t width = grid->bytesPerValue;
    if (width != 1 && width != 2 && width != 4)
        return Fail(OV_API_ERROR(OV_ERR_WRONG_KIND));
    if (row >= grid->nrows || !codes)
        return Fail(OV_API_ERROR(OV_ERR_OUTSIDE));
    int fd = KeptHandle(*grid);
    if (fd < 0)
        return Fail(OV_API_ERROR(OV_ERR_OPEN));
    std::vector<uint8_t> stored;
    // The exception is caught here because it must not leave a function with C linkage.
    try {
        stored.resize(static_cast<size_t>(grid->ncols) * width);
    } catch (const std::bad_alloc &) {
        return Fail(OV_API_ERROR(OV_ERR_MEMORY));
    }
    if (!ReadAt(fd, stored.data(), stored.size(), CellOffset(*grid, row, 0)))
        return Fail(OV_API_ERROR(OV_ERR_READ));
    for (uint32_t c = 0; c < grid->ncols; ++c)
        codes[c] = static_cast<int32_t>(LoadCode(&stored[c * width], width));
    return 0;
}

BVCELLS_API ApiErrorCode ovGetRawNodeRows8(GridHeader *grid, uint16_t firstRow, uint16_t rowCount,
                                           uint8_t *codes) {
    return RawRows(grid, 1, firstRow, rowCount, codes);
}
BVCELLS_API ApiErrorCode ovGetRawNodeRows16(GridHeader *grid, uint16_t firstRow, uint16_t rowCount,
                                            uint16_t *codes) {
    return RawRows(grid, 2, firstRow, rowCount, codes);
}
BVCELLS_API ApiErrorCode ovGetRawNodeRows32(GridHeader *grid, uint16_t firstRow, uint16_t rowCount,
                                            uint32_t *codes) {
    return RawRows(grid, 4, firstRow, rowCount, codes);
}

// Only the lowest bit of mode counts: 1 and 3 keep the file open, 0 and 2 close it. Asking again
// while a handle is kept changes nothing.
BVCELLS_API uint32_t ovFastAccess(GridHeader *grid, int32_t mode) {
    if (!grid || !grid->path)
        return Fail(OV_API_ERROR(OV_ERR_INVALID));
    if (!(mode & 1)) {
        CloseHandle(*grid);
        return 0;
    }
    if (HasHandle(*grid))
        return 0;
    FileDescriptor fd;
    if (!fd.Open(grid->path, OpenMode::ReadPreferWrite))
        return OV_ERR_OPEN;
    KeepHandle(*grid, std::move(fd));
    return 0;
}

} // extern "C"

// The GRC and GRX names share the GRD functions because ReadCells picks the decoding from the
// record's gridType, not from the name called.
BVCELLS_TWIN(ovReadGRCRow, ovReadGRDRow)
BVCELLS_TWIN(ovReadGRXRow, ovReadGRDRow)
BVCELLS_TWIN(ovReadGRCBlock, ovReadGRDBlock)
BVCELLS_TWIN(ovReadGRDRowStdCall, ovReadGRDRow)
BVCELLS_TWIN(ovReadGRCRowStdCall, ovReadGRDRow)
BVCELLS_TWIN(ovReadGRDBlockStdCall, ovReadGRDBlock)
BVCELLS_TWIN(ovReadGRCBlockStdCall, ovReadGRDBlock)
BVCELLS_TWIN(ovFastAccessStdCall, ovFastAccess)
