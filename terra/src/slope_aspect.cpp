// Slope and aspect: from a numeric elevation grid, the steepness (degrees or percent grade)
// and the direction faced (degrees from the grid's Y axis or from true north) of every node,
// from the tilts of the up to eight triangles the node forms with its neighbours. The input
// is streamed once, three rows at a time; results wait in a scratch file until the slope's
// range is known, then become two numeric grids with their ramps and metadata.
//
// Every triangle of a node has two corners one lattice step apart along x and two along y,
// so its tilt along x is the atan of one lattice-edge difference over the step, and likewise
// along y. Each edge's tilt is computed once per row and shared by the triangles that use it.
#include "bvcells/bvcells.h"
#include "bvterra/bvterra.h"

#include "call_outs.h"
#include "file_services.h"
#include "output_grid.h"

#include "ovwin/environment.h"
#include "ovwin/row_pool.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

// The C library's vector forms (libmvec) of the functions the row loops call, so that each
// loop runs over two nodes at a time; the results are the scalar functions' within their
// few units in the last place.
extern "C" {
__attribute__((simd("notinbranch"))) double atan(double) noexcept;
__attribute__((simd("notinbranch"))) double sin(double) noexcept;
__attribute__((simd("notinbranch"))) double cos(double) noexcept;
__attribute__((simd("notinbranch"))) double tan(double) noexcept;
__attribute__((simd("notinbranch"))) double acos(double) noexcept;
__attribute__((simd("notinbranch"))) double atan2(double, double) noexcept;
}

