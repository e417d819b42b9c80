// Grid file throughput: rows written and read back, the histogram of stored codes, and point
// values. Each library benchmark has a plain loop beside it that moves the same bytes with
// the same system calls and no library in between; the goal is to stay within 1.5 times of it.
#include "bvcells/bvcells.h"
#include "ovwin/row_pool.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Sides of the square grids. With 2-byte codes the big one holds 8000 x 8000 x 2 = 128,000,000
// bytes of cells, the figure each throughput benchmark reports for one pass.
constexpr uint16_t kBigSide = 8000;
constexpr uint16_t kValueSide = 2000;
// Top of the value range that MakeGrid stores. The plain loops encode and decode with the same
// constant and a minimum of 0, so a change to the range has to reach both sides or their values no
// longer agree.
constexpr double kZMax = 1000.0;

// The folder is made on the first call and shared by every later one, since the static is
// initialised once. mkdtemp writes the unique name over the X's in place, which is why it gets the
// string's own buffer. main removes the folder after the last benchmark.
fs::path Scratch() {
    static const fs::path dir = [] {
        std::string pattern = (fs::temp_directory_path() / "grid-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        return fs::path(pattern);
    }();
    return dir;
}

// A repeatable pattern of whole numbers from 0 to 999, thus inside 0 to kZMax: row 2, column 3
// gives 14 + 39 = 53. No cell is null, which lets BM_PlainValue interpolate without looking for
// the null code.
float Sample(uint32_t row, uint32_t col) {
    return static_cast<float>((row * 7 + col * 13) % 1000);
}

// Both the library writers and the plain one take their rows from here, so they encode identical
// values.
std::vector<float> RowValues(uint32_t row, uint16_t ncols) {
    std::vector<float> values(ncols);
    for (uint32_t c = 0; c < ncols; ++c)
        values[c] = Sample(row, c);
    return values;
}

// A finished grid of side x side cells; the path of its grid file.
std::string MakeGrid(const std::string &name, uint16_t side) {
    std::string tab = (Scratch() / (name + ".tab")).string();
    GridHeader *grid = nullptr;
    // The extents run from 0 to side - 1 for side nodes, which puts the nodes one unit apart with
    // column c at x = c. BM_PlainValue relies on this spacing.
    if (ovCreateGrid(&grid, tab.c_str(), "CoordSys NonEarth Units \"m\"", 0, side - 1.0, 0,
                     side - 1.0, side, side, OV_GRID_NUMERIC, 0, "bench") != 0)
        std::abort();
    // The range is set before the first row is written, because a stored code has a meaning only
    // relative to the minimum and maximum.
    grid->numericInfo->zMin = 0;
    grid->numericInfo->zMax = kZMax;
    for (uint32_t r = 0; r < side; ++r) {
        std::vector<float> row = RowValues(r, side);
        if (ovWriteGRDRow(grid, static_cast<uint16_t>(r), 0, side, row.data()) != 0)
            std::abort();
    }
    // The path is copied out before the grid is finished; the header pointer is not used after
    // that call.
    std::string path = grid->path;
    if (ovFinishGridCreate(grid) != 0)
        std::abort();
    return path;
}

// Written on first use and then shared by the reading and histogram benchmarks, so none of them
// may change the file.
const std::string &BigGrid() {
    static const std::string path = MakeGrid("big", kBigSide);
    return path;
}

// The handle comes back as an integer and is cast to the header pointer; callers cast it back for
// ovCloseGrid. A failed open or refused fast access aborts, so no benchmark reports times for the
// slower path by mistake.
GridHeader *OpenFast(const std::string &path) {
    auto *grid = reinterpret_cast<GridHeader *>(ovOpenGrid(path.c_str(), nullptr));
    if (!grid || ovFastAccess(grid, 1) != 0)
        std::abort();
    return grid;
}

// ---- Writing rows --------------------------------------------------------------------------

void BM_GridWriteRows(benchmark::State &state) {
    std::string tab = (Scratch() / "write.tab").string();
    // The values are computed before the timed loop, which then covers creating, encoding, writing
    // and finishing the grid. They take 256 MB as floats.
    std::vector<std::vector<float>> rows;
    for (uint32_t r = 0; r < kBigSide; ++r)
        rows.push_back(RowValues(r, kBigSide));
    for (auto _ : state) {
        GridHeader *grid = nullptr;
        ovCreateGrid(&grid, tab.c_str(), "CoordSys NonEarth Units \"m\"", 0, kBigSide - 1.0, 0,
                     kBigSide - 1.0, kBigSide, kBigSide, OV_GRID_NUMERIC, 0, "bench");
        grid->numericInfo->zMin = 0;
        grid->numericInfo->zMax = kZMax;
        for (uint32_t r = 0; r < kBigSide; ++r)
            ovWriteGRDRow(grid, static_cast<uint16_t>(r), 0, kBigSide, rows[r].data());
        ovFinishGridCreate(grid);
    }
    // Counts the 2-byte codes that reach the file and not the 4-byte floats handed in, so the rate
    // compares directly with the plain loop's.
    state.SetBytesProcessed(state.iterations() * int64_t{kBigSide} * kBigSide * 2);
}

void BM_PlainWriteRows(benchmark::State &state) {
    std::string path = (Scratch() / "plain-write.grd").string();
    std::vector<std::vector<float>> rows;
    for (uint32_t r = 0; r < kBigSide; ++r)
        rows.push_back(RowValues(r, kBigSide));
    std::vector<uint16_t> codes(kBigSide);
    // Maps 0 to kZMax onto codes 1 to 65535, leaving 0 for null. The 1.5 added below is the offset
    // of 1 plus 0.5 for rounding, as the cast truncates: 0 gives 1, 500 gives 32768.5 and so
    // 32768, 1000 gives 65535.5 and so 65535.
    const double factor = 65534.0 / kZMax;
    for (auto _ : state) {
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        // Reserves the header and all rows up front. Row r then goes to 1024 + r x 16000, so row 2
        // starts at byte 33,024.
        posix_fallocate(fd, 0, 1024 + off_t{kBigSide} * kBigSide * 2);
        for (uint32_t r = 0; r < kBigSide; ++r) {
            for (uint32_t c = 0; c < kBigSide; ++c)
                codes[c] = static_cast<uint16_t>(factor * rows[r][c] + 1.5);
            ::pwrite(fd, codes.data(), kBigSide * 2, 1024 + off_t{r} * kBigSide * 2);
        }
        // The header is written after the rows, and four zero bytes follow the last cell.
        char header[1024] = "DOZE1";
        ::pwrite(fd, header, sizeof header, 0);
        ::pwrite(fd, "\0\0\0\0", 4, 1024 + off_t{kBigSide} * kBigSide * 2);
        ::close(fd);
    }
    state.SetBytesProcessed(state.iterations() * int64_t{kBigSide} * kBigSide * 2);
}

// Whole rows in blocks of about 1 MiB, the band the library moves at once.
constexpr uint16_t kBandRows = (1u << 20) / (kBigSide * 2);

// Integer division makes a band 65 rows, or 1,040,000 bytes. 123 bands cover 7995 rows and a last
// one holds the remaining 5.
void BM_GridWriteBlocks(benchmark::State &state) {
    std::string tab = (Scratch() / "write-blocks.tab").string();
    std::vector<float> all;
    for (uint32_t r = 0; r < kBigSide; ++r) {
        std::vector<float> row = RowValues(r, kBigSide);
        all.insert(all.end(), row.begin(), row.end());
    }
    std::vector<float> values;
    for (auto _ : state) {
        state.PauseTiming();
        // Without a fresh copy, every pass after the first would encode values already changed by
        // the one before. The copy is made with the timer paused.
        values = all; // the block writer stores back what it wrote
        state.ResumeTiming();
        GridHeader *grid = nullptr;
        ovCreateGrid(&grid, tab.c_str(), "CoordSys NonEarth Units \"m\"", 0, kBigSide - 1.0, 0,
                     kBigSide - 1.0, kBigSide, kBigSide, OV_GRID_NUMERIC, 0, "bench");
        grid->numericInfo->zMin = 0;
        grid->numericInfo->zMax = kZMax;
        for (uint32_t r = 0; r < kBigSide; r += kBandRows) {
            // Shortens the last band: at r = 7995 only 5 rows are left, and a full 65 would run
            // past the grid and the buffer.
            const uint16_t n = static_cast<uint16_t>(std::min<uint32_t>(kBandRows, kBigSide - r));
            ovWriteGRDBlock(grid, static_cast<uint16_t>(r), 0, n, kBigSide,
                            values.data() + size_t{r} * kBigSide);
        }
        ovFinishGridCreate(grid);
    }
    state.SetBytesProcessed(state.iterations() * int64_t{kBigSide} * kBigSide * 2);
}

// ---- Reading rows back ---------------------------------------------------------------------

// Without fast access each call checks that the path still names the file the library keeps
// open for such calls (one stat) instead of opening it.
void BM_GridReadRowsNoFastAccess(benchmark::State &state) {
    auto *grid = reinterpret_cast<GridHeader *>(ovOpenGrid(BigGrid().c_str(), nullptr));
    std::vector<float> row(kBigSide);
    for (auto _ : state) {
        for (uint32_t r = 0; r < kBigSide; ++r)
            ovReadGRDRow(grid, static_cast<uint16_t>(r), 0, kBigSide, row.data());
        // Marks the buffer as used, so the compiler can't discard the work that fills it.
        benchmark::DoNotOptimize(row.data());
    }
    ovCloseGrid(reinterpret_cast<intptr_t>(grid));
    state.SetBytesProcessed(state.iterations() * int64_t{kBigSide} * kBigSide * 2);
}

void BM_GridReadBlocksNoFastAccess(benchmark::State &state) {
    auto *grid = reinterpret_cast<GridHeader *>(ovOpenGrid(BigGrid().c_str(), nullptr));
    // Sized for a full band; the short last band fills only its front.
    std::vector<float> rows(size_t{kBandRows} * kBigSide);
    for (auto _ : state) {
        for (uint32_t r = 0; r < kBigSide; r += kBandRows) {
            const uint16_t n = static_cast<uint16_t>(std::min<uint32_t>(kBandRows, kBigSide - r));
            ovReadGRDBlock(grid, static_cast<uint16_t>(r), 0, n, kBigSide, rows.data());
        }
        benchmark::DoNotOptimize(rows.data());
    }
    ovCloseGrid(reinterpret_cast<intptr_t>(grid));
    state.SetBytesProcessed(state.iterations() * int64_t{kBigSide} * kBigSide * 2);
}

// The plain loop with 1 MiB reads.
void BM_PlainReadDecodeBands(benchmark::State &state) {
    int fd = ::open(BigGrid().c_str(), O_RDONLY);
    std::vector<uint16_t> codes(size_t{kBandRows} * kBigSide);
    std::vector<float> rows(codes.size());
    // Inverse of the writers' scale: code 1 decodes to 0 and code 65535 to about 1000. Code 0 is
    // tested separately and becomes -2e37, the null value.
    const float step = static_cast<float>(kZMax) / 65534.0f;
    for (auto _ : state) {
        for (uint32_t r = 0; r < kBigSide; r += kBandRows) {
            // Cells in this band, not rows: 520,000 for a full band and 40,000 for the last one.
            // The read length is twice that in bytes.
            const size_t n = std::min<uint32_t>(kBandRows, kBigSide - r) * size_t{kBigSide};
            ::pread(fd, codes.data(), n * 2, 1024 + off_t{r} * kBigSide * 2);
            for (size_t c = 0; c < n; ++c)
                rows[c] = codes[c] ? (codes[c] - 1) * step : -2e37f;
        }
        benchmark::DoNotOptimize(rows.data());
    }
    ::close(fd);
    state.SetBytesProcessed(state.iterations() * int64_t{kBigSide} * kBigSide * 2);
}

void BM_GridReadRows(benchmark::State &state) {
    GridHeader *grid = OpenFast(BigGrid());
    std::vector<float> row(kBigSide);
    for (auto _ : state) {
        for (uint32_t r = 0; r < kBigSide; ++r)
            ovReadGRDRow(grid, static_cast<uint16_t>(r), 0, kBigSide, row.data());
        benchmark::DoNotOptimize(row.data());
    }
    ovCloseGrid(reinterpret_cast<intptr_t>(grid));
    state.SetBytesProcessed(state.iterations() * int64_t{kBigSide} * kBigSide * 2);
}

// The counterpart of BM_GridReadRows: one pread and one decoding loop per row on a descriptor that
// stays open throughout.
void BM_PlainReadRows(benchmark::State &state) {
    int fd = ::open(BigGrid().c_str(), O_RDONLY);
    std::vector<uint16_t> codes(kBigSide);
    std::vector<float> row(kBigSide);
    const float step = static_cast<float>(kZMax) / 65534.0f;
    for (auto _ : state) {
        for (uint32_t r = 0; r < kBigSide; ++r) {
            ::pread(fd, codes.data(), kBigSide * 2, 1024 + off_t{r} * kBigSide * 2);
            for (uint32_t c = 0; c < kBigSide; ++c)
                row[c] = codes[c] ? (codes[c] - 1) * step : -2e37f;
        }
        benchmark::DoNotOptimize(row.data());
    }
    ::close(fd);
    state.SetBytesProcessed(state.iterations() * int64_t{kBigSide} * kBigSide * 2);
}

// ---- Histogram -----------------------------------------------------------------------------

// The argument: the threads the pieces are counted on.
void BM_GridLoadHistogram(benchmark::State &state) {
    auto *grid = reinterpret_cast<GridHeader *>(ovOpenGrid(BigGrid().c_str(), nullptr));
    // Forces the thread count from the benchmark's argument. It is set back to 0 after the loop so
    // that the forced count does not carry over to later benchmarks.
    win::OverrideRowThreads(static_cast<unsigned>(state.range(0)));
    for (auto _ : state) {
        // Unloading first keeps a pass from starting with the histogram the previous one left in
        // numericInfo.
        UnLoadHistogram(grid);
        LoadHistogram(grid, 16);
        benchmark::DoNotOptimize(grid->numericInfo->histogram);
    }
    win::OverrideRowThreads(0);
    ovCloseGrid(reinterpret_cast<intptr_t>(grid));
    state.SetBytesProcessed(state.iterations() * int64_t{kBigSide} * kBigSide * 2);
}

void BM_PlainHistogram(benchmark::State &state) {
    // The piece length must stay even, or a 2-byte code would be split between two reads. At
    // 10,000 bytes the grid takes exactly 12,800 pieces.
    std::vector<uint8_t> piece(10000);
    const uint64_t total = uint64_t{kBigSide} * kBigSide * 2;
    for (auto _ : state) {
        int fd = ::open(BigGrid().c_str(), O_RDONLY);
        // One bin for every possible 16-bit code, so no code can index outside it. The bins are
        // new and zeroed on each pass.
        std::vector<uint32_t> bins(65536, 0);
        uint32_t count = 0;
        for (uint64_t done = 0; done < total; done += piece.size()) {
            size_t n = static_cast<size_t>(std::min<uint64_t>(piece.size(), total - done));
            ::pread(fd, piece.data(), n, static_cast<off_t>(1024 + done));
            for (size_t i = 0; i < n; i += 2) {
                // Codes are stored low byte first: bytes 0x34, 0x12 give 0x1234. Code 0 is null
                // and is left out of both the bins and the count.
                uint32_t code = piece[i] | (piece[i + 1] << 8);
                if (code) {
                    ++bins[code];
                    ++count;
                }
            }
        }
        ::close(fd);
        benchmark::DoNotOptimize(bins.data());
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(total));
}

// ---- Point values --------------------------------------------------------------------------

constexpr int kLookups = 1000000;

// The fixed seed gives BM_GridValue and BM_PlainValue the same million points. Braces evaluate
// from left to right, so x is drawn before y in each pair.
std::vector<std::pair<double, double>> RandomPoints() {
    std::mt19937 random(42);
    std::uniform_real_distribution<double> coordinate(0, kValueSide - 1.0);
    std::vector<std::pair<double, double>> points(kLookups);
    for (auto &p : points)
        p = {coordinate(random), coordinate(random)};
    return points;
}

const std::string &ValueGrid() {
    static const std::string path = MakeGrid("values", kValueSide);
    return path;
}

void BM_GridValue(benchmark::State &state) {
    GridHeader *grid = OpenFast(ValueGrid());
    auto points = RandomPoints();
    for (auto _ : state) {
        double sum = 0;
        for (const auto &[x, y] : points) {
            int32_t kind;
            double value;
            const char *text;
            ovGetGridValue(x, y, grid, &kind, &value, &text);
            // Summing the values gives every lookup a use, and the sum is then kept alive by
            // DoNotOptimize.
            sum += value;
        }
        benchmark::DoNotOptimize(sum);
    }
    ovCloseGrid(reinterpret_cast<intptr_t>(grid));
    state.SetItemsProcessed(state.iterations() * kLookups);
}

// Bilinear interpolation from the four nodes around a point, with two 4-byte reads that each fetch
// two neighbouring codes: a from the row above the point, c from the row below.
void BM_PlainValue(benchmark::State &state) {
    int fd = ::open(ValueGrid().c_str(), O_RDONLY);
    auto points = RandomPoints();
    const double ymax = kValueSide - 1.0;
    for (auto _ : state) {
        double sum = 0;
        for (const auto &[x, y] : points) {
            // The clamp to 1998 keeps col + 1 and top + 1 on the grid even for a point on the last
            // column or row. Rows count down from the north, hence ymax - y.
            int col = std::min(static_cast<int>(x), kValueSide - 2);
            int top = std::min(static_cast<int>(ymax - y), kValueSide - 2);
            uint16_t a[2], c[2];
            ::pread(fd, a, 4, 1024 + (off_t{top} * kValueSide + col) * 2);
            ::pread(fd, c, 4, 1024 + (off_t{top + 1} * kValueSide + col) * 2);
            // Height of the point above the lower row. For y = 1990.25, ymax - y is 8.75, top is
            // 8, the lower row lies at 1990 and fy is 0.25, so the upper row weighs a quarter.
            double fy = (y - (ymax - top - 1));
            double left = c[0] + fy * (a[0] - c[0]);
            double right = c[1] + fy * (a[1] - c[1]);
            double code = left + (x - col) * (right - left);
            // Decoding is linear, so the four codes can be blended first and converted once. This
            // holds only because the grid has no nulls, whose code 0 would otherwise enter the
            // blend as a number.
            sum += kZMax * (code - 1) / 65534.0;
        }
        benchmark::DoNotOptimize(sum);
    }
    ::close(fd);
    state.SetItemsProcessed(state.iterations() * kLookups);
}

// Fixed iteration counts stop the framework from repeating these long passes until a minimum time
// is reached.
BENCHMARK(BM_GridWriteRows)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainWriteRows)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GridWriteBlocks)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GridReadRows)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_GridReadRowsNoFastAccess)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_GridReadBlocksNoFastAccess)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PlainReadDecodeBands)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PlainReadRows)->Unit(benchmark::kMillisecond)->Iterations(5);
// Registers two runs, with state.range(0) equal to 1 and then 8.
BENCHMARK(BM_GridLoadHistogram)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PlainHistogram)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_GridValue)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainValue)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

// The environment is set before any benchmark runs, and the grids are created only when a
// benchmark first asks for them, so the library's first call already sees the scratch path.
int main(int argc, char **argv) {
    // The library looks for the user interface and the registry; keep both out of the runs.
    setenv("OVRELLE_REGISTRY", (Scratch() / "registry").c_str(), 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // With an error code, remove_all reports a failure there instead of throwing, so a failed
    // cleanup does not change the exit status.
    std::error_code ec;
    fs::remove_all(Scratch(), ec);
    return 0;
}
