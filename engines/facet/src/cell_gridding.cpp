#include "cell_gridding.h"

#include "bvcells/bvcells.h"
#include "bvterra/bvterra.h"
#include "cell_windows.h"
#include "coord_text.h"
#include "gridding_run.h"
#include "quintic_surface.h"
#include "triangle_mif.h"

#include "ovwin/crt.h"
#include "ovwin/environment.h"
#include "ovwin/files.h"
#include "ovwin/row_pool.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace facet {

namespace {

constexpr ApiErrorCode kBadCellSize = OV_API_ERROR(0x183);
constexpr ApiErrorCode kBadWeighting = OV_API_ERROR(OV_ERR_OUTSIDE);

constexpr uint64_t kLinearCapacity = 1800000;
constexpr uint64_t kFifthCapacity = 900000;
constexpr size_t kReadBandBytes = 1 << 17;

// Catalogue numbers of the metadata keys and method names.
enum Catalogue {
    kKeyCreationMethod = 1,
    kKeyDate = 2,
    kKeyCreatedBy = 3,
    kKeySourceFile = 4,
    kKeyZColumn = 7,
    kKeyCellSize = 8,
    kKeyMaxSide = 23,
    kKeySolutionMethod = 26,
    kKeyCoincidentDistance = 27,
    kKeyCoincidentMethod = 28,
    kKeyWeightingFactor = 29,
    kKeyWeightingExponent = 30,
    kTinInterpolator = 2001,
    kFifthOrderName = 2002,
    kLinearName = 2101
};

std::string Text(int number) {
    return ovApiGetString(number);
}

const char *StatisticName(int16_t statistic) {
    static const char *const names[] = {
        "Minimum", "Average", "Maximum", "Median", "Average of Min. & Max.", "Sum"};
    return statistic >= 0 && statistic <= 5 ? names[statistic] : names[kCoincidentAverage];
}

struct Weighting {
    double factor, exponent;
};

void AddMetadata(const std::string &tab, const GriddingRun &run, double cellSize, bool fifth,
                 const Weighting &weighting) {
    const TinFileHead &h = run.head;
    // The pairs go into the .tab in one rewrite.
    std::vector<std::string> keys, values;
    auto add = [&](int key, const std::string &value) {
        keys.push_back(Text(key));
        values.push_back(value);
    };
    add(kKeyCreationMethod, Text(kTinInterpolator));
    add(kKeySourceFile, FieldText(h.tablePath, sizeof h.tablePath));
    add(kKeyZColumn, FieldText(h.zColumn, sizeof h.zColumn));
    add(kKeySolutionMethod, Text(fifth ? kFifthOrderName : kLinearName));
    add(kKeyCellSize, crt::Format("%g", cellSize));
    add(kKeyMaxSide, crt::Format("%g", h.maxSide));
    add(kKeyCoincidentDistance, crt::Format("%g", h.coincidentDistance));
    add(kKeyCoincidentMethod, StatisticName(h.statistic));
    if (fifth) {
        add(kKeyWeightingFactor, crt::Format("%g", weighting.factor));
        add(kKeyWeightingExponent, crt::Format("%g", weighting.exponent));
    }
    add(kKeyDate, crt::CTime(std::time(nullptr)));
    add(kKeyCreatedBy, win::UserName());
    std::vector<const char *> keyTexts, valueTexts;
    for (size_t k = 0; k < keys.size(); ++k) {
        keyTexts.push_back(keys[k].c_str());
        valueTexts.push_back(values[k].c_str());
    }
    ovAddMetaDataPairs(tab.c_str(), static_cast<int32_t>(keys.size()), keyTexts.data(),
                       valueTexts.data());
}

// The cell buffer's capacity: the method's bound, or the largest triangle's box when larger,
// never more than the whole grid needs.
uint64_t Capacity(const GriddingRun &run, uint64_t bound) {
    const uint64_t cells = static_cast<uint64_t>(run.frame.ncols) * run.frame.nrows;
    uint64_t c = std::min(cells, bound);
    if (run.boxCells > c)
        c = std::min(run.boxCells, cells);
    return std::max<uint64_t>(c, 9);
}

// A new numeric grid over the frame, with the run's z range and units. 0 or the grid
// library's code.
ApiErrorCode CreateGrid(const GriddingRun &run, const std::string &tab, double zMin, double zMax,
                        GridHeader **grid) {
    const GridFrame &f = run.frame;
    const std::string description = FieldText(run.head.description, sizeof run.head.description);
    if (ApiErrorCode code =
            ovCreateGrid(grid, tab.c_str(), run.coordSys.c_str(), f.x0, f.x1, f.y0, f.y1,
                         static_cast<uint16_t>(f.ncols), static_cast<uint16_t>(f.nrows),
                         OV_GRID_NUMERIC, 0, description.c_str()))
        return code;
    NumericGridInfo *info = (*grid)->numericInfo;
    info->zMin = zMin;
    info->zMax = zMax;
    info->zUnitsCode = run.head.zUnitCode;
    if (info->zUnitsText) {
        const std::string units = FieldText(run.head.zUnitName, sizeof run.head.zUnitName);
        std::memset(info->zUnitsText, 0, OV_Z_UNITS_CAPACITY + 1);
        std::memcpy(info->zUnitsText, units.data(),
                    std::min<size_t>(units.size(), OV_Z_UNITS_CAPACITY));
    }
    return 0;
}

// Finishes the grid; a grid that cannot be finished is removed.
ApiErrorCode FinishOrCancel(GridHeader *grid) {
    // The grid library discards a record it finds unusable itself; ours are always usable, so
    // a failure leaves the record to be cancelled here.
    if (!(grid->numericInfo->zMin <= grid->numericInfo->zMax)) {
        ovCancelGridCreate(grid);
        return OV_API_ERROR(OV_ERR_Z_RANGE);
    }
    if (ApiErrorCode code = ovFinishGridCreate(grid)) {
        ovCancelGridCreate(grid);
        return code;
    }
    return 0;
}

void WidenNonEarth(GriddingRun *run) {
    if (!IsNonEarth(run->coordSys))
        return;
    const GridFrame &f = run->frame;
    run->coordSys = WidenBounds(run->coordSys, f.x0, f.y0, f.x1, f.y1, false);
}

// ---- Linear ------------------------------------------------------------------------------

class LinearMethod {
public:
    static constexpr bool kLinear = true;
    // Each band's rows go into the grid from the thread that worked them out: the bands of a
    // window share no cell, and a failed or cancelled run leaves no grid behind.
    static constexpr bool kRowsOnAnyThread = true;
    explicit LinearMethod(GridHeader *grid) : grid_(grid) {}
    void StartTriangle(const Triangle &) {}
    float Value(double, double) { return kNullCell; }
    void Absorb(const LinearMethod &) {}
    // Runs of values go straight into the grid; null cells keep what the grid holds.
    ApiErrorCode WriteRow(uint32_t gridRow, uint32_t firstCol, float *cells, uint32_t count) {
        uint32_t i = 0;
        while (i < count) {
            if (IsNullCell(cells[i])) {
                ++i;
                continue;
            }
            uint32_t j = i;
            while (j < count && !IsNullCell(cells[j]))
                ++j;
            if (ApiErrorCode code = ovWriteGRDRow(grid_, static_cast<uint16_t>(gridRow),
                                                  static_cast<uint16_t>(firstCol + i),
                                                  static_cast<uint16_t>(j - i), cells + i))
                return code;
            i = j;
        }
        return 0;
    }

private:
    GridHeader *grid_;
};

ApiErrorCode RunLinearGridding(GriddingRun &run, const std::string &tin, const std::string &tab,
                               double cellSize, bool writeMif, const std::string &mifPath) {
    const TinReadCodes codes{0x201F5102, 0x201F4104, 0x201FF105, 0x20200105, 2, 4, 6};
    if (ApiErrorCode code = ReadTinForGridding(tin, cellSize, codes, &run))
        return code;
    WidenNonEarth(&run);
    if (writeMif)
        WriteTriangleMif(run, mifPath, {0x201F6102, 0x201F7102}); // the grid matters more
    const float zmin = run.head.zmin, range = run.head.zRange;
    GridHeader *grid = nullptr;
    if (ApiErrorCode code =
            CreateGrid(run, tab, zmin - 0.00001f * range, zmin + 1.00001f * range, &grid))
        return code;
    // A grid that is not complete is not left behind.
    auto abandon = [&](ApiErrorCode code) {
        ovCancelGridCreate(grid);
        return code;
    };
    // A new grid reads as code 0, null, in every cell (its blocks are reserved at creation),
    // so the cells no triangle covers need no write.
    LinearMethod method(grid);
    CellWindowFill<LinearMethod> fill(run, method, Capacity(run, kLinearCapacity), 0x20202105, 8,
                                      92);
    if (ApiErrorCode code = fill.Run())
        return abandon(code);
    return FinishOrCancel(grid);
}

// ---- Fifth order -------------------------------------------------------------------------

// The temporary file that holds the whole grid of normalised values while it is filled.
const std::string kCurrentFolder = ".";

class ScratchGrid {
public:
    ~ScratchGrid() {
        if (fd_ >= 0)
            ::close(fd_);
        if (!path_.empty())
            win::DeleteFile(path_);
    }
    // The folder named by TMP when it exists, else the system's temporary folder, else the
    // current one; the name is made exclusively so that no other file is ever touched.
    bool Create() {
        std::string dir = win::GetEnvironmentVariable("TMP");
        if (dir.empty() || !win::DirectoryExists(dir))
            dir = win::GetTempPath();
        if (dir.empty())
            dir = kCurrentFolder;
        if (!win::GetTempFileName(dir, "ov", &path_)) {
            path_.clear();
            return false;
        }
        fd_ = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
        return fd_ >= 0;
    }
    // A cell is stored as its bits exclusive-or the null's, so that a cell never written, a
    // hole of the file that reads as zeros, reads back as null: the file needs no filling.
    // The blocks of the whole grid are reserved at once, so that a full disk fails here.
    bool Reserve(uint64_t cells) {
        const auto bytes = static_cast<off_t>(cells * sizeof(float));
        const int rc = ::posix_fallocate(fd_, 0, bytes);
        return rc == 0 || ((rc == EINVAL || rc == EOPNOTSUPP) && ::ftruncate(fd_, bytes) == 0);
    }
    // values are stored in place and must not be used again.
    bool WriteAt(float *values, size_t count, uint64_t cell) {
        Flip(values, count);
        const size_t bytes = count * sizeof(float);
        return ::pwrite(fd_, values, bytes, static_cast<off_t>(cell * sizeof(float))) ==
               static_cast<ssize_t>(bytes);
    }
    bool ReadAt(float *values, size_t count, uint64_t cell) {
        const size_t bytes = count * sizeof(float);
        if (::pread(fd_, values, bytes, static_cast<off_t>(cell * sizeof(float))) !=
            static_cast<ssize_t>(bytes))
            return false;
        Flip(values, count);
        return true;
    }
    const std::string &Path() const { return path_; }

private:
    static void Flip(float *values, size_t count) {
        uint32_t null;
        std::memcpy(&null, &kNullCell, sizeof null);
        for (size_t i = 0; i < count; ++i) {
            uint32_t bits;
            std::memcpy(&bits, &values[i], sizeof bits);
            bits ^= null;
            std::memcpy(&values[i], &bits, sizeof bits);
        }
    }

