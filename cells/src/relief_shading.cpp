// Relief shading: one signed byte per cell saying how strongly a light from a given
// direction falls on the surface, stored after the cells of a numeric grid.
//
// The heights are exaggerated so that the spread of the codes matches half the grid's width,
// the surface normal of each cell is the mean tilt of the triangles it forms with its eight
// neighbours, and the shades are scaled so that one standard deviation of them is 30 steps
// of the byte. The shades wait between the two passes in memory when they take a modest part
// of it, otherwise in a temporary file, so that beyond that part memory stays at a few rows
// per thread whatever the grid's size. Both passes work bands of rows on several threads and
// take them back in row order, so sums, bytes and progress are those of one thread.
#include "relief_shading.h"
#include "bvcells/bvcells.h"
#include "grid_file.h"
#include "grid_io.h"
#include "grid_record.h"
#include "result.h"
#include "temp_files.h"
#include "twins.h"

#include "ovwin/large_pages.h"
#include "ovwin/row_pool.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace cells {

namespace {

constexpr uint8_t kShadeFlags = OV_DISPLAY_SHADE_STORED | OV_DISPLAY_SHADE_SHOWN;
// Marks a cell without value among the shades; no shade of a unit normal reaches it.
constexpr float kNoShade = 2.0f;
constexpr int8_t kNoShadeByte = -128;
// The statistics read the cells in pieces of this many bytes (a multiple of every width).
constexpr size_t kStatisticsPiece = size_t{1} << 20;
// Rows a thread shades or reads from the temporary file at a time.
constexpr uint32_t kBandRows = 8;
// Held shades are turned into bytes in bands of about this many cells, so that the calling
// thread waits for a band less often than it would for the short work of a few rows.
constexpr size_t kByteBandCells = size_t{1} << 19;
// The shade bytes go to the grid in writes of about this many bytes.
constexpr size_t kStoreBatch = size_t{1} << 20;
// Shades are held in memory up to this many bytes and this share of the physical memory.
constexpr uint64_t kHeldShadesLimit = uint64_t{1} << 30;
constexpr uint64_t kHeldShadesShare = 8;
// Set by KeepShadesInFile.
std::atomic<bool> g_shadesInFile{false};
// Ratios of a triangle's tilt beyond this are taken as this (a near-vertical face).
constexpr double kSteepest = 1e9;

// The eight neighbours in ring order NW, N, NE, E, SE, S, SW, W, as column and row steps
// (row steps grow southwards) and as map steps in cell sizes (y grows northwards).
constexpr int kRingColumn[8] = {-1, 0, 1, 1, 1, 0, -1, -1};
constexpr int kRingRow[8] = {-1, -1, -1, 0, 1, 1, 1, 0};

// Tilt of one triangle from its d (or f) and e terms.
inline double Tilt(double numerator, double e) {
    if (std::fabs(numerator) > kSteepest * std::fabs(e)) {
        bool negative = (numerator < 0) != (e < 0);
        return std::atan(negative ? -kSteepest : kSteepest);
    }
    return std::atan(numerator / e);
}

// Sums of the codes of one piece of the cells.
struct CodeSums {
    uint32_t code = 0;
    uint64_t count = 0;
    uint64_t sum = 0;
    unsigned __int128 squares = 0;
};

// One row of heights of a band: column c at [c + 1], with a spare, invalid column at each
// side (height 0).
struct RowView {
    const double *height;
    const uint8_t *valid;
};

class ReliefShader {
public:
    ReliefShader(GridHeader &grid, double azimuth, double inclination, ProgressCallback progress)
        : grid_(grid), progress_(progress) {
        const double a = (90.0 - azimuth) * std::numbers::pi / 180.0;
        const double i = inclination * std::numbers::pi / 180.0;
        light_[0] = std::cos(a) * std::cos(i);
        light_[1] = std::sin(a) * std::cos(i);
        light_[2] = std::sin(i);
        flatShade_ = std::sin(i);
    }
    ~ReliefShader() {
        temp_.Close();
        if (!tempPath_.empty())
            ::unlink(tempPath_.c_str());
        CloseHandle(grid_);
    }
    ReliefShader(const ReliefShader &) = delete;
    ReliefShader &operator=(const ReliefShader &) = delete;

