// Histograms of stored codes, values at percentages, and new z ranges.
#include "bvcells/bvcells.h"
#include "call_outs.h"
#include "grid_file.h"
#include "grid_io.h"
#include "grid_record.h"
#include "paths.h"
#include "result.h"
#include "twins.h"

#include "ovwin/files.h"
#include "ovwin/row_pool.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace cells {

namespace {

// A multiple of both cell widths, so no code is split between pieces: 5000 two-byte or 2500
// four-byte codes. Progress also advances by this unit.
constexpr size_t kPieceBytes = 10000;
constexpr char kHistogramCaption[] = "Loading Historgram";
// Pieces counted by one thread at a time, read in one go; threads count into bins of their
// own, added up at the end, so only histograms of up to this many bits are counted on several
// threads.
constexpr size_t kPiecesPerTask = 16;
// At 16 bits each extra thread costs 65536 bins, or 256 KiB; at 24 bits it would cost 64 MiB.
constexpr uint8_t kMostParallelBits = 16;

// Counts the codes of a run of pieces into bins; the piece that could not be read, if any.
struct PieceTask {
    // Codes counted by this task, nulls left out.
    uint32_t count = 0;
    // The largest number stands for no failure, as no real piece can have it.
    uint64_t failedPiece = UINT64_MAX;
};

// The count is kept in a local: through the pointer, which may alias the bins, it would be
// loaded and stored again for every code.
void CountCodes(const uint8_t *piece, size_t n, uint8_t width, int shift, uint32_t *bins,
                uint32_t *count) {
    // Code 0 is null and is neither binned nor counted. The shift keeps the leading bits: with
    // shift 8, code 4660 goes to bin 18. The size n must be a multiple of the width.
    uint32_t counted = 0;
    if (width == 2) {
        for (size_t i = 0; i < n; i += 2) {
            uint32_t code = static_cast<uint32_t>(piece[i] | (piece[i + 1] << 8));
            if (code) {
                ++bins[code >> shift];
                ++counted;
            }
        }
    } else {
        for (size_t i = 0; i < n; i += 4) {
            uint32_t code = LoadCode(&piece[i], 4);
            if (code) {
                ++bins[code >> shift];
                ++counted;
            }
        }
    }
    *count += counted;
}

bool IsNumericGrid(const GridHeader *g) {
    return g && g->gridType == OV_GRID_NUMERIC && g->numericInfo &&
           (g->bytesPerValue == 2 || g->bytesPerValue == 4) && g->path;
}

// Four-byte codes could ask for 2^32 bins; the limit of 24 bits keeps the table at 64 MiB.
int MaxBits(const GridHeader &g) {
    return g.bytesPerValue == 4 ? 24 : 16;
}

// Counts the codes of the cell area into a fresh histogram; 0, 256 when cancelled, or a code.
uint32_t Build(GridHeader &g, uint8_t bits, GridHistogram **out) {
    // On success the caller owns the histogram; on failure or cancelling everything is released
    // here and out is not written.
    CallFile file(g, OpenMode::Read);
    if (!file.Valid())
        return OV_API_ERROR(OV_ERR_OPEN);
    auto *h = static_cast<GridHistogram *>(std::calloc(1, sizeof(GridHistogram)));
    if (!h)
        return OV_API_ERROR(OV_ERR_MEMORY);
    h->zMin = g.numericInfo->zMin;
    h->zMax = g.numericInfo->zMax;
    h->binCount = 1u << bits;
    h->bins = static_cast<uint32_t *>(std::calloc(h->binCount, sizeof(uint32_t)));
    // Read buffers are left uninitialised: the thread reading into one touches it first.
    constexpr size_t kTaskBytes = kPieceBytes * kPiecesPerTask;
    std::unique_ptr<uint8_t[]> piece;
    try {
        piece.reset(new uint8_t[kTaskBytes]);
    } catch (const std::bad_alloc &) {
        // A null piece is tested together with the bins below, so both shortages leave through the
        // same release.
        piece.reset();
    }
    auto release = [&] {
        std::free(h->bins);
        std::free(h);
    };
    if (!h->bins || !piece) {
        release();
        return OV_API_ERROR(OV_ERR_MEMORY);
    }

    const uint64_t total = CellAreaBytes(g);
    // Both divisions round up. A cell area of 400000 bytes gives 40 pieces and 3 tasks, the last
    // one with 8 pieces.
    const uint64_t pieceCount = (total + kPieceBytes - 1) / kPieceBytes;
    const uint32_t tasks =
        static_cast<uint32_t>((pieceCount + kPiecesPerTask - 1) / kPiecesPerTask);
    unsigned threads = bits <= kMostParallelBits && tasks > 1 ? win::RowThreads() : 1;
    // Threads other than the first count into bins and pieces of their own.
    std::vector<std::vector<uint32_t>> extraBins;
    std::vector<std::unique_ptr<uint8_t[]>> extraPieces;
    if (threads > 1) {
        try {
            extraBins.assign(threads - 1, std::vector<uint32_t>(h->binCount));
            for (unsigned t = 1; t < threads; ++t)
                extraPieces.emplace_back(new uint8_t[kTaskBytes]);
        } catch (const std::bad_alloc &) {
            // Too little memory for the extra threads is not an error: the count goes on with one
            // thread and the buffers already held.
            extraBins.clear();
            extraPieces.clear();
            threads = 1;
        }
    }
    std::vector<PieceTask> slots(win::RowSlots(threads));

    DeskProgress progress;
    progress.Init(kHistogramCaption, 0);
    // Drops the low bits so that the highest code falls in the last bin: two-byte codes at 8 bits
    // shift by 8, and 65535 goes to bin 255.
    const int shift = (g.bytesPerValue == 4 ? 32 : 16) - bits;
    const uint8_t width = g.bytesPerValue;
    const int fd = file.Get();
    // Runs on several threads. Each worker writes only to its own bins and buffer, and the result
    // goes into the task's slot, so the counting needs no lock.
    auto countTask = [&](uint32_t task, unsigned slotIndex, unsigned worker) {
        PieceTask &slot = slots[slotIndex];
        // Slots are used again by later tasks, so the previous count and failure must be cleared
        // first.
        slot = PieceTask{};
        uint32_t *bins = worker == 0 ? h->bins : extraBins[worker - 1].data();
        uint8_t *buffer = worker == 0 ? piece.get() : extraPieces[worker - 1].get();
        const uint64_t first = uint64_t{task} * kPiecesPerTask;
        const uint64_t last = std::min<uint64_t>(first + kPiecesPerTask, pieceCount);
        const uint64_t from = first * kPieceBytes;
        // The last task may be short: with 400000 bytes, task 2 starts at 320000 and reads 80000
        // instead of 160000.
        const size_t n = static_cast<size_t>(std::min<uint64_t>(total, last * kPieceBytes) - from);
        if (ReadAt(fd, buffer, n, kHeaderSize + from)) {
            CountCodes(buffer, n, width, shift, bins, &slot.count);
            return;
        }
        // Piece by piece, to count those before the one that cannot be read.
        for (uint64_t k = first; k < last; ++k) {
            const uint64_t at = k * kPieceBytes;
            const size_t size = static_cast<size_t>(std::min<uint64_t>(kPieceBytes, total - at));
            if (!ReadAt(fd, buffer, size, kHeaderSize + at)) {
                // Only noted here; takeTask turns it into the error once the pieces before it have
                // been reported.
                slot.failedPiece = k;
                return;
            }
            CountCodes(buffer, size, width, shift, bins, &slot.count);
        }
    };
    uint64_t remaining = total;
    int lastPercent = 0;
    uint32_t count = 0;
    uint32_t rc = 0;
    // Each piece's progress in order, as when the pieces were read one after another.
    auto takeTask = [&](uint32_t task, unsigned slotIndex) {
        const PieceTask &slot = slots[slotIndex];
        const uint64_t first = uint64_t{task} * kPiecesPerTask;
        const uint64_t last = std::min<uint64_t>(first + kPiecesPerTask, pieceCount);
        for (uint64_t k = first; k < last; ++k) {
            if (k == slot.failedPiece) {
                // A file shorter than its cell area gives no histogram.
                rc = OV_API_ERROR(OV_ERR_READ);
                return false;
            }
            remaining -= std::min<uint64_t>(kPieceBytes, remaining);
            // The total cannot be zero here, as the loop runs only when there is a piece. After
            // one piece of a 400000-byte area this is 2 percent.
            int percent = static_cast<int>((total - remaining) * 100 / total);
            // The progress window is called only when the whole percentage rises, not for each
            // piece.
            if (percent > lastPercent) {
                lastPercent = percent;
                if (!progress.Update(percent)) {
                    // Returning false ends the run. The cancel code is kept apart from the API
                    // errors so that LoadHistogram can pass it on as it is.
                    rc = OV_ERR_CANCELLED;
                    return false;
                }
            }
        }
        count += slot.count;
        return true;
    };
    // The rc returned here was set by takeTask before it stopped the run.
    if (!win::RunRows(tasks, threads, countTask, takeTask)) {
        progress.Destroy();
        release();
        return rc;
    }
    // Merged only after the whole run has succeeded. The first worker counted straight into
    // h->bins, so just the other tables are added.
    for (const std::vector<uint32_t> &bins : extraBins)
        for (uint32_t i = 0; i < h->binCount; ++i)
            h->bins[i] += bins[i];
    h->count = count;
    progress.Destroy();
    *out = h;
    return 0;
}

} // namespace

} // namespace cells