namespace {

constexpr ApiErrorCode kNoOutputs = 0x2000810Bu;
constexpr ApiErrorCode kNotLength = OV_API_ERROR_K2(0x178);
constexpr ApiErrorCode kNotOpened = OV_API_ERROR(OV_ERR_OPEN);
constexpr ApiErrorCode kShortRead = OV_API_ERROR(OV_ERR_READ);
constexpr ApiErrorCode kNotNumeric = OV_API_ERROR(OV_ERR_NOT_GRID);
constexpr ApiErrorCode kNoMemory = OV_API_ERROR(OV_ERR_MEMORY);
constexpr ApiErrorCode kNoDiskSpace = OV_API_ERROR(OV_ERR_DISK_SPACE);
constexpr ApiErrorCode kCancelled = OV_CODE_CANCELLED;
constexpr ApiErrorCode kBadArgument = OV_API_ERROR(OV_ERR_INVALID);
constexpr float kNoResult = -9999.9f;
constexpr double kToDegrees = 57.295780181884766;
constexpr const char *kLongLat = "CoordSys Earth Projection 1,0";

// The input file, opened by the call when the grid keeps no handle; the handle is closed
// after the first pass either way.
class InputFile {
public:
    explicit InputFile(GridHeader *grid) : grid_(grid) {}
    ~InputFile() {
        if (opened_)
            Close();
    }
    InputFile(const InputFile &) = delete;
    InputFile &operator=(const InputFile &) = delete;
    bool Open() {
        if (grid_->fileHandle > 2)
            return true;
        const int fd = grid_->path ? ::open(grid_->path, O_RDONLY | O_CLOEXEC) : -1;
        if (fd < 0) {
            grid_->fileHandle = 0;
            return false;
        }
        grid_->fileHandle = fd;
        opened_ = true;
        return true;
    }
    void Close() {
        if (grid_->fileHandle > 2)
            ::close(static_cast<int>(grid_->fileHandle));
        grid_->fileHandle = 0;
        opened_ = false;
    }
    int Fd() const { return static_cast<int>(grid_->fileHandle); }

private:
    GridHeader *grid_;
    bool opened_ = false;
};

// The scratch file of the results, deleted with it. Row r starts at float r * stride, so that
// any thread writes and reads its rows; a row takes on disk only the floats written.
class Scratch {
public:
    ~Scratch() {
        if (fd_ >= 0)
            ::close(fd_);
        if (!path_.empty())
            std::remove(path_.c_str());
    }
    const std::string &Path() const { return path_; }
    bool Name() { return terra::TemporaryFileName(&path_); }
    // The name is made as a new empty file: it is not truncated, which would have the file
    // system write it out when it is closed.
    bool Create(size_t stride) {
        stride_ = stride;
        fd_ = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
        return fd_ >= 0;
    }
    bool WriteRow(int32_t r, const float *data, size_t count) const {
        return Transfer(r, const_cast<float *>(data), count, true);
    }
    bool ReadRow(int32_t r, float *out, size_t count) const { return Transfer(r, out, count, false); }

private:
    bool Transfer(int32_t r, float *data, size_t count, bool write) const {
        auto *p = reinterpret_cast<char *>(data);
        size_t bytes = count * sizeof(float);
        auto at = static_cast<off_t>(static_cast<size_t>(r) * stride_ * sizeof(float));
        while (bytes > 0) {
            const ssize_t n = write ? ::pwrite(fd_, p, bytes, at) : ::pread(fd_, p, bytes, at);
            if (n <= 0)
                return false;
            p += n;
            at += n;
            bytes -= static_cast<size_t>(n);
        }
        return true;
    }
    std::string path_;
    int fd_ = -1;
    size_t stride_ = 0;
};

// One grid row in metres with validity, as decoded from the stored codes.
struct Row {
    std::vector<double> z;
    std::vector<uint8_t> valid;
    void Clear() { std::fill(valid.begin(), valid.end(), 0); }
};

struct Source {
    const GridHeader *grid;
    int fd;
    double zMin, stepPerCode, fz;
    // Row r into row, through raw (a row of stored codes); any thread may read.
    bool Read(int32_t r, Row *row, std::vector<uint8_t> *raw) const {
        const size_t width = grid->bytesPerValue;
        const size_t bytes = size_t{grid->ncols} * width;
        const off_t at = static_cast<off_t>(1024 + bytes * static_cast<size_t>(r));
        size_t done = 0;
        while (done < bytes) {
            const ssize_t n = ::pread(fd, raw->data() + done, bytes - done, at + static_cast<off_t>(done));
            if (n <= 0)
                return false;
            done += static_cast<size_t>(n);
        }
        const uint8_t *codes = raw->data();
        for (size_t c = 0; c < grid->ncols; ++c) {
            uint32_t code = 0;
            if (width == 4)
                std::memcpy(&code, &codes[4 * c], 4);
            else if (width == 2)
                code = static_cast<uint32_t>(codes[2 * c] | codes[2 * c + 1] << 8);
            else
                code = codes[c];
            row->valid[c] = code != 0;
            row->z[c] = code ? (zMin + (code - 1.0) * stepPerCode) * fz : 0;
        }
        return true;
    }
};

// The tilt of one lattice edge: dz over the step, as the triangle tilt has it, with its
// limit for near-vertical edges.
inline double EdgeTilt(double dz, double s) {
    const double t = ::atan(dz / s);
    return std::fabs(dz) <= 1e9 * s ? t : 1e9;
}

// Edge tilts of one row (x, between columns c and c + 1) and between two rows (y, north
// minus south at each column), with whether both ends are valid.
void RowTilts(const Row &row, double s, std::vector<double> *tilt) {
    const size_t n = row.z.size();
    const double *z = row.z.data();
    double *out = tilt->data();
    for (size_t c = 0; c + 1 < n; ++c)
        out[c] = EdgeTilt(z[c + 1] - z[c], s);
}
void ColumnTilts(const Row &north, const Row &south, double s, std::vector<double> *tilt) {
    const double *a = north.z.data(), *b = south.z.data();
    double *out = tilt->data();
    for (size_t c = 0; c < north.z.size(); ++c)
        out[c] = EdgeTilt(a[c] - b[c], s);
}

// The results of a block of rows, in the order they go to the scratch file: per node either
// kNoResult or its slope and aspect.
struct BlockResult {
    float minimum = 90, maximum = -90;
    // The first row of the block not worked out for want of an input row; nrows when none.
    int32_t unread = 0;
    bool written = true; // every row of the block went to the scratch file
};

// A thread's rows: the block's rows with the one above and the one below, their edge tilts
// and a row of results.
class BlockWork {
public:
    void Size(size_t block, size_t width, size_t bytesPerValue) {
        rows_.resize(block + 2);
        for (Row &row : rows_) {
            row.z.assign(width, 0);
            row.valid.assign(width, 0);
        }
        hTilt_.resize(block + 2);
        for (auto &t : hTilt_)
            t.assign(width, 0);
        vTilt_.resize(block + 1);
        for (auto &t : vTilt_)
            t.assign(width, 0);
        for (auto *v : {&tiltX_, &tiltY_, &slopeOut_, &aspectOut_})
            v->assign(width, 0);
        counted_.assign(width, 0);
        raw_.resize(width * bytesPerValue);
        values_.resize(2 * width);
    }