    ApiErrorCode Run(uint8_t brightness, uint8_t contrast, double azimuth, double inclination);

private:
    ApiErrorCode Refuse(uint32_t code) {
        // Once the shade bytes are in doubt, nothing may show them.
        if (grid_.displayFlags & kShadeFlags) {
            grid_.displayFlags &= static_cast<uint8_t>(~kShadeFlags);
            grid_.dirty = 1;
        }
        return Fail(code);
    }
    int ComputePercent(uint32_t row) const {
        return static_cast<int>(static_cast<double>(row + 1) / grid_.nrows * 90);
    }
    int StorePercent(uint32_t row) const {
        return 90 + static_cast<int>(static_cast<double>(row + 1) / grid_.nrows * 10);
    }
    // True when Report(percent) would call the callback.
    bool WouldReport(int percent) const { return progress_ && percent != lastPercent_; }
    // False when the user cancelled.
    bool Report(int percent) {
        if (!WouldReport(percent))
            return true;
        lastPercent_ = percent;
        return progress_(percent) != 0;
    }
    // What one thread shades a band from: the heights of the rows first-1 .. first+count, the
    // tilts of the steps between neighbours along a column and along a row, and raw cells.
    struct Band {
        std::vector<double> heights;
        std::vector<uint8_t> valid;
        // Row k holds, at column c, the tilt from cell (first+k, c) up to the cell above.
        std::vector<double> northTilts;
        // Row k holds, at [c + 1], the tilt from cell (first+k, c) on to the cell east of it.
        std::vector<double> eastTilts;
        std::vector<uint8_t> cells;
        size_t stride;
        Band(uint32_t ncols, size_t rowBytes)
            : heights(size_t{kBandRows + 2} * (ncols + 2)),
              valid(size_t{kBandRows + 2} * (ncols + 2)), northTilts(size_t{kBandRows + 1} * ncols),
              eastTilts(size_t{kBandRows} * (ncols + 1)), cells(rowBytes), stride(ncols + 2) {}
        // Heights of band row k (0 is the row above the band).
        RowView Row(uint32_t k) const { return {&heights[k * stride], &valid[k * stride]}; }
    };
    // What a pass keeps of a band until the calling thread takes it: the band's first row,
    // its rows, the row at which it failed with code (first + count when it did not), and
    // where its shades are (its own buffer or the held shades).
    struct BandSlot {
        uint32_t code = 0;
        uint32_t first = 0;
        uint32_t count = 0;
        uint32_t failed = 0;
        const float *at = nullptr;
        float *shades = nullptr;
        int8_t *bytes = nullptr;
    };
    // The slots of one pass, with buffers of one band's rows each cut from two blocks that
    // are left uninitialised, so that each page is first touched by the thread filling it.
    struct BandSlots {
        std::unique_ptr<float[]> shadeBlock;
        std::unique_ptr<int8_t[]> byteBlock;
        std::vector<BandSlot> slots;
        BandSlot &operator[](unsigned s) { return slots[s]; }
    };

    void HoldShades();
    uint32_t CodeStatistics();
    uint32_t LoadRow(int64_t row, uint32_t k, Band *band) const;
    void ShadeBand(Band &band, uint32_t count, float *out) const;
    float Shade(RowView above, RowView at, RowView below, int64_t c) const;
    float ShadeFromTilts(RowView above, RowView at, RowView below, const double *north,
                         const double *south, const double *east, int64_t c) const;
    uint32_t ComputeShades();
    uint32_t ShadeDeviation(double *deviation);
    uint32_t StoreShadeBytes(double scale);
    uint32_t BandCount(uint32_t rows) const { return (grid_.nrows + rows - 1) / rows; }
    BandSlots MakeSlots(uint32_t rows, bool shades, bool bytes) const;
    void Aim(BandSlot *slot, uint32_t band, uint32_t rows) const {
        slot->first = band * rows;
        slot->count = std::min(rows, grid_.nrows - slot->first);
        slot->failed = slot->first + slot->count;
        slot->code = 0;
    }

