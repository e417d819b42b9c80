// Point files from host tables: a mappable table of 10^6 point rows with one float value
// turned into a PointFile, and the same points from the x, y and value columns of a table
// without map objects. The goal: at least 10^6 rows per second on one core.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "bvtables32.h"
#include "bvterra/bvterra.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRows = 1000000;
constexpr const char *kUtm14 = "CoordSys Earth Projection 8, 104, \"m\", -99, 0, 0.9996, 500000, 0";

struct Sample {
    std::string folder;
    std::string mappable;
    std::string plain;
};

ColumnDescriptor Column(const char *name) {
    ColumnDescriptor c{};
    std::snprintf(c.name, sizeof c.name, "%s", name);
    c.type = kColumnFloat;
    return c;
}

// The two tables, written once per run: points spread over the zone, one value each.
const Sample &Tables() {
    static const Sample sample = [] {
        Sample s;
        std::string pattern = (fs::temp_directory_path() / "terra-bench-XXXXXX").string();
        s.folder = mkdtemp(pattern.data());
        s.mappable = s.folder + "/points.tab";
        s.plain = s.folder + "/columns.tab";
        std::atexit([] { fs::remove_all(Tables().folder); });
        CoordStruct utm;
        ovCoordString2CoordStruct(kUtm14, &utm);
        ColumnDescriptor value = Column("Height");
        ColumnDescriptor xyz[3] = {Column("X"), Column("Y"), Column("Height")};
        TableHandle points = TableCreate(s.mappable.c_str(), &value, 1, &utm, kTableCreateOption);
        TableHandle columns = TableCreate(s.plain.c_str(), xyz, 3, nullptr, kTableCreateOption);
        std::mt19937_64 random(7);
        std::uniform_real_distribution<double> x(200000, 800000), y(3000000, 5000000),
            z(-50, 2500);
        TableObject o{};
        o.kind = kObjectPoint;
        o.point.shape = 34;
        o.point.size = 5;
        char text[96];
        for (int i = 0; i < kRows; ++i) {
            o.point.x = x(random);
            o.point.y = y(random);
            double h = z(random);
            std::snprintf(text, sizeof text, "%.3f", h);
            TableAppendRow(points, text, &o, nullptr);
            std::snprintf(text, sizeof text, "%.3f\t%.3f\t%.3f", o.point.x, o.point.y, h);
            TableAppendRow(columns, text, nullptr, nullptr);
        }
        TableClose(points);
        TableClose(columns);
        return s;
    }();
    return sample;
}

void BM_MappableTablePoints(benchmark::State &state) {
    const Sample &s = Tables();
    std::string out = s.folder + "/mappable.pts";
    for (auto _ : state) {
        char name[260];
        std::snprintf(name, sizeof name, "%s", out.c_str());
        ApiErrorCode rc = ovGetMappableTable3dPoints(s.mappable.c_str(), name, 1, 0, "bench",
                                                     "metres", 7, nullptr);
        if (rc != 0)
            state.SkipWithError("point file not written");
        benchmark::DoNotOptimize(rc);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_UnmappableTablePoints(benchmark::State &state) {
    const Sample &s = Tables();
    std::string out = s.folder + "/unmappable.pts";
    for (auto _ : state) {
        char name[260];
        std::snprintf(name, sizeof name, "%s", out.c_str());
        ApiErrorCode rc = ovGetUnmappableTable3dPoints(s.plain.c_str(), name, kUtm14, 1, 2, 3, 0,
                                                       "bench", "metres", 7, nullptr);
        if (rc != 0)
            state.SkipWithError("point file not written");
        benchmark::DoNotOptimize(rc);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

} // namespace

BENCHMARK(BM_MappableTablePoints)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnmappableTablePoints)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
