// Relief shading: one signed byte per cell saying how strongly a light from a given
// direction falls on the surface, stored after the cells of a numeric grid.
//
// The heights are exaggerated so that the spread of the codes matches half the grid's width,
// the surface normal of each cell is the mean tilt of the triangles it forms with its eight
// neighbours, and the shades are scaled so that one standard deviation of them is 30 steps
// of the byte. The shades wait in a temporary file between the two passes, so memory stays
// at a few rows per thread whatever the grid's size. Both passes work rows on several threads
// and take them back in row order, so sums, bytes and progress are those of one thread.
#include "bvcells/bvcells.h"
#include "grid_file.h"
#include "grid_io.h"
#include "grid_record.h"
#include "result.h"
#include "temp_files.h"
#include "twins.h"

#include "ovwin/row_pool.h"

#include <unistd.h>

#include <algorithm>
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
// Marks a cell without value in the temporary file; no shade of a unit normal reaches it.
constexpr float kNoShade = 2.0f;
constexpr int8_t kNoShadeByte = -128;
constexpr size_t kStatisticsPiece = 10000;
// Ratios of a triangle's tilt beyond this are taken as this (a near-vertical face).
constexpr double kSteepest = 1e9;

// The eight neighbours in ring order NW, N, NE, E, SE, S, SW, W, as column and row steps
// (row steps grow southwards) and as map steps in cell sizes (y grows northwards).
constexpr int kRingColumn[8] = {-1, 0, 1, 1, 1, 0, -1, -1};
constexpr int kRingRow[8] = {-1, -1, -1, 0, 1, 1, 1, 0};

struct Node {
    double height;
    bool valid;
};

// One row of heights with a spare, invalid column at each side.
class HeightRow {
public:
    explicit HeightRow(uint32_t ncols) : nodes_(ncols + 2, Node{0.0, false}) {}
    void Clear() { std::fill(nodes_.begin(), nodes_.end(), Node{0.0, false}); }
    // Node of column c (-1 and ncols are the spare columns).
    const Node &At(int64_t c) const { return nodes_[static_cast<size_t>(c + 1)]; }
    Node &At(int64_t c) { return nodes_[static_cast<size_t>(c + 1)]; }

private:
    std::vector<Node> nodes_;
};

// Tilt of one triangle from its d (or f) and e terms.
inline double Tilt(double numerator, double e) {
    if (std::fabs(numerator) > kSteepest * std::fabs(e)) {
        bool negative = (numerator < 0) != (e < 0);
        return std::atan(negative ? -kSteepest : kSteepest);
    }
    return std::atan(numerator / e);
}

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
    // False when the user cancelled.
    bool Report(int percent) {
        if (!progress_ || percent == lastPercent_)
            return true;
        lastPercent_ = percent;
        return progress_(percent) != 0;
    }
    // The three rows of heights one thread shades from, and the row at their middle.
    struct Window {
        HeightRow above, at, below;
        std::vector<uint8_t> cells;
        int64_t row = -2;
        explicit Window(uint32_t ncols, size_t rowBytes)
            : above(ncols), at(ncols), below(ncols), cells(rowBytes) {}
    };
    // What a pass keeps of one row until the calling thread takes it.
    struct RowSlot {
        uint32_t code = 0;
        std::vector<float> shades;
        std::vector<int8_t> bytes;
    };

    uint32_t CodeStatistics();
    uint32_t LoadRow(uint32_t row, HeightRow *out, std::vector<uint8_t> *cells) const;
    uint32_t LoadWindow(uint32_t row, Window *window) const;
    float Shade(const HeightRow &above, const HeightRow &at, const HeightRow &below,
                int64_t c) const;
    uint32_t ComputeShades();
    uint32_t ShadeDeviation(double *deviation);
    uint32_t StoreShadeBytes(double scale);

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
    double shadeSum_ = 0;
    uint64_t shadeCount_ = 0;
    std::vector<uint8_t> cells_;
    unsigned threads_ = 1;
};