    GridHeader &grid_;
    ProgressCallback progress_;
    int lastPercent_ = -1;
    int fd_ = -1;
    std::string tempPath_;
    FileDescriptor temp_;
    double light_[3] = {};
    double flatShade_ = 0;
    uint64_t codeCount_ = 0;
    double codeDeviation_ = 0;
    double heightScale_ = 0;
    // Whether every height, height step and product of one with the cell size stays finite,
    // with the cell size's square a normal number (see ShadeFromTilts).
    bool tame_ = false;
    double shadeSum_ = 0;
    uint64_t shadeCount_ = 0;
    std::vector<uint8_t> cells_;
    unsigned threads_ = 1;
    // The shades of every cell when memory holds them, else empty.
    std::unique_ptr<float[]> held_;
};

// Keeps the shades in memory when they fit; the temporary file holds them otherwise.
void ReliefShader::HoldShades() {
    const uint64_t bytes = CellCount(grid_) * sizeof(float);
    const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
    if (g_shadesInFile || pages <= 0 || pageSize <= 0 || bytes > kHeldShadesLimit ||
        bytes > static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize) / kHeldShadesShare)
        return;
    try {
        held_ = win::LargeArray<float>(CellCount(grid_));
    } catch (const std::bad_alloc &) {
        held_.reset();
    }
}

// Adds the codes of one piece on the 16-bit scale. A null code adds nothing but to the count
// of nulls, and the squares of a piece stay far below 2^64.
template <int width> void SumCodes(const uint8_t *piece, size_t n, CodeSums *sums) {
    static_assert(kStatisticsPiece / width * uint64_t{65535} * 65535 < UINT64_MAX);
    uint64_t nulls = 0, sum = 0, squares = 0;
    for (size_t at = 0; at < n; at += width) {
        const uint32_t code = LoadCode(&piece[at], width);
        const uint64_t scaled = width == 4 ? code >> 16 : code;
        nulls += code == 0;
        sum += scaled;
        squares += scaled * scaled;
    }
    sums->count += n / width - nulls;
    sums->sum += sum;
    sums->squares += squares;
}

// Count and deviation of the non-null codes on the 16-bit scale, in exact integers. Pieces
// are summed on several threads; whole numbers add up alike in any grouping.
uint32_t ReliefShader::CodeStatistics() {
    const uint8_t width = grid_.bytesPerValue;
    const uint64_t total = CellAreaBytes(grid_);
    const auto pieces = static_cast<uint32_t>((total + kStatisticsPiece - 1) / kStatisticsPiece);
    std::vector<std::vector<uint8_t>> buffers(threads_);
    std::vector<CodeSums> slots(win::RowSlots(threads_));
    uint64_t sum = 0;
    unsigned __int128 squares = 0;
    uint32_t code = 0;
    win::RunRows(
        pieces, threads_,
        [&](uint32_t p, unsigned s, unsigned worker) {
            std::vector<uint8_t> &piece = buffers[worker];
            piece.resize(kStatisticsPiece);
            CodeSums &sums = slots[s];
            sums = CodeSums{};
            const uint64_t done = uint64_t{p} * kStatisticsPiece;
            size_t n = static_cast<size_t>(std::min<uint64_t>(kStatisticsPiece, total - done));
            if (!ReadAt(fd_, piece.data(), n, kHeaderSize + done)) {
                sums.code = OV_API_ERROR(OV_ERR_READ);
                return;
            }
            if (width == 4)
                SumCodes<4>(piece.data(), n, &sums);
            else
                SumCodes<2>(piece.data(), n, &sums);
        },
        [&](uint32_t, unsigned s) {
            const CodeSums &sums = slots[s];
            if ((code = sums.code) != 0)
                return false;
            codeCount_ += sums.count;
            sum += sums.sum;
            squares += sums.squares;
            return true;
        });
    if (code)
        return code;
    if (codeCount_ == 0)
        return 0;
    const int64_t mean = static_cast<int64_t>(sum / codeCount_);
    // The sum of (code - mean)^2, expanded so that one pass suffices.
    __int128 deviation = static_cast<__int128>(squares) -
                         2 * static_cast<__int128>(mean) * static_cast<__int128>(sum) +
                         static_cast<__int128>(codeCount_) * mean * mean;
    codeDeviation_ = std::sqrt(static_cast<double>(deviation) / static_cast<double>(codeCount_));
    return 0;
}