    // Rows j0 .. j0 + n - 1 into the scratch file, each row's float count into lengths.
    void Compute(const Source &source, bool percent, double s, int32_t j0, int32_t n,
                 const Scratch &scratch, uint32_t *lengths, BlockResult *out) {
        const int32_t nrows = source.grid->nrows;
        out->unread = nrows;
        out->minimum = 90;
        out->maximum = -90;
        out->written = true;
        int32_t count = n;
        for (int32_t i = 0; i < n + 2; ++i) {
            const int32_t r = j0 - 1 + i;
            Row &row = rows_[static_cast<size_t>(i)];
            if (r < 0 || r >= nrows) {
                row.Clear();
                std::fill(row.z.begin(), row.z.end(), 0);
            } else if (!source.Read(r, &row, &raw_)) {
                out->unread = std::max(j0, r - 1);
                count = out->unread - j0;
                break;
            }
        }
        for (int32_t i = 0; i < count + 2; ++i)
            RowTilts(rows_[static_cast<size_t>(i)], s, &hTilt_[static_cast<size_t>(i)]);
        for (int32_t i = 0; i < count + 1; ++i)
            ColumnTilts(rows_[static_cast<size_t>(i)], rows_[static_cast<size_t>(i) + 1], s,
                        &vTilt_[static_cast<size_t>(i)]);
        for (int32_t k = 0; k < count; ++k) {
            float *put = values_.data();
            const auto i = static_cast<size_t>(k);
            const std::vector<double> &hUp = hTilt_[i], &hCur = hTilt_[i + 1],
                                      &hDown = hTilt_[i + 2];
            NodeTilts(rows_[i].valid, rows_[i + 1].valid, rows_[i + 2].valid, hUp, hCur, hDown,
                      vTilt_[i], vTilt_[i + 1]);
            SlopesAndAspects(percent);
            const size_t width = counted_.size();
            for (size_t c = 0; c < width; ++c) {
                if (!counted_[c]) {
                    *put++ = kNoResult;
                    continue;
                }
                const auto slope = static_cast<float>(slopeOut_[c]);
                out->minimum = std::min(out->minimum, slope);
                out->maximum = std::max(out->maximum, slope);
                auto aspect = static_cast<float>(aspectOut_[c]);
                if (aspect < 0)
                    aspect += 360;
                *put++ = slope;
                *put++ = aspect;
            }
            const auto length = static_cast<size_t>(put - values_.data());
            lengths[j0 + k] = static_cast<uint32_t>(length);
            out->written = scratch.WriteRow(j0 + k, values_.data(), length) && out->written;
        }
    }

private:
    // The mean tilts of each node's counted triangles; counted 0 where there is none.
    void NodeTilts(const std::vector<uint8_t> &vu, const std::vector<uint8_t> &vc,
                   const std::vector<uint8_t> &vd, const std::vector<double> &hUp,
                   const std::vector<double> &hCur, const std::vector<double> &hDown,
                   const std::vector<double> &vUp, const std::vector<double> &vDown) {
        const auto ncols = static_cast<int32_t>(vc.size());
        for (int32_t c = 0; c < ncols; ++c) {
            tiltX_[c] = tiltY_[c] = 0;
            counted_[c] = 0;
            if (!vc[c])
                continue;
            const bool l = c > 0, rt = c + 1 < ncols;
            const bool U = vu[c], D = vd[c], L = l && vc[c - 1], R = rt && vc[c + 1];
            const bool UL = l && vu[c - 1], UR = rt && vu[c + 1];
            const bool DL = l && vd[c - 1], DR = rt && vd[c + 1];
            double ax = 0, ay = 0;
            int n = 0;
            auto add = [&](bool isCounted, double tx, double ty) {
                if (isCounted) {
                    ax += tx;
                    ay += ty;
                    ++n;
                }
            };
            add(UL && U, l ? hUp[c - 1] : 0, vUp[c]);
            add(U && UR, hUp[c], vUp[c]);
            add(UR && R, hCur[c], rt ? vUp[c + 1] : 0);
            add(R && DR, hCur[c], rt ? vDown[c + 1] : 0);
            add(DR && D, hDown[c], vDown[c]);
            add(D && DL, l ? hDown[c - 1] : 0, vDown[c]);
            add(DL && L, l ? hCur[c - 1] : 0, l ? vDown[c - 1] : 0);
            add(L && UL, l ? hCur[c - 1] : 0, l ? vUp[c - 1] : 0);
            if (n > 0) {
                tiltX_[c] = ax / n;
                tiltY_[c] = ay / n;
                counted_[c] = 1;
            }
        }
    }

