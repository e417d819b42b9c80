// The experimental variogram of 2 x 10^4 seeded points: 3 directions (azimuths 0, 60 and 120,
// tolerance 30), lag D/50, the semivariogram, through ovVariogram (every ordered pair of
// points). bench/lag_peer.sh runs a NumPy computation of the same classes beside it.
//
//   lag_bench --write-points=FILE   writes the benchmark's point file and exits
//   lag_bench --counts=FILE         writes the pair counts of every direction and class, one
//                                   line per direction, and exits
//   lag_bench [benchmark flags]     runs the benchmark
#include "bvterra/point_file.h"
#include "point_file_writer.h"
#include "ovlag/ovlag.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

// Every ordered pair is visited, so the work grows with the square: 20000 points make just under 4
// x 10^8 pairs.
constexpr int kPoints = 20000;
constexpr double kSide = 1000.0;

std::string PointPath() {
    static const std::string path = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "lag-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        return pattern + "/points.pts";
    }();
    return path;
}

// Seeded points over a square, values a smooth surface with noise.
std::vector<PointRecord> Points() {
    // The fixed seed makes every call return the same points. The lag, the point file and the
    // counts each call this function anew and rely on that. Changing the order of the draws for x,
    // y and noise changes the whole set.
    std::mt19937_64 random(29);
    std::uniform_real_distribution<double> uniform(0.0, kSide);
    std::normal_distribution<double> noise(0.0, 2.0);
    std::vector<PointRecord> records(kPoints);
    for (PointRecord &r : records) {
        r.x = uniform(random);
        r.y = uniform(random);
        r.z =
            static_cast<float>(50 + 20 * std::sin(r.x / 150) * std::cos(r.y / 90) + noise(random));
    }
    return records;
}

void WritePoints(const std::string &path) {
    const std::vector<PointRecord> records = Points();
    if (!ovtest::WritePointFile(path, records, {}))
        std::abort();
}

// The diagonal of the box around the actual points, not of the full square. It therefore stays at
// or just below 1414.2 for a side of 1000.
double Diagonal(const std::vector<PointRecord> &records) {
    double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
    for (const PointRecord &r : records) {
        const double x = r.x, y = r.y;
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
    }
    return std::hypot(x1 - x0, y1 - y0);
}

// Azimuths 60 degrees apart with a tolerance of 30 to either side meet edge to edge: -30 to 30, 30
// to 90 and 90 to 150. Together they cover a half turn. WriteCounts repeats these settings by
// hand, so a change here has to be made there too.
VCD_Trans Request(float lag) {
    VCD_Trans r{};
    r.nDirections = 3;
    r.nVariables = 1;
    r.lag = lag;
    for (int d = 0; d < 3; ++d) {
        r.azimuth[d] = 60.0f * d;
        r.tolerance[d] = 30;
        r.measure[d] = 1;
    }
    // The values lie around 50, give or take 20 and some noise, so these limits trim no point.
    r.trimLow = -1e10f;
    r.trimHigh = 1e10f;
    return r;
}

// About 28.3 for this square. Each call generates all the points again, which is why BM_Variogram
// calls it once before its loop.
float Lag() {
    return static_cast<float>(Diagonal(Points()) / 50);
}

void BM_Variogram(benchmark::State &state) {
    const std::string path = PointPath();
    WritePoints(path);
    const float lag = Lag();
    std::vector<float> out[6];
    for (auto &o : out)
        o.assign(64, 0.0f);
    for (auto _ : state) {
        // Both structures are passed by writable pointer, so each pass starts with fresh ones and
        // cannot be affected by the pass before.
        VCD_Trans request = Request(lag);
        OVD_Trans model{};
        const ApiErrorCode result =
            ovVariogram(path.c_str(), &request, &model, out[0].data(), out[1].data(), out[2].data(),
                        out[3].data(), out[4].data(), out[5].data(), nullptr);
        // 0x04000130 is accepted like 0. Any other result marks the run as failed.
        if (result != 0 && result != 0x04000130)
            state.SkipWithError("ovVariogram failed");
        benchmark::DoNotOptimize(out[0].data());
    }
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}
BENCHMARK(BM_Variogram)->Unit(benchmark::kMillisecond);

// The pair counts of the same request, as the peer computes them.
int WriteCounts(const std::string &file) {
    const std::vector<PointRecord> records = Points();
    std::vector<double> x, y;
    std::vector<float> z;
    for (const PointRecord &r : records) {
        x.push_back(r.x);
        y.push_back(r.y);
        z.push_back(r.z);
    }
    // The table only points into the three vectors, so they must stay alive and must not grow
    // until the builder has finished.
    TTable table{x.data(), y.data(), z.data(), 0, nullptr, kPoints, -999999.0f, nullptr};
    const int measures[] = {1};
    // The class is used directly here because the pair counts are read from its counts member.
    // Directions, tolerances, measure and trimming limits have to equal those in Request.
    VariogramIrregularly variogram(3, 1, Lag(), measures);
    const float azimuths[] = {0, 60, 120}, tolerances[] = {30, 30, 30};
    variogram.SetAzimuths(azimuths);
    variogram.SetTolerances(tolerances);
    variogram.SetTrimmingLimits(-1e10f, 1e10f);
    // Classes reach to half the diagonal. With a lag of D/50 the quotient is 25, and one more
    // makes 26. As the lag is rounded to float, a lag rounded upwards leaves the sum just under
    // 26, and the cast then gives 25.
    const int classes = static_cast<int>(Diagonal(records) * 0.5 / Lag() + 1);
    // A result of 0 or less counts as failure. The output file is opened only afterwards, so a
    // failed build neither creates nor empties it.
    if (variogram.VariogramBuilder(table, nullptr) <= 0)
        return 1;
    std::FILE *f = std::fopen(file.c_str(), "w");
    if (!f)
        return 1;
    for (int d = 0; d < 3; ++d) {
        // The separator goes before each number except the first, so lines have no trailing blank.
        for (int k = 0; k < classes; ++k)
            std::fprintf(f, "%s%d", k ? " " : "", variogram.counts[d][k]);
        std::fprintf(f, "\n");
    }
    std::fclose(f);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--write-points=", 0) == 0) {
            WritePoints(arg.substr(15));
            return 0;
        }
        // The exit code is that of WriteCounts, so a calling script can see a failure. The prefix
        // is 9 characters long.
        if (arg.rfind("--counts=", 0) == 0)
            return WriteCounts(arg.substr(9));
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