// Heights of the given row (or of no row, outside the grid) into band row k.
uint32_t ReliefShader::LoadRow(int64_t row, uint32_t k, Band *band) const {
    const uint8_t width = grid_.bytesPerValue;
    const uint32_t ncols = grid_.ncols;
    double *height = &band->heights[k * band->stride];
    uint8_t *valid = &band->valid[k * band->stride];
    std::fill(height, height + band->stride, 0.0);
    std::fill(valid, valid + band->stride, uint8_t{0});
    if (row < 0 || row >= grid_.nrows)
        return 0;
    std::vector<uint8_t> &raw = band->cells;
    if (!ReadAt(fd_, raw.data(), raw.size(), CellOffset(grid_, static_cast<uint32_t>(row), 0)))
        return OV_API_ERROR(OV_ERR_READ);
    const NumericGridInfo &info = *grid_.numericInfo;
    const double zMin = info.zMin;
    const double step = heightScale_ * (info.zMax - info.zMin) / CodeSteps(width);
    for (uint32_t c = 0; c < ncols; ++c) {
        uint32_t code = LoadCode(&raw[static_cast<size_t>(c) * width], width);
        valid[c + 1] = code != 0;
        height[c + 1] = code != 0 ? zMin + step * (static_cast<double>(code) - 1.0) : 0.0;
    }
    return 0;
}

// The shade of one cell as its eight triangles give it, term by term.
float ReliefShader::Shade(RowView above, RowView at, RowView below, int64_t c) const {
    if (!at.valid[c + 1])
        return kNoShade;
    const double centre = at.height[c + 1];
    const RowView rows[3] = {above, at, below};
    const double s = grid_.cellSize;
    double sumAlpha = 0, sumBeta = 0;
    int used = 0;
    for (int k = 0; k < 8; ++k) {
        const int j = (k + 1) & 7;
        const RowView &r1 = rows[kRingRow[k] + 1], &r2 = rows[kRingRow[j] + 1];
        const int64_t c1 = c + kRingColumn[k] + 1, c2 = c + kRingColumn[j] + 1;
        if (!r1.valid[c1] || !r2.valid[c2])
            continue;
        const double x1 = kRingColumn[k] * s, y1 = -kRingRow[k] * s;
        const double x2 = kRingColumn[j] * s, y2 = -kRingRow[j] * s;
        const double z1 = r1.height[c1] - centre, z2 = r2.height[c2] - centre;
        const double d = y1 * z2 - y2 * z1;
        const double e = x2 * y1 - x1 * y2;
        const double f = x2 * z1 - x1 * z2;
        sumAlpha += Tilt(d, e);
        sumBeta += Tilt(f, e);
        ++used;
    }
    const double alpha = used ? sumAlpha / used : 0.0;
    const double beta = used ? sumBeta / used : 0.0;
    const double ca = std::cos(alpha), sa = std::sin(alpha);
    const double cb = std::cos(beta), sb = std::sin(beta);
    const double shade = -cb * sa * light_[0] - ca * sb * light_[1] + ca * cb * light_[2];
    return static_cast<float>(shade);
}