    std::string path_;
    int fd_ = -1;
};

class FifthOrderMethod {
public:
    static constexpr bool kLinear = false;
    // The rows go to a file of this run's own, each cell written from one thread.
    static constexpr bool kRowsOnAnyThread = true;
    FifthOrderMethod(const QuinticSurface &surface, ScratchGrid &scratch, uint32_t ncols)
        : surface_(surface), scratch_(scratch), ncols_(ncols) {}
    void StartTriangle(const Triangle &t) { patch_ = surface_.BuildPatch(t); }
    float Value(double X, double Y) { return static_cast<float>(patch_.Evaluate(X, Y)); }

    ApiErrorCode WriteRow(uint32_t gridRow, uint32_t firstCol, float *cells, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i)
            cells[i] = Clamp(cells[i]);
        uint32_t i = 0;
        while (i < count) {
            if (IsNullCell(cells[i])) {
                ++i;
                continue;
            }
            uint32_t j = i;
            while (j < count && !IsNullCell(cells[j]))
                ++j;
            if (!scratch_.WriteAt(cells + i, j - i,
                                  static_cast<uint64_t>(gridRow) * ncols_ + firstCol + i))
                return 0x2025C106;
            i = j;
        }
        return 0;
    }
    float Smallest() const { return smallest_; }
    float Largest() const { return largest_; }
    // The smallest and largest values a copy clamped. The order does not matter: each starts
    // at 0 or 1 and only ever takes a value below 0 or above 1, never a NaN.
    void Absorb(const FifthOrderMethod &copy) {
        smallest_ = std::min(smallest_, copy.smallest_);
        largest_ = std::max(largest_, copy.largest_);
    }

private:
    // Overshoots are held to a margin beyond the data's range; wild values become null.
    float Clamp(float v) {
        if (IsNullCell(v))
            return v;
        if (std::fabs(v) > 100.0f || std::isnan(v))
            return kNullCell;
        if (v < 0.0f) {
            if (v < -kClampMargin)
                v = -kClampMargin;
            smallest_ = std::min(smallest_, v);
        } else if (v > 1.0f) {
            if (v > 1.0f + kClampMargin)
                v = 1.0f + kClampMargin;
            largest_ = std::max(largest_, v);
        }
        return v;
    }