// Count and deviation of the non-null codes on the 16-bit scale, in exact integers.
uint32_t ReliefShader::CodeStatistics() {
    const uint8_t width = grid_.bytesPerValue;
    const uint64_t total = CellAreaBytes(grid_);
    std::vector<uint8_t> piece(kStatisticsPiece);
    uint64_t sum = 0;
    unsigned __int128 squares = 0;
    for (uint64_t done = 0; done < total;) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(kStatisticsPiece, total - done));
        if (!ReadAt(fd_, piece.data(), n, kHeaderSize + done))
            return OV_API_ERROR(OV_ERR_READ);
        for (size_t at = 0; at < n; at += width) {
            uint32_t code = LoadCode(&piece[at], width);
            if (code == 0)
                continue;
            uint64_t scaled = width == 4 ? code >> 16 : code;
            ++codeCount_;
            sum += scaled;
            squares += scaled * scaled;
        }
        done += n;
    }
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

uint32_t ReliefShader::LoadRow(uint32_t row, HeightRow *out, std::vector<uint8_t> *cells) const {
    const uint8_t width = grid_.bytesPerValue;
    const uint32_t ncols = grid_.ncols;
    std::vector<uint8_t> &raw = *cells;
    if (!ReadAt(fd_, raw.data(), raw.size(), CellOffset(grid_, row, 0)))
        return OV_API_ERROR(OV_ERR_READ);
    const NumericGridInfo &info = *grid_.numericInfo;
    const double zMin = info.zMin;
    const double step = heightScale_ * (info.zMax - info.zMin) / CodeSteps(width);
    for (uint32_t c = 0; c < ncols; ++c) {
        uint32_t code = LoadCode(&raw[static_cast<size_t>(c) * width], width);
        Node &node = out->At(c);
        node.valid = code != 0;
        node.height = code != 0 ? zMin + step * (static_cast<double>(code) - 1.0) : 0.0;
    }
    return 0;
}