// The same shade as Shade, bit for bit, with the tilts of the steps between two neighbours
// taken from the band's tables. With the map steps of the ring being 0 or +-s, every e term
// is s*s and, writing Zn = s * (height of neighbour n - centre), the d term of the triangles
// (NE, E) and (E, SE) is Z_E and that of (SW, W) and (W, NW) is -Z_W, the f term of (NW, N)
// and (N, NE) is Z_N and that of (SE, S) and (S, SW) is -Z_S, each exactly (a product with a
// zero step is a zero, added or taken away without rounding, since every Zn is finite), and
// -Z_W = s * (centre - west) is the Z_E of the cell to the west, -Z_S that of the cell below
// for Z_N. A zero's sign alone may differ: its tilt is a zero, and adding a zero of either
// sign leaves a sum that started at +0 as it is. The other terms are formed as Shade forms
// them, up to the order of the two operands of an exact negation.
float ReliefShader::ShadeFromTilts(RowView above, RowView at, RowView below, const double *north,
                                   const double *south, const double *east, int64_t c) const {
    const int64_t i = c + 1;
    if (!at.valid[i])
        return kNoShade;
    const double s = grid_.cellSize;
    const double e = s * s;
    const double h = at.height[i];
    const double zNW = s * (above.height[i - 1] - h), zN = s * (above.height[i] - h);
    const double zNE = s * (above.height[i + 1] - h), zE = s * (at.height[i + 1] - h);
    const double zSE = s * (below.height[i + 1] - h), zS = s * (below.height[i] - h);
    const double zSW = s * (below.height[i - 1] - h), zW = s * (at.height[i - 1] - h);
    const bool vNW = above.valid[i - 1], vN = above.valid[i], vNE = above.valid[i + 1];
    const bool vE = at.valid[i + 1], vSE = below.valid[i + 1], vS = below.valid[i];
    const bool vSW = below.valid[i - 1], vW = at.valid[i - 1];
    double sumAlpha = 0, sumBeta = 0;
    int used = 0;
    if (vNW && vN) {
        sumAlpha += Tilt(zN - zNW, e);
        sumBeta += north[c];
        ++used;
    }
    if (vN && vNE) {
        sumAlpha += Tilt(zNE - zN, e);
        sumBeta += north[c];
        ++used;
    }
    if (vNE && vE) {
        sumAlpha += east[i];
        sumBeta += Tilt(zNE - zE, e);
        ++used;
    }
    if (vE && vSE) {
        sumAlpha += east[i];
        sumBeta += Tilt(zE - zSE, e);
        ++used;
    }
    if (vSE && vS) {
        sumAlpha += Tilt(zSE - zS, e);
        sumBeta += south[c];
        ++used;
    }
    if (vS && vSW) {
        sumAlpha += Tilt(zS - zSW, e);
        sumBeta += south[c];
        ++used;
    }
    if (vSW && vW) {
        sumAlpha += east[i - 1];
        sumBeta += Tilt(zW - zSW, e);
        ++used;
    }
    if (vW && vNW) {
        sumAlpha += east[i - 1];
        sumBeta += Tilt(zNW - zW, e);
        ++used;
    }
    const double alpha = used ? sumAlpha / used : 0.0;
    const double beta = used ? sumBeta / used : 0.0;
    const double ca = std::cos(alpha), sa = std::sin(alpha);
    const double cb = std::cos(beta), sb = std::sin(beta);
    const double shade = -cb * sa * light_[0] - ca * sb * light_[1] + ca * cb * light_[2];
    return static_cast<float>(shade);
}

// Shades the count rows of a band whose heights are loaded, into out row after row.
void ReliefShader::ShadeBand(Band &band, uint32_t count, float *out) const {
    const uint32_t ncols = grid_.ncols;
    if (count == 0)
        return;
    if (!tame_) {
        for (uint32_t k = 0; k < count; ++k)
            for (uint32_t c = 0; c < ncols; ++c)
                out[size_t{k} * ncols + c] =
                    Shade(band.Row(k), band.Row(k + 1), band.Row(k + 2), c);
        return;
    }
    const double s = grid_.cellSize;
    const double e = s * s;
    // The steps up from each row of the band and from the row below it.
    for (uint32_t k = 0; k <= count; ++k) {
        const RowView above = band.Row(k), at = band.Row(k + 1);
        double *north = &band.northTilts[size_t{k} * ncols];
        for (uint32_t c = 0; c < ncols; ++c)
            if (above.valid[c + 1] && at.valid[c + 1])
                north[c] = Tilt(s * (above.height[c + 1] - at.height[c + 1]), e);
    }
    // The steps east along each row of the band; the spare columns have none.
    for (uint32_t k = 0; k < count; ++k) {
        const RowView at = band.Row(k + 1);
        double *east = &band.eastTilts[size_t{k} * (ncols + 1)];
        for (uint32_t c = 0; c + 1 < ncols; ++c)
            if (at.valid[c + 1] && at.valid[c + 2])
                east[c + 1] = Tilt(s * (at.height[c + 2] - at.height[c + 1]), e);
    }
    for (uint32_t k = 0; k < count; ++k) {
        const double *north = &band.northTilts[size_t{k} * ncols];
        const double *south = north + ncols;
        const double *east = &band.eastTilts[size_t{k} * (ncols + 1)];
        for (uint32_t c = 0; c < ncols; ++c)
            out[size_t{k} * ncols + c] = ShadeFromTilts(band.Row(k), band.Row(k + 1),
                                                        band.Row(k + 2), north, south, east, c);
    }
}

