// Table reading throughput: a table of 10^6 point rows opened and read row by row, as stored
// and reprojected to longitude/latitude, beside PROJ's own proj_trans_generic over the same
// points. The goal: reading the table costs no more than reprojecting its points.
#include <benchmark/benchmark.h>
#include <proj.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bvtables32.h"
#include "coordsys_clause.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRows = 1000000;
constexpr const char *kUtm14 = "CoordSys Earth Projection 8, 104, \"m\", -99, 0, 0.9996, 500000, 0";
constexpr const char *kLongLat = "CoordSys Earth Projection 1, 104";

// Parses one clause into a CoordStruct. The parser receives its datum lookup and its completion
// step as callbacks, and the two lambdas pass these on to DatumParameters and CompleteCoordStruct.
CoordStruct System(const char *clause) {
    ovcrs::ClauseServices services;
    services.datumParameters = [](int16_t d, DatumBlock *b) { DatumParameters(d, b); };
    services.completeCoordStruct = [](CoordStruct *cs) { CompleteCoordStruct(cs); };
    CoordStruct cs;
    ovcrs::ParseCoordClause(clause, &cs, services);
    return cs;
}

struct Sample {
    std::string path;
    // Interleaved x, y pairs in the order of the table's rows: row r, counted from 1, has x at
    // index 2(r - 1) and y right after it.
    std::vector<double> xy;
};

// A scratch folder removed with everything in it when the program ends.
struct ScratchFolder {
    std::string path;
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "tables-bench-XXXXXX").string();
        // mkdtemp replaces the X's in the string's own buffer, so pattern holds the real folder
        // name only after this call.
        if (!mkdtemp(pattern.data()))
            std::abort();
        path = pattern;
    }
    ~ScratchFolder() {
        // With an error_code a failed removal is reported instead of thrown; an exception leaving
        // a destructor would end the program.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    // A copy's destructor would remove the folder while the other object still relied on it.
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;
};

// The table, written once per run: points spread over the zone, one float value each.
const Sample &Points() {
    // Must be initialised before sample, which takes its path from it. As a static it lasts until
    // the program exits, so the table stays on disk for all the benchmarks.
    static const ScratchFolder folder;
    static const Sample sample = [] {
        Sample s;
        s.path = folder.path + "/points.tab";
        ColumnDescriptor col{};
        std::snprintf(col.name, sizeof col.name, "Value");
        col.type = kColumnFloat;
        CoordStruct utm = System(kUtm14);
        TableHandle h = TableCreate(s.path.c_str(), &col, 1, &utm, kTableCreateOption);
        std::mt19937_64 random(42);
        std::uniform_real_distribution<double> x(200000, 800000), y(3000000, 5000000);
        TableObject o{};
        o.kind = kObjectPoint;
        o.point.shape = 34;
        o.point.size = 5;
        char text[32];
        for (int i = 0; i < kRows; ++i) {
            o.point.x = x(random);
            o.point.y = y(random);
            s.xy.push_back(o.point.x);
            s.xy.push_back(o.point.y);
            // The Value column is the northing in thousands: y = 4123456.7 is stored as the text
            // "4123.457".
            std::snprintf(text, sizeof text, "%.3f", o.point.y / 1000);
            TableAppendRow(h, text, &o, nullptr);
        }
        TableClose(h);
        return s;
    }();
    return sample;
}

// Points() runs before the timed loop, so writing the table isn't measured, while opening and
// closing it are part of each iteration.
void ReadTable(benchmark::State &state, bool reproject) {
    const Sample &s = Points();
    CoordStruct ll = System(kLongLat);
    for (auto _ : state) {
        TableHandle h = TableOpen(s.path.c_str(), kTableModeRead);
        if (reproject)
            TableSetReadCoordSys(h, &ll);
        char text[kMIAttrStrSize];
        TableObject o;
        double sum = 0;
        // Table rows count from 1, so the last one read is kRows itself.
        for (int r = 1; r <= kRows; ++r) {
            TableReadRow(h, r, text, &o);
            sum += o.point.x;
        }
        benchmark::DoNotOptimize(sum);
        TableClose(h);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_TableRead(benchmark::State &state) {
    ReadTable(state, false);
}
void BM_TableReadReprojected(benchmark::State &state) {
    ReadTable(state, true);
}

// PROJ alone, over the same points and the same definitions the table library builds.
void BM_ProjTransGeneric(benchmark::State &state) {
    const Sample &s = Points();
    CoordStruct utm = System(kUtm14), ll = System(kLongLat);
    char from[512], to[512];
    TableProjDefinition(&utm, from, sizeof from);
    TableProjDefinition(&ll, to, sizeof to);
    PJ_CONTEXT *ctx = proj_context_create();
    PJ *raw = proj_create_crs_to_crs(ctx, from, to, nullptr);
    // Puts both sides in x, y and longitude, latitude order, as the interleaved array expects. It
    // returns a new object, so raw still needs its own destroy.
    PJ *pj = proj_normalize_for_visualization(ctx, raw);
    std::vector<double> xy;
    for (auto _ : state) {
        // PROJ overwrites the array, so each pass starts from a fresh copy; otherwise the second
        // pass would take degrees for metres. The copy is inside the timing.
        xy = s.xy;
        // Both strides are 16 bytes, one x, y pair, with y starting one double after x. Heights
        // and times are absent: null with a count of 0.
        proj_trans_generic(pj, PJ_FWD, xy.data(), 2 * sizeof(double), kRows, xy.data() + 1,
                           2 * sizeof(double), kRows, nullptr, 0, 0, nullptr, 0, 0);
        benchmark::DoNotOptimize(xy.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    proj_destroy(pj);
    proj_destroy(raw);
    proj_context_destroy(ctx);
}

BENCHMARK(BM_TableRead)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_TableReadReprojected)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_ProjTransGeneric)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace

BENCHMARK_MAIN();