using namespace cells;

extern "C" {

BVCELLS_API uint32_t LoadHistogram(GridHeader *grid, uint8_t bits) {
    if (!grid)
        return Fail(OV_API_ERROR(OV_ERR_INVALID));
    if (!IsNumericGrid(grid))
        return Fail(OV_API_ERROR(OV_ERR_WRONG_KIND));
    if (bits < 1 || bits > MaxBits(*grid))
        return Fail(OV_API_ERROR(OV_ERR_INVALID));
    NumericGridInfo &info = *grid->numericInfo;
    // A histogram with the requested number of bins is kept, and the file is not read again.
    if (info.histogram && info.histogram->binCount == (1u << bits))
        return 0;
    // Released before counting, so two tables are never held at once. The old histogram is gone
    // even if Build then fails or is cancelled.
    FreeHistogram(&info);
    GridHistogram *histogram = nullptr;
    uint32_t rc = Build(*grid, bits, &histogram);
    // Cancelling is the user's choice and is returned without going through Fail.
    if (rc == OV_ERR_CANCELLED)
        return rc;
    if (rc)
        return Fail(rc);
    info.histogram = histogram;
    return 0;
}

BVCELLS_API ApiErrorCode UnLoadHistogram(GridHeader *grid) {
    // A null grid or one of another type has nothing to unload, and the call still succeeds.
    if (grid && grid->gridType == OV_GRID_NUMERIC)
        FreeHistogram(grid->numericInfo);
    return 0;
}

BVCELLS_API double ovGetValueForPercentile(const GridHistogram *h, float percent) {
    if (!h)
        return 0.0;
    // Written as a negation so that a NaN percentage also gives zMin.
    if (!(percent > 0))
        return h->zMin;
    if (percent >= 100)
        return h->zMax;
    // The number of counted cells to pass, cut to a whole number: 50 percent of 200 is 100, while
    // 0.1 percent of 200 is 0 and gives zMin.
    int64_t target = static_cast<int64_t>(percent * static_cast<double>(h->count) * 0.01);
    uint32_t index = 0;
    // Walks up the bins until the target is used up, stopping at the last bin at the latest.
    while (target > 0 && h->bins && index + 1 < h->binCount) {
        ++index;
        target -= h->bins[index];
    }
    // The lower edge of the bin reached: index 128 of 256 bins over a range of 0 to 10 gives 5.
    return h->zMin + static_cast<double>(index) / h->binCount * (h->zMax - h->zMin);
}

BVCELLS_API ApiErrorCode ovSetZRange(GridHeader *grid, double zMin, double zMax) {
    if (!grid)
        return Fail(OV_API_ERROR(OV_ERR_INVALID));
    if (!IsNumericGrid(grid))
        return Fail(OV_API_ERROR(OV_ERR_WRONG_KIND));
    // The negated test also refuses NaN limits. Equal limits are allowed and handled by the factor
    // below.
    if (!(zMin <= zMax))
        return Fail(OV_API_ERROR(OV_ERR_Z_RANGE));
    // The re-encoded grid goes to a new file beside the old one, which it replaces only when
    // complete.
    std::string path = grid->path;
    std::string folder = FolderOf(path);
    std::string temp;
    // Made in the grid's own folder so that the final rename stays within one file system.
    if (win::GetTempFileName(folder.empty() ? "./" : folder, "~ov", &temp) == 0)
        return Fail(OV_API_ERROR(OV_ERR_TEMP_NAME));
    FileDescriptor out;
    // The way out up to and including the rename: it removes the temporary file and leaves the old
    // grid and the record's z limits as they were.
    auto fail = [&](uint32_t number) {
        out.Close();
        ::unlink(temp.c_str());
        return Fail(OV_API_ERROR(number));
    };
    if (!out.Open(temp, OpenMode::ReadWrite))
        return fail(OV_ERR_TEMP_NAME);
    // Noted now because the kept handle has to be replaced after the rename.
    bool hadHandle = HasHandle(*grid);
    uint32_t rc = 0;
    {
        CallFile in(*grid, OpenMode::Read);
        if (!in.Valid())
            return fail(OV_ERR_OPEN);
        const uint8_t width = grid->bytesPerValue;
        const double steps = CodeSteps(width);
        // The value of one code step. Code 1 stands for zMin, hence the c - 1 when decoding and
        // the + 1 when encoding.
        const double oldStep = (grid->numericInfo->zMax - grid->numericInfo->zMin) / steps;
        const double oldMin = grid->numericInfo->zMin;
        // Equal limits would divide by zero; with factor 0 each value that passes the range test
        // gets code 1.
        const double factor = zMax == zMin ? 0.0 : steps / (zMax - zMin);
        const uint32_t maxCode = static_cast<uint32_t>(steps) + 1;
        std::vector<uint8_t> row;
        try {
            // The same buffer first carries the header, so a narrow grid still needs kHeaderSize
            // bytes.
            row.resize(std::max<size_t>(kHeaderSize, static_cast<size_t>(grid->ncols) * width));
        } catch (const std::bad_alloc &) {
            return fail(OV_ERR_MEMORY);
        }
        // The header is copied as it stands; the new limits go into the record at the end.
        if (!ReadAt(in.Get(), row.data(), kHeaderSize, 0))
            return fail(OV_ERR_READ);
        if (!WriteAt(out.Get(), row.data(), kHeaderSize, 0))
            return fail(OV_ERR_WRITE);
        const size_t rowBytes = static_cast<size_t>(grid->ncols) * width;
        for (uint32_t r = 0; r < grid->nrows; ++r) {
            uint64_t offset = CellOffset(*grid, r, 0);
            if (!ReadAt(in.Get(), row.data(), rowBytes, offset))
                return fail(OV_ERR_READ);
            for (size_t i = 0; i < rowBytes; i += width) {
                uint32_t c = LoadCode(&row[i], width);
                if (c == 0)
                    continue;
                // If steps were 100, going from 0..100 to 0..200 would decode code 51 as 50, and
                // 50 * 0.5 + 1 would store 26.
                double v = oldMin + (c - 1.0) * oldStep;
                uint32_t code = 0;
                // Values outside the new range become null and cannot be brought back by widening
                // it later. The upper test compares as float so that a tiny rounding excess, such
                // as 10.000000001 against 10, does not lose a cell at the limit.
                if (zMin <= v && static_cast<float>(v) <= zMax)
                    code = std::min<uint32_t>(
                        static_cast<uint32_t>(std::max(0.0, factor * (v - zMin))) + 1, maxCode);
                StoreCode(&row[i], width, code);
            }
            if (!WriteAt(out.Get(), row.data(), rowBytes, offset))
                return fail(OV_ERR_WRITE);
        }
        // Shade bytes, a dictionary and trailers travel unchanged.
        int64_t size = SizeOf(in.Get());
        uint64_t from = kHeaderSize + CellAreaBytes(*grid);
        std::vector<uint8_t> rest;
        // A file that ends with its cell area has nothing more to copy.
        if (size > static_cast<int64_t>(from)) {
            rest.resize(static_cast<size_t>(static_cast<uint64_t>(size) - from));
            if (!ReadAt(in.Get(), rest.data(), rest.size(), from))
                return fail(OV_ERR_READ);
            if (!WriteAt(out.Get(), rest.data(), rest.size(), from))
                return fail(OV_ERR_WRITE);
        }
        // The rename puts the new file's permissions in place of the old ones, so they are copied
        // over first. A failure here does not stop the call.
        struct stat st;
        if (::fstat(in.Get(), &st) == 0)
            ::fchmod(out.Get(), st.st_mode & 07777);
    }
    // The data must reach the disk before the rename, or a crash could leave the grid's name on an
    // incomplete file. Closing can report a write error too, so it is also checked.
    if (::fsync(out.Get()) != 0 || !out.Close())
        return fail(OV_ERR_WRITE);
    // Replaces the old grid in one step, so other readers find either the old file or the complete
    // new one.
    if (std::rename(temp.c_str(), path.c_str()) != 0)
        return fail(OV_ERR_NOT_GRID);
    // A descriptor kept for calls would hold the replaced file until the next call.
    ForgetCallFile(*grid);
    if (hadHandle) {
        // The kept handle still names the replaced file.
        FileDescriptor fd;
        CloseHandle(*grid);
        // If the file cannot be opened again the grid is left without a kept handle, but the call
        // still succeeds because the new file is in place.
        if (fd.Open(path, OpenMode::ReadPreferWrite))
            KeepHandle(*grid, std::move(fd));
    }
    // Changed only after the rename, so the limits in the record keep matching the codes on disk
    // when an earlier step fails.
    grid->numericInfo->zMin = zMin;
    grid->numericInfo->zMax = zMax;
    grid->dirty = 1;
    return rc;
}

} // extern "C"

BVCELLS_TWIN(ovSetZRangeStdCall, ovSetZRange)