ReliefShader::BandSlots ReliefShader::MakeSlots(uint32_t rows, bool shades, bool bytes) const {
    BandSlots slots;
    slots.slots.resize(win::RowSlots(threads_));
    const size_t cells = size_t{rows} * grid_.ncols;
    const size_t total = cells * slots.slots.size();
    if (shades)
        slots.shadeBlock = win::LargeArray<float>(total);
    if (bytes)
        slots.byteBlock = win::LargeArray<int8_t>(total);
    for (size_t s = 0; s < slots.slots.size(); ++s) {
        if (shades)
            slots.slots[s].shades = &slots.shadeBlock[s * cells];
        if (bytes)
            slots.slots[s].bytes = &slots.byteBlock[s * cells];
    }
    return slots;
}

uint32_t ReliefShader::ComputeShades() {
    const uint32_t ncols = grid_.ncols;
    const size_t rowFloats = ncols;
    std::vector<std::unique_ptr<Band>> bands(threads_);
    BandSlots slots = MakeSlots(kBandRows, !held_, false);
    uint32_t code = 0;
    win::RunRows(
        BandCount(kBandRows), threads_,
        [&](uint32_t b, unsigned s, unsigned worker) {
            std::unique_ptr<Band> &band = bands[worker];
            if (!band)
                band = std::make_unique<Band>(ncols, cells_.size());
            BandSlot &slot = slots[s];
            Aim(&slot, b, kBandRows);
            // A row fails when a row of its three does not load.
            for (uint32_t k = 0; k < slot.count + 2; ++k) {
                const int64_t row = int64_t{slot.first} + k - 1;
                if (uint32_t rc = LoadRow(row, k, band.get())) {
                    slot.code = rc;
                    slot.failed = static_cast<uint32_t>(std::max<int64_t>(slot.first, row - 1));
                    break;
                }
            }
            const uint32_t good = slot.failed - slot.first;
            float *out = held_ ? &held_[slot.first * rowFloats] : slot.shades;
            slot.at = out;
            ShadeBand(*band, good, out);
            if (held_)
                return;
            for (uint32_t k = 0; k < good; ++k) {
                const uint32_t r = slot.first + k;
                if (!WriteAt(temp_.Get(), &out[k * rowFloats], rowFloats * sizeof(float),
                             uint64_t{r} * rowFloats * sizeof(float))) {
                    slot.code = OV_API_ERROR(OV_ERR_WRITE);
                    slot.failed = r;
                    break;
                }
            }
        },
        [&](uint32_t, unsigned s) {
            const BandSlot &slot = slots[s];
            for (uint32_t r = slot.first; r < slot.first + slot.count; ++r) {
                if (r == slot.failed) {
                    code = slot.code;
                    return false;
                }
                const float *row = &slot.at[(r - slot.first) * rowFloats];
                double sum = shadeSum_;
                uint64_t count = shadeCount_;
                for (size_t c = 0; c < rowFloats; ++c)
                    if (row[c] != kNoShade) {
                        sum += row[c];
                        ++count;
                    }
                shadeSum_ = sum;
                shadeCount_ = count;
                if (!Report(ComputePercent(r))) {
                    code = OV_CODE_CANCELLED;
                    return false;
                }
            }
            return true;
        });
    return code;
}

// The squares are added on the calling thread in row order, as one thread adds them; other
// threads read the temporary file ahead of it.
uint32_t ReliefShader::ShadeDeviation(double *deviation) {
    const uint32_t ncols = grid_.ncols;
    const double mean = shadeSum_ / static_cast<double>(shadeCount_);
    double squares = 0;
    auto add = [&squares, mean](const float *shades, size_t n) {
        double sum = squares;
        for (size_t i = 0; i < n; ++i) {
            const float sh = shades[i];
            if (sh != kNoShade)
                sum += (sh - mean) * (sh - mean);
        }
        squares = sum;
    };
    if (held_) {
        add(held_.get(), CellCount(grid_));
        *deviation = std::sqrt(squares / static_cast<double>(shadeCount_));
        return 0;
    }
    BandSlots slots = MakeSlots(kBandRows, true, false);
    uint32_t code = 0;
    win::RunRows(
        BandCount(kBandRows), threads_,
        [&](uint32_t b, unsigned s, unsigned) {
            BandSlot &slot = slots[s];
            Aim(&slot, b, kBandRows);
            if (!ReadAt(temp_.Get(), slot.shades, size_t{slot.count} * ncols * sizeof(float),
                        uint64_t{slot.first} * ncols * sizeof(float)))
                slot.code = OV_API_ERROR(OV_ERR_READ);
        },
        [&](uint32_t, unsigned s) {
            const BandSlot &slot = slots[s];
            if ((code = slot.code) != 0)
                return false;
            add(slot.shades, size_t{slot.count} * ncols);
            return true;
        });
    if (code)
        return code;
    *deviation = std::sqrt(squares / static_cast<double>(shadeCount_));
    return 0;
}