    const QuinticSurface &surface_;
    ScratchGrid &scratch_;
    const uint32_t ncols_;
    QuinticPatch patch_;
    float smallest_ = 0.0f, largest_ = 1.0f;
};

ApiErrorCode WriteGridFromScratch(GriddingRun &run, ScratchGrid &scratch,
                                  const FifthOrderMethod &method, const std::string &tab) {
    const float smallest = method.Smallest(), largest = method.Largest();
    const float margin = (largest - smallest) * 0.00001f;
    const float range = run.head.zRange, zmin = run.head.zmin;
    GridHeader *grid = nullptr;
    if (ApiErrorCode code = CreateGrid(run, tab, range * (smallest - margin) + zmin,
                                       range * (largest + margin) + zmin, &grid))
        return code;
    const uint32_t ncols = run.frame.ncols, nrows = run.frame.nrows;
    // Bands of rows are read back, restored and written to the grid on any thread, into the
    // buffer of their slot; the calling thread reports their progress values in row order and
    // meets a failure where its row comes.
    const unsigned threads = win::RowThreads();
    const unsigned slots = win::RowSlots(threads);
    const uint32_t band =
        threads <= 1
            ? 1
            : std::clamp<uint32_t>(static_cast<uint32_t>(kReadBandBytes / (ncols * sizeof(float))),
                                   1, nrows);
    const size_t bandCells = static_cast<size_t>(band) * ncols;
    std::vector<float> rows;
    std::vector<uint32_t> unread;    // the first row of the slot's band that could not be read
    std::vector<uint32_t> unwritten; // the first row of the slot's band that could not be written
    std::vector<ApiErrorCode> writeCode; // and its code
    try {
        rows.resize(slots * bandCells);
        unread.resize(slots);
        unwritten.resize(slots);
        writeCode.resize(slots);
    } catch (const std::bad_alloc &) {
        ovCancelGridCreate(grid);
        return 0x2026A105;
    }
    ApiErrorCode result = 0;
    bool failed = false;
    uint32_t cancelledAt = nrows;
    win::RunRows((nrows + band - 1) / band, threads,
                 [&](uint32_t b, unsigned slot, unsigned) {
                     float *first = &rows[slot * bandCells];
                     const uint32_t j0 = b * band, n = std::min(band, nrows - j0);
                     unread[slot] = nrows;
                     unwritten[slot] = nrows;
                     if (!scratch.ReadAt(first, static_cast<size_t>(n) * ncols,
                                         static_cast<uint64_t>(j0) * ncols)) {
                         // Row by row again, to find the first row that cannot be read.
                         for (uint32_t k = 0; k < n; ++k)
                             if (!scratch.ReadAt(first + static_cast<size_t>(k) * ncols, ncols,
                                                 static_cast<uint64_t>(j0 + k) * ncols)) {
                                 unread[slot] = j0 + k;
                                 break;
                             }
                     }
                     const uint32_t readable = std::min(n, unread[slot] - j0);
                     const size_t cells = static_cast<size_t>(readable) * ncols;
                     for (size_t i = 0; i < cells; ++i)
                         if (!IsNullCell(first[i]))
                             first[i] = range * first[i] + zmin;
                     for (uint32_t j = j0; j < j0 + readable; ++j)
                         if (ApiErrorCode code = ovWriteGRDRow(
                                 grid, static_cast<uint16_t>(j), 0, static_cast<uint16_t>(ncols),
                                 first + static_cast<size_t>(j - j0) * ncols)) {
                             unwritten[slot] = j;
                             writeCode[slot] = code;
                             break;
                         }
                 },
                 [&](uint32_t b, unsigned slot) {
                     const uint32_t j0 = b * band, n = std::min(band, nrows - j0);
                     for (uint32_t j = j0; j < j0 + n; ++j) {
                         const int32_t value =
                             90 + static_cast<int32_t>(std::floor(10.0 * (j + 1) / nrows));
                         if (!run.progress.Report(value)) {
                             // The rows before stay; the caller removes a cancelled grid.
                             result = kCancelled;
                             cancelledAt = j;
                             return false;
                         }
                         failed = true;
                         if (j == unread[slot]) {
                             result = 0x2025D103;
                             return false;
                         }
                         if (j == unwritten[slot]) {
                             result = writeCode[slot];
                             return false;
                         }
                         failed = false;
                     }
                     return true;
                 });
    // Rows from the cancelled one on may have been written ahead of their turn: they go back
    // to null, as the grid was created.
    if (!failed && cancelledAt < nrows)
        if (ApiErrorCode code = ovWriteGRDNullBlock(grid, static_cast<uint16_t>(cancelledAt), 0,
                                                    static_cast<uint16_t>(nrows - cancelledAt),
                                                    static_cast<uint16_t>(ncols))) {
            ovCancelGridCreate(grid);
            return code;
        }
    if (failed) {
        ovCancelGridCreate(grid);
        return result;
    }
    if (ApiErrorCode code = FinishOrCancel(grid))
        return code;
    return result;
}