float ReliefShader::Shade(const HeightRow &above, const HeightRow &at, const HeightRow &below,
                          int64_t c) const {
    const Node &centre = at.At(c);
    if (!centre.valid)
        return kNoShade;
    const HeightRow *rows[3] = {&above, &at, &below};
    const double s = grid_.cellSize;
    const Node *ring[8];
    for (int k = 0; k < 8; ++k)
        ring[k] = &rows[kRingRow[k] + 1]->At(c + kRingColumn[k]);
    double sumAlpha = 0, sumBeta = 0;
    int used = 0;
    for (int k = 0; k < 8; ++k) {
        const int j = (k + 1) & 7;
        const Node &p1 = *ring[k], &p2 = *ring[j];
        if (!p1.valid || !p2.valid)
            continue;
        const double x1 = kRingColumn[k] * s, y1 = -kRingRow[k] * s;
        const double x2 = kRingColumn[j] * s, y2 = -kRingRow[j] * s;
        const double z1 = p1.height - centre.height, z2 = p2.height - centre.height;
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

// Brings the window to rows row-1 .. row+1; a thread that shaded the row before only reads
// the row below.
uint32_t ReliefShader::LoadWindow(uint32_t row, Window *w) const {
    const uint32_t nrows = grid_.nrows;
    if (w->row == static_cast<int64_t>(row) - 1) {
        std::swap(w->above, w->at);
        std::swap(w->at, w->below);
    } else {
        if (row > 0) {
            if (uint32_t rc = LoadRow(row - 1, &w->above, &w->cells))
                return rc;
        } else {
            w->above.Clear();
        }
        if (uint32_t rc = LoadRow(row, &w->at, &w->cells))
            return rc;
    }
    w->row = row;
    if (row + 1 < nrows)
        return LoadRow(row + 1, &w->below, &w->cells);
    w->below.Clear();
    return 0;
}

uint32_t ReliefShader::ComputeShades() {
    const uint32_t nrows = grid_.nrows, ncols = grid_.ncols;
    std::vector<std::unique_ptr<Window>> windows(threads_);
    std::vector<RowSlot> slots(win::RowSlots(threads_));
    for (RowSlot &slot : slots)
        slot.shades.resize(ncols);
    uint32_t code = 0;
    win::RunRows(
        nrows, threads_,
        [&](uint32_t r, unsigned s, unsigned worker) {
            std::unique_ptr<Window> &w = windows[worker];
            if (!w)
                w = std::make_unique<Window>(ncols, cells_.size());
            RowSlot &slot = slots[s];
            slot.code = LoadWindow(r, w.get());
            if (slot.code) {
                w->row = -2;
                return;
            }
            for (uint32_t c = 0; c < ncols; ++c)
                slot.shades[c] = Shade(w->above, w->at, w->below, c);
        },
        [&](uint32_t r, unsigned s) {
            const RowSlot &slot = slots[s];
            if ((code = slot.code) != 0)
                return false;
            for (float shade : slot.shades)
                if (shade != kNoShade) {
                    shadeSum_ += shade;
                    ++shadeCount_;
                }
            if (!WriteAt(temp_.Get(), slot.shades.data(), slot.shades.size() * sizeof(float),
                         static_cast<uint64_t>(r) * ncols * sizeof(float))) {
                code = OV_API_ERROR(OV_ERR_WRITE);
                return false;
            }
            if (!Report(static_cast<int>(static_cast<double>(r + 1) / nrows * 90))) {
                code = OV_CODE_CANCELLED;
                return false;
            }
            return true;
        });
    return code;
}

uint32_t ReliefShader::ShadeDeviation(double *deviation) {
    const uint32_t nrows = grid_.nrows, ncols = grid_.ncols;
    const double mean = shadeSum_ / static_cast<double>(shadeCount_);
    std::vector<float> shades(ncols);
    double squares = 0;
    for (uint32_t r = 0; r < nrows; ++r) {
        if (!ReadAt(temp_.Get(), shades.data(), shades.size() * sizeof(float),
                    static_cast<uint64_t>(r) * ncols * sizeof(float)))
            return OV_API_ERROR(OV_ERR_READ);
        for (float s : shades)
            if (s != kNoShade)
                squares += (s - mean) * (s - mean);
    }
    *deviation = std::sqrt(squares / static_cast<double>(shadeCount_));
    return 0;
}

uint32_t ReliefShader::StoreShadeBytes(double scale) {
    const uint32_t nrows = grid_.nrows, ncols = grid_.ncols;
    const uint64_t first = kHeaderSize + CellAreaBytes(grid_);
    std::vector<RowSlot> slots(win::RowSlots(threads_));
    for (RowSlot &slot : slots) {
        slot.shades.resize(ncols);
        slot.bytes.resize(ncols);
    }
    uint32_t code = 0;
    win::RunRows(
        nrows, threads_,
        [&](uint32_t r, unsigned s, unsigned) {
            RowSlot &slot = slots[s];
            std::vector<float> &shades = slot.shades;
            std::vector<int8_t> &bytes = slot.bytes;
            slot.code = 0;
            if (!ReadAt(temp_.Get(), shades.data(), shades.size() * sizeof(float),
                        static_cast<uint64_t>(r) * ncols * sizeof(float))) {
                slot.code = OV_API_ERROR(OV_ERR_READ);
                return;
            }
            for (uint32_t c = 0; c < ncols; ++c) {
                float sh = shades[c];
                if (sh == kNoShade) {
                    bytes[c] = kNoShadeByte;
                    continue;
                }
                double b = std::trunc((sh - flatShade_) * scale);
                b = std::isnan(b) ? 0.0 : std::clamp(b, -127.0, 127.0);
                bytes[c] = static_cast<int8_t>(b);
            }
        },
        [&](uint32_t r, unsigned s) {
            const RowSlot &slot = slots[s];
            if ((code = slot.code) != 0)
                return false;
            if (!WriteAt(fd_, slot.bytes.data(), ncols, first + static_cast<uint64_t>(r) * ncols)) {
                code = OV_API_ERROR(OV_ERR_WRITE);
                return false;
            }
            if (!Report(90 + static_cast<int>(static_cast<double>(r + 1) / nrows * 10))) {
                code = OV_CODE_CANCELLED;
                return false;
            }
            return true;
        });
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
    try {
        cells_.resize(static_cast<size_t>(grid_.ncols) * grid_.bytesPerValue);
    } catch (const std::bad_alloc &) {
        return Fail(OV_API_ERROR(OV_ERR_MEMORY));
    }

    if (uint32_t rc = CodeStatistics())
        return Fail(rc);
    if (codeCount_ == 0)
        return Fail(OV_API_ERROR_K2(OV_ERR_SHADE_EMPTY));
    if (codeDeviation_ == 0)
        return Fail(OV_API_ERROR_K2(OV_ERR_SHADE_FLAT));
    heightScale_ = ((grid_.xmax - grid_.xmin) * 0.5) / codeDeviation_;

    if (!temp_.Open(tempPath_, OpenMode::Create))
        return Refuse(OV_API_ERROR(OV_ERR_TEMP_NAME));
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