// The bytes reach the grid in row order; rows wait in a batch only while no progress value is
// shown, so a callback sees every row up to its own written, as when each row is written at
// once.
uint32_t ReliefShader::StoreShadeBytes(double scale) {
    const uint32_t nrows = grid_.nrows, ncols = grid_.ncols;
    const uint64_t first = kHeaderSize + CellAreaBytes(grid_);
    const uint32_t bandRows =
        held_ ? static_cast<uint32_t>(std::clamp<size_t>(kByteBandCells / ncols, kBandRows, nrows))
              : kBandRows;
    BandSlots slots = MakeSlots(bandRows, !held_, true);
    const uint32_t batchRows =
        static_cast<uint32_t>(std::clamp<size_t>(kStoreBatch / ncols, 1, nrows));
    std::unique_ptr<int8_t[]> batch = win::LargeArray<int8_t>(size_t{batchRows} * ncols);
    uint32_t batchFirst = 0, batched = 0;
    auto flush = [&] {
        const bool ok = batched == 0 || WriteAt(fd_, batch.get(), size_t{batched} * ncols,
                                                first + uint64_t{batchFirst} * ncols);
        batchFirst += batched;
        batched = 0;
        return ok;
    };
    uint32_t code = 0;
    win::RunRows(
        BandCount(bandRows), threads_,
        [&](uint32_t b, unsigned s, unsigned) {
            BandSlot &slot = slots[s];
            Aim(&slot, b, bandRows);
            for (uint32_t k = 0; k < slot.count; ++k) {
                const uint32_t r = slot.first + k;
                const float *shades;
                if (held_) {
                    shades = &held_[size_t{r} * ncols];
                } else {
                    float *row = &slot.shades[size_t{k} * ncols];
                    if (!ReadAt(temp_.Get(), row, size_t{ncols} * sizeof(float),
                                uint64_t{r} * ncols * sizeof(float))) {
                        slot.code = OV_API_ERROR(OV_ERR_READ);
                        slot.failed = r;
                        return;
                    }
                    shades = row;
                }
                int8_t *bytes = &slot.bytes[size_t{k} * ncols];
                for (uint32_t c = 0; c < ncols; ++c) {
                    float sh = shades[c];
                    if (sh == kNoShade) {
                        bytes[c] = kNoShadeByte;
                        continue;
                    }
                    double v = std::trunc((sh - flatShade_) * scale);
                    v = std::isnan(v) ? 0.0 : std::clamp(v, -127.0, 127.0);
                    bytes[c] = static_cast<int8_t>(v);
                }
            }
        },
        [&](uint32_t, unsigned s) {
            const BandSlot &slot = slots[s];
            for (uint32_t r = slot.first; r < slot.first + slot.count; ++r) {
                if (r == slot.failed) {
                    code = flush() ? slot.code : OV_API_ERROR(OV_ERR_WRITE);
                    return false;
                }
                std::copy_n(&slot.bytes[size_t{r - slot.first} * ncols], ncols,
                            &batch[size_t{batched} * ncols]);
                ++batched;
                const int percent = StorePercent(r);
                if ((batched == batchRows || WouldReport(percent)) && !flush()) {
                    code = OV_API_ERROR(OV_ERR_WRITE);
                    return false;
                }
                if (!Report(percent)) {
                    code = OV_CODE_CANCELLED;
                    return false;
                }
            }
            return true;
        });
    if (code == 0 && !flush())
        code = OV_API_ERROR(OV_ERR_WRITE);
    return code;
}