ApiErrorCode RunFifthOrderGridding(GriddingRun &run, const std::string &tin, const std::string &tab,
                                   double cellSize, const Weighting &weighting, bool writeMif,
                                   const std::string &mifPath) {
    const TinReadCodes codes{0x20259102, 0x2026F104, 0x20263105, 0x20264105, 1, 2, 4};
    if (ApiErrorCode code = ReadTinForGridding(tin, cellSize, codes, &run))
        return code;
    QuinticSurface surface(run, weighting.factor, weighting.exponent);
    if (ApiErrorCode code = surface.BuildVertexTriangleLists())
        return code;
    if (ApiErrorCode code = surface.MeasureTriangles())
        return code;
    WidenNonEarth(&run);
    if (writeMif)
        if (ApiErrorCode code = WriteTriangleMif(run, mifPath, {0x2025A102, 0x2025B102}))
            return code;
    if (ApiErrorCode code = surface.EstimateVertexDerivatives())
        return code;

    ScratchGrid scratch;
    if (!scratch.Create())
        return 0x2025C102;
    const uint32_t ncols = run.frame.ncols, nrows = run.frame.nrows;
    if (!scratch.Reserve(static_cast<uint64_t>(ncols) * nrows))
        return 0x2025C106;
    FifthOrderMethod method(surface, scratch, ncols);
    CellWindowFill<FifthOrderMethod> fill(run, method, Capacity(run, kFifthCapacity), 0x20269105,
                                          20, 70);
    if (ApiErrorCode code = fill.Run())
        return code;
    return WriteGridFromScratch(run, scratch, method, tab);
}