    // The normal N = (-sin ax cos ay, -cos ax sin ay, cos ax cos ay): its angle to the
    // vertical, acos(cos ax cos ay), and the direction of its horizontal part. While both
    // tilts lie within a right angle, cos ax cos ay is positive and N divided by it is
    // (-tan ax, -tan ay, 1): the slope's tangent is sqrt(tx^2 + ty^2 + tx^2 ty^2) and
    // the direction atan2(-ty, -tx), with the signs of zero kept (a flat node faces 270).
    void SlopesAndAspects(bool percent) {
        const auto ncols = static_cast<int32_t>(tiltX_.size());
        const double *ax = tiltX_.data(), *ay = tiltY_.data();
        double *so = slopeOut_.data(), *ao = aspectOut_.data();
        if (percent) {
            for (int32_t c = 0; c < ncols; ++c) {
                const double tx = ::tan(ax[c]), ty = ::tan(ay[c]);
                so[c] = 100 * std::sqrt(tx * tx + ty * ty + tx * tx * ty * ty);
                ao[c] = 90 - ::atan2(-ty, -tx) * kToDegrees;
            }
        } else {
            for (int32_t c = 0; c < ncols; ++c) {
                const double tx = ::tan(ax[c]), ty = ::tan(ay[c]);
                so[c] = ::atan(std::sqrt(tx * tx + ty * ty + tx * tx * ty * ty)) * kToDegrees;
                ao[c] = 90 - ::atan2(-ty, -tx) * kToDegrees;
            }
        }
        // Tilts beyond a right angle (edges steeper than the limit) as the normal has them.
        constexpr double kRightAngle = 1.5707963267948966;
        for (int32_t c = 0; c < ncols; ++c) {
            if (!(std::fabs(ax[c]) < kRightAngle && std::fabs(ay[c]) < kRightAngle)) {
                const double sx = std::sin(ax[c]), cx = std::cos(ax[c]);
                const double sy = std::sin(ay[c]), cy = std::cos(ay[c]);
                const double theta = std::acos(cx * cy);
                so[c] = percent ? 100 * std::tan(theta) : theta * kToDegrees;
                ao[c] = 90 - std::atan2(-cx * sy, -sx * cy) * kToDegrees;
            }
        }
    }