ApiErrorCode ReliefShader::Run(uint8_t brightness, uint8_t contrast, double azimuth,
                               double inclination) {
    if (!HasHandle(grid_)) {
        FileDescriptor fd;
        if (!fd.Open(grid_.path, OpenMode::ReadWrite))
            return Refuse(OV_API_ERROR(OV_ERR_OPEN));
        KeepHandle(grid_, std::move(fd));
    }
    fd_ = HandleOf(grid_);
    threads_ = win::RowThreads();
    if (GetTmpFileName(&tempPath_) == 0) {
        tempPath_.clear();
        return Refuse(OV_API_ERROR(OV_ERR_TEMP_NAME));
    }
    if (!CheckForDiskSpace(tempPath_, CellCount(grid_) * sizeof(float)))
        return Refuse(OV_API_ERROR(OV_ERR_TEMP_SPACE));
    uint32_t statistics = 0;
    try {
        cells_.resize(static_cast<size_t>(grid_.ncols) * grid_.bytesPerValue);
        statistics = CodeStatistics();
    } catch (const std::bad_alloc &) {
        return Fail(OV_API_ERROR(OV_ERR_MEMORY));
    }
    if (statistics)
        return Fail(statistics);
    if (codeCount_ == 0)
        return Fail(OV_API_ERROR_K2(OV_ERR_SHADE_EMPTY));
    if (codeDeviation_ == 0)
        return Fail(OV_API_ERROR_K2(OV_ERR_SHADE_FLAT));
    heightScale_ = ((grid_.xmax - grid_.xmin) * 0.5) / codeDeviation_;
    {
        const NumericGridInfo &info = *grid_.numericInfo;
        const double step = heightScale_ * (info.zMax - info.zMin) / CodeSteps(grid_.bytesPerValue);
        const double s = grid_.cellSize;
        // Beyond every height (codes stay below 2^32), its steps and their differences.
        const double reach = 8.0 * s * (std::fabs(info.zMin) + std::fabs(step) * 4294967296.0);
        tame_ = s > 0 && std::isnormal(s * s) && std::isfinite(reach);
    }

    // The temporary file is made even when memory holds the shades, so that its name, its
    // room and its making decide the same codes either way.
    if (!temp_.Open(tempPath_, OpenMode::Create))
        return Refuse(OV_API_ERROR(OV_ERR_TEMP_NAME));
    HoldShades();
    try {
        if (uint32_t rc = ComputeShades())
            return Refuse(rc);
        double deviation = 0;
        if (uint32_t rc = ShadeDeviation(&deviation))
            return Refuse(rc);
        double scale = deviation > 0 ? std::trunc(30.0 / deviation) : 0.0;
        scale = std::min(scale, static_cast<double>(std::numeric_limits<int32_t>::max()));
        if (uint32_t rc = StoreShadeBytes(scale))
            return Refuse(rc);
    } catch (const std::bad_alloc &) {
        return Refuse(OV_API_ERROR(OV_ERR_MEMORY));
    }

    CloseHandle(grid_);
    NumericGridInfo &info = *grid_.numericInfo;
    grid_.displayFlags |= kShadeFlags;
    info.shadeAzimuth = static_cast<float>(azimuth);
    info.shadeInclination = static_cast<float>(inclination);
    info.displayMagic = OV_DISPLAY_MAGIC;
    info.displayBlockFlags |= 1;
    info.shadeBrightness = brightness;
    info.shadeContrast = contrast;
    grid_.dirty = 1;
    return ovAddChecksum(&grid_);
}

} // namespace

BVCELLS_API void KeepShadesInFile(bool file) {
    g_shadesInFile = file;
}

} // namespace cells

using namespace cells;

extern "C" {

BVCELLS_API ApiErrorCode ovHillShadeGRD(GridHeader *grid, double azimuth, double inclination,
                                        uint8_t brightness, uint8_t contrast,
                                        ProgressCallback progress) {
    if (!ovValidateGrid(grid) || grid->gridType != OV_GRID_NUMERIC || !grid->numericInfo ||
        grid->ncols < 2 || grid->nrows < 2)
        return Fail(OV_API_ERROR(OV_ERR_INVALID));
    if ((grid->bytesPerValue != 2 && grid->bytesPerValue != 4) ||
        grid->bytesPerValue != BytesPerValue(grid->dataKind)) {
        grid->displayFlags &= static_cast<uint8_t>(~kShadeFlags);
        return Fail(OV_API_ERROR(OV_ERR_INVALID));
    }
    ReliefShader shader(*grid, azimuth, inclination, progress);
    return shader.Run(brightness, contrast, azimuth, inclination);
}

} // extern "C"

BVCELLS_TWIN(ovHillShadeGRDStdCall, ovHillShadeGRD)