std::string PathText(const char *path) {
    return path ? path : "";
}

} // namespace

ApiErrorCode CellTriLinearRun(const char *tinFile, const char *outputPath, double cellSize,
                              int16_t writeTriangleMif, const char *triangleMifPath,
                              ProgressCallback callback) {
    if (!(cellSize > 0))
        return kBadCellSize;
    GriddingRun run(callback);
    const std::string tab = PathText(outputPath);
    if (ApiErrorCode code = RunLinearGridding(run, PathText(tinFile), tab, cellSize,
                                              writeTriangleMif == 1, PathText(triangleMifPath)))
        return code;
    AddMetadata(tab, run, cellSize, false, {0, 0});
    return 0;
}

ApiErrorCode CellTriAkimaRun(const char *tinFile, const char *outputPath, double cellSize,
                             double weightingFactor, double weightingExponent,
                             int16_t writeTriangleMif, const char *triangleMifPath,
                             ProgressCallback callback) {
    if (!(cellSize > 0))
        return kBadCellSize;
    if (!(weightingFactor > 1 && weightingFactor < 100) ||
        !(weightingExponent > 0 && weightingExponent < 20))
        return kBadWeighting;
    GriddingRun run(callback);
    const std::string tab = PathText(outputPath);
    const Weighting weighting{weightingFactor, weightingExponent};
    if (ApiErrorCode code = RunFifthOrderGridding(run, PathText(tinFile), tab, cellSize, weighting,
                                                  writeTriangleMif == 1, PathText(triangleMifPath)))
        return code;
    AddMetadata(tab, run, cellSize, true, weighting);
    return 0;
}

} // namespace facet