    std::vector<Row> rows_;
    std::vector<std::vector<double>> hTilt_, vTilt_;
    std::vector<double> tiltX_, tiltY_, slopeOut_, aspectOut_;
    std::vector<uint8_t> counted_, raw_;
    std::vector<float> values_; // a row as the scratch file keeps it
};

// The direction of true north at 20 x 20 nodes of the grid, clockwise from its +Y axis.
ApiErrorCode BuildNorthAngleTable(const GridHeader &grid, std::vector<double> *table) {
    std::vector<double> a, b;
    try {
        a.resize(800);
        table->assign(400, 0);
    } catch (const std::bad_alloc &) {
        return kNoMemory;
    }
    const double sx = (grid.xmax - grid.xmin) / (grid.ncols - 1);
    const double sy = (grid.ymax - grid.ymin) / (grid.nrows - 1);
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j) {
            const size_t k = 20 * static_cast<size_t>(i) + static_cast<size_t>(j);
            a[2 * k] = j == 19 ? grid.xmax : grid.xmin + j * sx * (grid.ncols / 19.0);
            a[2 * k + 1] = i == 19 ? grid.ymin : grid.ymax - i * sy * (grid.nrows / 19.0);
        }
    b = a;
    int32_t count = 400;
    // The conversions' results are not weighed: a point they cannot move keeps angle 0.
    ovReProjectPoints(&count, b.data(), grid.coordSys, kLongLat, nullptr, nullptr);
    for (size_t k = 0; k < 400; ++k)
        b[2 * k + 1] += 0.1;
    count = 400;
    ovReProjectPoints(&count, b.data(), kLongLat, grid.coordSys, nullptr, nullptr);
    for (size_t k = 0; k < 400; ++k)
        (*table)[k] = std::atan2(b[2 * k] - a[2 * k], b[2 * k + 1] - a[2 * k + 1]) * kToDegrees;
    return 0;
}

double NorthAngle(const std::vector<double> &t, int32_t r, int32_t c, int32_t ncols,
                  int32_t nrows) {
    const double u = c / static_cast<double>(static_cast<float>(ncols / 19.0));
    const double v = r / static_cast<double>(static_cast<float>(nrows / 19.0));
    const int j = std::min(static_cast<int>(u), 18), i = std::min(static_cast<int>(v), 18);
    const double wx = u - j, wy = v - i;
    auto at = [&](int ii, int jj) { return t[20 * static_cast<size_t>(ii) + static_cast<size_t>(jj)]; };
    return (1 - wy) * ((1 - wx) * at(i, j) + wx * at(i, j + 1)) +
           wy * ((1 - wx) * at(i + 1, j) + wx * at(i + 1, j + 1));
}

struct Request {
    GridHeader *grid;
    const char *slopeFile, *aspectFile, *slopeDescription, *aspectDescription;
    bool trueNorth, percent, wantSlope, wantAspect;
    ProgressCallback progress;
};

ApiErrorCode Describe(const GridHeader &input, terra::OutputGrid *output) {
    char date[32];
    const std::string user = win::GetEnvironmentVariable("USERNAME");
    const std::pair<int, std::string> pairs[] = {{1, ovApiGetString(902)},
                                                 {4, input.path ? input.path : ""},
                                                 {2, terra::DateText(date)},
                                                 {3, user}};
    for (const auto &[key, value] : pairs)
        if (ApiErrorCode rc = output->Describe(ovApiGetString(key), value.c_str()))
            return rc;
    return 0;
}

void SetUnits(GridHeader *grid, uint8_t code, const char *text) {
    NumericGridInfo &info = *grid->numericInfo;
    info.zUnitsCode = code;
    if (info.zUnitsText) {
        std::strncpy(info.zUnitsText, text, 31);
        info.zUnitsText[31] = '\0';
    }
}

ColourInflection Stop(float value, uint8_t r, uint8_t g, uint8_t b) {
    ColourInflection c;
    c.value = value;
    c.red = r;
    c.green = g;
    c.blue = b;
    return c;
}

// Eight stops at percentiles of the slope grid's histogram; none when it cannot be made.
void SetSlopeRamp(GridHeader *grid) {
    if (LoadHistogram(grid, 16) != 0 || !grid->numericInfo->histogram) {
        UnLoadHistogram(grid);
        return;
    }
    const struct {
        float percent;
        uint8_t r, g, b;
    } table[] = {{0, 0, 0, 128},     {14, 0, 0, 255},  {28, 0, 255, 255}, {42, 0, 204, 0},
                 {56, 255, 255, 128}, {70, 255, 128, 0}, {84, 255, 0, 0},   {100, 128, 0, 128}};
    ColourInflection stops[8];
    const GridHistogram *h = grid->numericInfo->histogram;
    for (int i = 0; i < 8; ++i)
        stops[i] = Stop(static_cast<float>(ovGetValueForPercentile(h, table[i].percent)),
                        table[i].r, table[i].g, table[i].b);
    UnLoadHistogram(grid);
    ovSetInflections(grid, 8, stops);
}

