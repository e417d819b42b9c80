// Redraws through the raster display plug-in: a 4000 x 4000 grid drawn into a 1000 x 1000
// window as the host asks for it (begin read, one read-row call per output row, end read).
// Beside it, a plain loop reads the same sampled rows with the same system calls and turns the
// sampled codes into colours through one lookup table; the goal is a full numeric redraw in
// under 50 ms on one core, and the ratio of the two says how much the plug-in adds.
#include "grid_file_writer.h"
#include "ovhost/raster_handler.h"
#include "ovwin/export.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern "C" {
int32_t OV_NUMBERED_ENTRY(103)(HostRasterObject *object, const char *path, int32_t unused);
int32_t OV_NUMBERED_ENTRY(104)(HostRasterObject *object, const RasterRect *destination,
                               const RasterRect *source, double verticalStep, uint32_t *outWidth);
int32_t OV_NUMBERED_ENTRY(105)(HostRasterObject *object, int32_t row, const uint8_t **pixels,
                               int16_t *flag);
int32_t OV_NUMBERED_ENTRY(106)(HostRasterObject *object);
int32_t OV_NUMBERED_ENTRY(107)(HostRasterObject *object);
}

namespace {

namespace fs = std::filesystem;

constexpr uint16_t kSide = 4000;
constexpr int32_t kWindow = 1000;
constexpr int kStep = kSide / kWindow;

fs::path Scratch() {
    static const fs::path dir = [] {
        std::string pattern = (fs::temp_directory_path() / "raster-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        return fs::path(pattern);
    }();
    return dir;
}

// The head of a kSide x kSide grid: no texts, the ramp of three stops on numeric grids.
ovtest::GridFileSpec Head(char type, uint8_t displayFlags, uint8_t dataKind) {
    ovtest::GridFileSpec grid;
    grid.tag = std::string("DOZE") + type;
    grid.ncols = grid.nrows = kSide;
    grid.xmin = grid.ymin = 0;
    grid.xmax = grid.ymax = kSide - 1.0;
    grid.firstZmin = 0.0f;
    grid.firstZmax = 1000.0f;
    grid.description.clear();
    grid.coordSys.clear();
    grid.displayFlags = displayFlags;
    if (type == '1') {
        grid.inflectionCount = 3;
        grid.inflections = {{0.0f, 0, 0, 255}, {250.0f, 0, 255, 0}, {1000.0f, 255, 0, 0}};
    }
    grid.dataKind = dataKind;
    return grid;
}

uint16_t Code(uint32_t row, uint32_t column) {
    return static_cast<uint16_t>(1 + (row * 7 + column * 13) % 65535);
}

// A numeric grid of 2-byte codes, with relief-shade bytes when shaded.
std::string NumericGrid(bool shaded) {
    std::string path = (Scratch() / (shaded ? "shaded.grd" : "plain.grd")).string();
    uint8_t flags = shaded ? 0x20 | 0x40 | 0x80 : 0x80;
    ovtest::GridFileSpec grid = Head('1', flags, 0);
    grid.cells.reserve(size_t{kSide} * kSide * 2);
    for (uint32_t r = 0; r < kSide; ++r)
        for (uint32_t c = 0; c < kSide; ++c)
            ovtest::AppendBytes(grid.cells, Code(r, c));
    if (shaded)
        for (uint32_t r = 0; r < kSide; ++r)
            for (uint32_t c = 0; c < kSide; ++c)
                grid.after.push_back(static_cast<uint8_t>(static_cast<int8_t>((r + 3 * c) % 255 - 127)));
    if (!ovtest::WriteBytes(path, ovtest::GridFileBytes(grid)))
        std::abort();
    return path;
}

// A classified grid of one-byte cells and 200 text classes.
std::string ClassifiedGrid() {
    std::string path = (Scratch() / "classes.grc").string();
    ovtest::GridFileSpec grid = Head('8', 0, 0x02);
    for (uint32_t r = 0; r < kSide; ++r)
        for (uint32_t c = 0; c < kSide; ++c)
            grid.cells.push_back(static_cast<uint8_t>(1 + (r / 50 + c / 40) % 200));
    ovtest::AppendBytes(grid.after, uint16_t{200});
    for (uint16_t i = 1; i <= 200; ++i) {
        const uint8_t colour[5] = {0, static_cast<uint8_t>(i), static_cast<uint8_t>(3 * i),
                                   static_cast<uint8_t>(7 * i), 0};
        ovtest::AppendBytes(grid.after, i);
        ovtest::AppendBytes(grid.after, colour);
        ovtest::AppendBytes(grid.after, uint16_t{5});
        grid.after.insert(grid.after.end(), {'c', 'l', 'a', 's', 's'});
    }
    if (!ovtest::WriteBytes(path, ovtest::GridFileBytes(grid)))
        std::abort();
    return path;
}

// One redraw of the whole grid into the window, as the host does it.
void Redraw(benchmark::State &state, const std::string &path) {
    HostRasterObject object{};
    if (OV_NUMBERED_ENTRY(103)(&object, path.c_str(), 0) != 1)
        std::abort();
    const RasterRect destination{0, 0, kWindow, kWindow};
    const RasterRect source{0, 0, kSide, kSide};
    const double step = static_cast<double>(kSide) / kWindow;
    uint64_t sum = 0;
    for (auto _ : state) {
        uint32_t width = 0;
        if (OV_NUMBERED_ENTRY(104)(&object, &destination, &source, step, &width) != 1)
            std::abort();
        for (int32_t i = 0; i < kWindow; ++i) {
            const uint8_t *pixels = nullptr;
            int16_t flag;
            OV_NUMBERED_ENTRY(105)(&object, static_cast<int32_t>(i * step), &pixels, &flag);
            sum += pixels[3 * (i % width)];
        }
        OV_NUMBERED_ENTRY(106)(&object);
    }
    benchmark::DoNotOptimize(sum);
    OV_NUMBERED_ENTRY(107)(&object);
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kWindow,
                                                  benchmark::Counter::kIsRate);
}

void BM_RedrawNumeric(benchmark::State &state) {
    static const std::string path = NumericGrid(false);
    Redraw(state, path);
}

void BM_RedrawNumericShaded(benchmark::State &state) {
    static const std::string path = NumericGrid(true);
    Redraw(state, path);
}

void BM_RedrawClassified(benchmark::State &state) {
    static const std::string path = ClassifiedGrid();
    Redraw(state, path);
}

// The same sampled rows read with the same calls, every fourth code coloured through one
// table of all 65536 codes: the least any redraw can cost.
void BM_PlainSampledRows(benchmark::State &state) {
    static const std::string path = NumericGrid(false);
    std::vector<std::array<uint8_t, 3>> colours(65536);
    for (uint32_t code = 0; code < 65536; ++code)
        colours[code] = {static_cast<uint8_t>(code), static_cast<uint8_t>(code >> 8), 7};
    std::vector<uint16_t> codes(kSide);
    std::vector<uint8_t> pixels(kWindow * 3);
    uint64_t sum = 0;
    for (auto _ : state) {
        int fd = ::open(path.c_str(), O_RDONLY);
        for (int32_t i = 0; i < kWindow; ++i) {
            off_t at = 1024 + off_t{i} * kStep * kSide * 2;
            if (::pread(fd, codes.data(), kSide * 2, at) != kSide * 2)
                std::abort();
            for (int32_t j = 0; j < kWindow; ++j)
                std::memcpy(&pixels[3 * j], colours[codes[j * kStep]].data(), 3);
            sum += pixels[3 * (i % kWindow)];
        }
        ::close(fd);
    }
    benchmark::DoNotOptimize(sum);
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kWindow,
                                                  benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_RedrawNumeric)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSampledRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedrawNumericShaded)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedrawClassified)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove_all(Scratch(), ignored);
    return 0;
}
