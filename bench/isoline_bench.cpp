// Contour lines of a 4000 x 4000 grid of 2-byte codes at 50 levels: the trace from the decoded
// node grid to the joined and closed lines (the pyramid included, the file read and the table
// write not), and the whole ovPlineContour beside it. The peer is contourpy's serial
// generator on the same decoded values (bench/isoline_peer.sh runs both and compares).
//
//   isoline_bench --write-values=FILE   writes the decoded node values (f32, 4000 x 4000 from
//                                       the northern row) and FILE.levels, then exits
//   isoline_bench [benchmark flags]      runs the benchmarks
#include "contour_tracer.h"
#include "grid_file_writer.h"
#include "node_grid.h"
#include "scratch_file.h"

#include "ovisoline/ovisoline.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Nodes per side, so one row of node values is 4000 floats and the whole grid has 16 million
// nodes.
constexpr int kSide = 4000;
constexpr int kLevels = 50;

// The folder is made on the first call and shared by the whole process. mkdtemp overwrites the X
// characters in place, hence the writable string. main removes the folder on both of its normal
// ways out, while an abort leaves it behind.
fs::path Scratch() {
    static const fs::path dir = [] {
        std::string pattern = (fs::temp_directory_path() / "isoline-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        return fs::path(pattern);
    }();
    return dir;
}

// Waves, one broad hill and a slight tilt give both closed and open lines. The hill peaks at
// column 1500, row 2500, where its exponent is 0 and it adds the full 300.
double Surface(double x, double y) {
    const double dx = x - 1500, dy = y - 2500;
    return 100 * std::sin(x / 300) * std::cos(y / 410) +
           300 * std::exp(-(dx * dx + dy * dy) / (2 * 600.0 * 600.0)) + 0.01 * (x + y);
}

// The grid file, over node indices: x the column, y the row from the north.
const std::string &GridFile() {
    // Built once per process: the benchmarks and the value dump all read this one file, so their
    // results belong to the same codes.
    static const std::string path = [] {
        std::vector<double> z(static_cast<size_t>(kSide) * kSide);
        double lo = 1e300, hi = -1e300;
        for (int r = 0; r < kSide; ++r)
            for (int c = 0; c < kSide; ++c) {
                const double v = Surface(c, r);
                z[static_cast<size_t>(r) * kSide + c] = v;
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
        // The header range is kept as float, so its ends can lie slightly inside lo and hi after
        // rounding. The clamp below takes care of such values.
        const float zmin = static_cast<float>(lo), zmax = static_cast<float>(hi);
        ovtest::GridFileSpec grid;
        grid.ncols = grid.nrows = kSide;
        grid.xmin = grid.ymin = 0;
        grid.xmax = grid.ymax = kSide - 1;
        grid.firstZmin = grid.zmin = zmin;
        grid.firstZmax = grid.zmax = zmax;
        grid.description.clear();
        // Codes run from 1 to 65535. The 1.5 is the first code plus one half, so that the cast to
        // uint16_t rounds to nearest: zmin gives 1.5 and becomes 1, the middle gives 32768.5 and
        // becomes 32768, zmax gives 65535.5 and becomes 65535. Code 0 is never written.
        const double f = 65534.0 / (static_cast<double>(zmax) - zmin);
        for (double v : z) {
            const double clamped = std::min<double>(std::max<double>(v, zmin), zmax);
            ovtest::AppendBytes(grid.cells, static_cast<uint16_t>(f * (clamped - zmin) + 1.5));
        }
        const std::string p = (Scratch() / "surface.grd").string();
        if (!ovtest::WriteBytes(p, ovtest::GridFileBytes(grid)))
            std::abort();
        return p;
    }();
    return path;
}

// Reads the grid back as the engine does; with no levels, the values are the decoded ones.
isoline::GridRead ReadGrid(const std::vector<float> &levels) {
    isoline::GridRead read;
    // The rule and the code set must match those given to the tracer in BM_TraceLines, as the read
    // prepares both the grid and the levels that the tracer works on.
    if (isoline::ReadNodeGrid(GridFile().c_str(), levels, isoline::LevelRule::kPolyline,
                              isoline::kPolylineCodes, &read) != 0)
        std::abort();
    return read;
}

// The range comes from the decoded grid, not from Surface, so the levels fit the values that are
// really traced.
std::vector<float> Levels() {
    const isoline::GridRead plain = ReadGrid({});
    const float zmin = plain.grid.zmin, zmax = plain.grid.zmax;
    std::vector<float> levels;
    // Each level is the middle of one of 50 equal bands, which keeps the lowest and highest off
    // the extremes. For a range of 0 to 500 they would be 5, 15, and so on up to 495.
    for (int i = 0; i < kLevels; ++i)
        levels.push_back(zmin + (i + 0.5f) * (zmax - zmin) / kLevels);
    return levels;
}

// Sums the distances between consecutive stored points. Nothing is added from the last point back
// to the first, so a ring counts in full only if its store repeats the starting point.
double LineLengths(const isoline::LineStore &lines) {
    double total = 0;
    for (size_t i = 0; i < lines.LineCount(); ++i) {
        bool first = true;
        isoline::Point last{};
        lines.ForEachPoint(lines.LineAt(i), [&](const isoline::Point &p) {
            // The first point of a line only sets last. Without the flag, each line would gain a
            // false stretch from the origin.
            if (!first)
                total += std::hypot(p.x - last.x, p.y - last.y);
            first = false;
            last = p;
        });
    }
    return total;
}

void BM_TraceLines(benchmark::State &state) {
    // Levels and grid are static and set up before the loop, so reading and decoding the file stay
    // out of the measured time.
    static const std::vector<float> levels = Levels();
    static const isoline::GridRead read = ReadGrid(levels);
    double length = 0;
    size_t lines = 0;
    for (auto _ : state) {
        // Declared before the tracer, which is given its address, so that it is destroyed after
        // the tracer.
        isoline::ScratchFile scratch;
        if (!scratch.Name()) {
            state.SkipWithError("no scratch file");
            return;
        }
        isoline::ContourTracer tracer(read.grid, read.levels, isoline::LevelRule::kPolyline,
                                      isoline::kPolylineCodes, &scratch);
        if (tracer.Prepare() != 0) {
            state.SkipWithError("no stores");
            return;
        }
        // Reset in each pass, so the counters describe one full trace and do not grow with the
        // number of iterations.
        length = 0;
        lines = 0;
        for (size_t k = 0; k < read.levels.Size(); ++k) {
            if (tracer.TraceLevel(k) != 0) {
                state.SkipWithError("trace failed");
                return;
            }
            // Measuring the lines is a check on the result and not part of the trace, so the clock
            // stops for it. It is done level by level, before the next TraceLevel call.
            state.PauseTiming();
            length += LineLengths(tracer.Lines());
            lines += tracer.Lines().LineCount();
            state.ResumeTiming();
        }
    }
    state.counters["length"] = length;
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_TraceLines)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_PlineContour(benchmark::State &state) {
    static const std::vector<float> values = Levels();
    std::vector<ContourLevel> levels;
    // The levels go in as full records, with only the value differing from one to the next.
    for (float v : values)
        levels.push_back({v, 1, 2, 0, 0, 0, 0});
    // A zeroed record ends the list and is included in the count passed on: 51 for 50 levels.
    levels.push_back({});
    // A copy of its own, because the header takes a writable pointer. It has to outlive the calls
    // below. The path is the only header field that is filled in.
    std::string path = GridFile();
    GridHeader grid{};
    grid.path = path.data();
    const std::string table = (Scratch() / "lines.tab").string();
    for (auto _ : state) {
        if (ovPlineContour(&grid, table.c_str(), static_cast<int32_t>(levels.size()), levels.data(),
                           nullptr) != 0) {
            state.SkipWithError("ovPlineContour failed");
            return;
        }
    }
}
BENCHMARK(BM_PlineContour)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void WriteValues(const std::string &path) {
    const isoline::GridRead plain = ReadGrid({});
    // The node grid has a border of one node around the file's nodes and holds its rows from the
    // south. The loop therefore runs from height - 2 down to 1 and starts each row at column 1.
    const isoline::NodeGrid &g = plain.grid;
    std::FILE *out = std::fopen(path.c_str(), "wb");
    if (!out)
        std::abort();
    // From the northern file row, as the file holds them.
    for (int r = g.height - 2; r >= 1; --r)
        std::fwrite(&g.z[static_cast<size_t>(r) * g.width + 1], sizeof(float), kSide, out);
    std::fclose(out);
    std::FILE *levels = std::fopen((path + ".levels").c_str(), "w");
    // Nine significant digits are enough to read a float back exactly, so the peer gets the very
    // same levels.
    for (float v : Levels())
        std::fprintf(levels, "%.9g\n", static_cast<double>(v));
    std::fclose(levels);
}

} // namespace

int main(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Looked for before the benchmark library sees the arguments. The prefix is 15 characters
        // long, and the rest is the output path.
        if (arg.rfind("--write-values=", 0) == 0) {
            WriteValues(arg.substr(15));
            fs::remove_all(Scratch());
            return 0;
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Only after the last benchmark, since they all read the same surface file from this folder.
    fs::remove_all(Scratch());
    return 0;
}