void SetAspectRamp(GridHeader *grid) {
    const ColourInflection stops[10] = {
        Stop(0, 0, 0, 255),       Stop(45, 0, 0, 255),      Stop(45.1f, 255, 255, 0),
        Stop(135, 255, 255, 0),   Stop(135.1f, 255, 128, 0), Stop(225, 255, 128, 0),
        Stop(225, 255, 0, 0),     Stop(315, 255, 0, 0),     Stop(315, 0, 255, 255),
        Stop(360, 0, 255, 255)};
    ovSetInflections(grid, 10, stops);
}

ApiErrorCode SlopeAspect(const Request &rq) {
    GridHeader *grid = rq.grid;
    if (!rq.wantSlope && !rq.wantAspect)
        return kNoOutputs;
    if (!grid || (rq.wantSlope && !rq.slopeFile) || (rq.wantAspect && !rq.aspectFile) ||
        !grid->coordSys || grid->ncols < 1 || grid->nrows < 1)
        return terra::Fail(kBadArgument);
    if (grid->gridType != OV_GRID_NUMERIC || !grid->numericInfo)
        return terra::Fail(kNotNumeric);
    const NumericGridInfo &info = *grid->numericInfo;
    const double fz = terra::MetresPerUnit(info.zUnitsCode);
    if (fz == 0)
        return terra::Fail(kNotLength | (uint32_t{info.zUnitsCode} << 12));
    const double steps = grid->bytesPerValue == 4 ? OV_CODE_STEPS_32 : OV_CODE_STEPS_16;
    const int32_t ncols = grid->ncols, nrows = grid->nrows;

    InputFile input(grid);
    if (!input.Open())
        return terra::Fail(kNotOpened);
    std::vector<double> north;
    if (rq.trueNorth)
        if (ApiErrorCode rc = BuildNorthAngleTable(*grid, &north))
            return terra::Fail(rc | OV_API_ERROR_MARK);

    Scratch scratch;
    if (!scratch.Name())
        return terra::Fail(OV_API_ERROR(OV_ERR_TEMP_NAME));
    const uint64_t need = uint64_t(nrows) * uint64_t(ncols) * 4u * (rq.wantSlope && rq.wantAspect ? 2u : 1u);
    if (!terra::HasDiskSpace(scratch.Path(), need)) {
        input.Close();
        return terra::Fail(kNoDiskSpace);
    }
    if (!scratch.Create(2 * static_cast<size_t>(ncols)))
        return terra::Fail(kNotOpened);

    double fxy = terra::MetresPerUnit(static_cast<int16_t>(grid->unitsCode));
    const bool geographic = fxy == 0;
    double s;
    const double d = ncols > 1 ? (grid->xmax - grid->xmin) / (ncols - 1) : grid->cellSize;
    if (geographic)
        s = std::acos(std::cos(d * 0.01745329231621442)) * 6370997;
    else
        s = d * fxy;

    Source source{grid, input.Fd(), info.zMin, (info.zMax - info.zMin) / steps, fz};
    const unsigned threads = win::RowThreads();
    const unsigned slots = win::RowSlots(threads);
    const auto width = static_cast<size_t>(ncols);
    // Blocks of whole rows: small enough for the threads to share the rows out evenly, large
    // enough on one thread that the rows above and below each block cost little.
    size_t blockRows = (threads <= 1 ? size_t{1} << 18 : size_t{1} << 16) / width;
    if (threads > 1)
        blockRows = std::min(blockRows, (static_cast<size_t>(nrows) + slots - 1) / slots);
    const auto block =
        static_cast<int32_t>(std::clamp<size_t>(blockRows, 1, static_cast<size_t>(nrows)));
    const uint32_t blocks = static_cast<uint32_t>((nrows + block - 1) / block);
    std::vector<BlockWork> work;
    std::vector<BlockResult> results;
    std::vector<uint32_t> lengths; // each row's floats in the scratch file
    try {
        work.resize(threads);
        for (BlockWork &w : work)
            w.Size(static_cast<size_t>(block), width, grid->bytesPerValue);
        results.resize(slots);
        lengths.assign(static_cast<size_t>(nrows), 0);
    } catch (const std::bad_alloc &) {
        return terra::Fail(kNoMemory);
    }

    float minimum = 90, maximum = -90;
    int32_t lastReport = 0;
    ApiErrorCode failure = 0;
    bool written = true; // a failed write is told once the results are read back
    win::RunRows(
        blocks, threads,
        [&](uint32_t b, unsigned slot, unsigned worker) {
            const int32_t j0 = static_cast<int32_t>(b) * block;
            work[worker].Compute(source, rq.percent, s, j0, std::min(block, nrows - j0), scratch,
                                 lengths.data(), &results[slot]);
        },
        [&](uint32_t b, unsigned slot) {
            const BlockResult &out = results[slot];
            const int32_t j0 = static_cast<int32_t>(b) * block;
            const int32_t n = std::min(block, nrows - j0);
            for (int32_t r = j0; r < j0 + n; ++r) {
                // Row r + 1 is read before row r's turn comes.
                if (r == out.unread) {
                    failure = kShortRead;
                    return false;
                }
                const auto p = static_cast<int32_t>((r + 1.0) / nrows * 100);
                if (p != lastReport) {
                    lastReport = p;
                    if (rq.progress && rq.progress(p) == 0) {
                        failure = kCancelled;
                        return false;
                    }
                }
            }
            minimum = std::min(minimum, out.minimum);
            maximum = std::max(maximum, out.maximum);
            written = written && out.written;
            return true;
        });
    if (failure)
        return terra::Fail(failure);
    input.Close();

    terra::OutputGrid slopeGrid, aspectGrid;
    if (rq.wantSlope)
        if (ApiErrorCode rc = slopeGrid.Create(rq.slopeFile, grid->coordSys, grid->xmin, grid->xmax,
                                               grid->ymin, grid->ymax, grid->ncols, grid->nrows,
                                               OV_GRID_NUMERIC, 0, rq.slopeDescription))
            return terra::Fail(rc);
    if (rq.wantAspect)
        if (ApiErrorCode rc = aspectGrid.Create(rq.aspectFile, grid->coordSys, grid->xmin,
                                                grid->xmax, grid->ymin, grid->ymax, grid->ncols,
                                                grid->nrows, OV_GRID_NUMERIC, 0,
                                                rq.aspectDescription))
            return terra::Fail(rc);
    if (!written)
        return terra::Fail(OV_API_ERROR(OV_ERR_WRITE));
    if (rq.wantSlope) {
        const float m = (maximum - minimum) * 1e-5f;
        slopeGrid.Get()->numericInfo->zMin = minimum - m;
        slopeGrid.Get()->numericInfo->zMax = maximum + m;
        if (rq.percent)
            SetUnits(slopeGrid.Get(), 65, ovApiGetString(901));
        else
            SetUnits(slopeGrid.Get(), 64, ovApiGetString(1414));
    }
    if (rq.wantAspect) {
        aspectGrid.Get()->numericInfo->zMin = 0;
        aspectGrid.Get()->numericInfo->zMax = 360;
        SetUnits(aspectGrid.Get(), 64, ovApiGetString(1414));
    }

    // The scratch rows back into grid rows and into the grids, on any thread; the first
    // failure in row order is the one told.
    std::vector<std::vector<float>> stored, slopeRows, aspectRows;
    std::vector<ApiErrorCode> blockFailure;
    try {
        for (auto *v : {&stored, &slopeRows, &aspectRows}) {
            v->resize(threads);
            for (auto &row : *v)
                row.resize(v == &stored ? 2 * width : width);
        }
        blockFailure.assign(slots, 0);
    } catch (const std::bad_alloc &) {
        return terra::Fail(kNoMemory);
    }
    win::RunRows(
        blocks, threads,
        [&](uint32_t b, unsigned slot, unsigned worker) {
            const int32_t j0 = static_cast<int32_t>(b) * block;
            const int32_t n = std::min(block, nrows - j0);
            float *slopeRow = slopeRows[worker].data(), *aspectRow = aspectRows[worker].data();
            ApiErrorCode &failed = blockFailure[slot];
            failed = 0;
            for (int32_t r = j0; r < j0 + n && !failed; ++r) {
                const uint32_t length = lengths[static_cast<size_t>(r)];
                const float *v = stored[worker].data();
                if (!scratch.ReadRow(r, stored[worker].data(), length)) {
                    failed = OV_API_ERROR(OV_ERR_READ);
                    break;
                }
                const float *const last = v + length;
                for (int32_t c = 0; c < ncols; ++c) {
                    if (v == last) {
                        failed = OV_API_ERROR(OV_ERR_READ);
                        break;
                    }
                    const float slope = *v++;
                    if (slope == kNoResult) {
                        slopeRow[c] = aspectRow[c] = -1e37f;
                        continue;
                    }
                    if (v == last) {
                        failed = OV_API_ERROR(OV_ERR_READ);
                        break;
                    }
                    float aspect = *v++;
                    if (rq.trueNorth) {
                        aspect = static_cast<float>(aspect - NorthAngle(north, r, c, ncols, nrows));
                        if (aspect < 0)
                            aspect += 360;
                        else if (aspect > 360)
                            aspect -= 360;
                    }
                    slopeRow[c] = slope;
                    aspectRow[c] = aspect;
                }
                if (failed)
                    break;
                const auto row = static_cast<uint16_t>(r);
                if (rq.wantSlope)
                    failed = ovWriteGRDRow(slopeGrid.Get(), row, 0, grid->ncols, slopeRow);
                if (rq.wantAspect && !failed)
                    failed = ovWriteGRDRow(aspectGrid.Get(), row, 0, grid->ncols, aspectRow);
            }
        },
        [&](uint32_t, unsigned slot) {
            failure = blockFailure[slot];
            return failure == 0;
        });
    if (failure)
        return terra::Fail(failure);

    if (rq.wantSlope) {
        SetSlopeRamp(slopeGrid.Get());
        if (ApiErrorCode rc = slopeGrid.Finish())
            return terra::Fail(rc);
        if (ApiErrorCode rc = Describe(*grid, &slopeGrid))
            return terra::Fail(rc);
    }
    if (rq.wantAspect) {
        SetAspectRamp(aspectGrid.Get());
        if (ApiErrorCode rc = aspectGrid.Finish())
            return terra::Fail(rc);
        if (ApiErrorCode rc = Describe(*grid, &aspectGrid))
            return terra::Fail(rc);
    }
    return 0;
}

} // namespace

extern "C" {

BVTERRA_API ApiErrorCode ovCalcSlopeAspectVarA(GridHeader *grid, const char *slopeFile,
                                               const char *aspectFile,
                                               const char *slopeDescription,
                                               const char *aspectDescription, int32_t trueNorth,
                                               int32_t percentGrade, int32_t outputs,
                                               ProgressCallback progress) {
    return SlopeAspect({grid, slopeFile, aspectFile, slopeDescription ? slopeDescription : "",
                        aspectDescription ? aspectDescription : "", trueNorth == 1,
                        percentGrade != 0, (outputs & 1) != 0, (outputs & 2) != 0, progress});
}

BVTERRA_API ApiErrorCode ovCalcSlopeAspect(GridHeader *grid, const char *slopeFile,
                                           const char *aspectFile, const char *slopeDescription,
                                           const char *aspectDescription, int32_t trueNorth,
                                           int32_t percentGrade, ProgressCallback progress) {
    return ovCalcSlopeAspectVarA(grid, slopeFile, aspectFile, slopeDescription, aspectDescription,
                                 trueNorth, percentGrade, 3, progress);
}

} // extern "C"

BVTERRA_TWIN(ovCalcSlopeAspectVarAStdCall, ovCalcSlopeAspectVarA)
BVTERRA_TWIN(ovCalcSlopeAspectStdCall, ovCalcSlopeAspect)
