// The correlation matrix and the principal components of 8 correlated 2-byte grids of
// 4000 x 4000 nodes: ovCorrelationGRD (both passes over the grids) then ovFindPC. The peer is
// NumPy's corrcoef and linalg.eigh on the same decoded values (bench/factor_peer.sh runs both
// and compares).
//
//   factor_bench --write-values=DIR   writes the decoded values of each grid as DIR/g<k>.f32
//                                     (f32, northern row first) and our correlation matrix
//                                     as DIR/matrix.txt (8 numbers a line), then exits
//   factor_bench [benchmark flags]     runs the benchmark
#include "bvcells/bvcells.h"
#include "bvtables32.h"
#include "ovfactor/ovfactor.h"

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

// Nodes along each axis. Row and column numbers go to the grid library as uint16_t, so the side
// has to stay within that type's range.
constexpr int kSide = 4000;
constexpr int kGrids = 8;
constexpr char kPlane[] = "CoordSys NonEarth Units \"m\" Bounds (-1000, -1000) (5000, 5000)";

// The first call creates the folder and later calls return the same path. mkdtemp replaces the X's
// in place, so the pattern has to be a writable string. main removes the folder before it returns.
fs::path Scratch() {
    static const fs::path dir = [] {
        std::string pattern = (fs::temp_directory_path() / "factor-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        return fs::path(pattern);
    }();
    return dir;
}

// Grid k: a shared surface weighted by k plus a pattern of its own, centred on 0.
double Value(int k, int c, int r) {
    const double shared = std::sin(c / 310.0) * std::cos(r / 270.0) + 0.3 * std::sin((c + r) / 90.0);
    const double own = std::sin(c / (40.0 + 7 * k) + k) * std::cos(r / (55.0 + 5 * k) - k);
    // The shared part's share grows with k, from 0.2 for grid 0 to 0.9 for grid 7, so grids with a
    // high k correlate more strongly with each other.
    const double w = 0.2 + 0.1 * k;
    return 100 * (w * shared + (1 - w) * own);
}

// The opened grids and the table paths that both the benchmark and WriteValues use. The matrix
// table is the output of ovCorrelationGRD and the input of ovFindPC.
struct Stack {
    std::vector<GridHeader *> grids;
    std::string matrix, eigen, weights, variance;
};

// Builds all the grids on the first call and hands out the same stack afterwards. Each grid is
// created, given its value range, filled row by row and finished, and only then opened again from
// its file for reading.
Stack &Grids() {
    static Stack stack = [] {
        Stack s;
        std::vector<float> row(kSide);
        for (int k = 0; k < kGrids; ++k) {
            std::string file(1, 'g');
            file += std::to_string(k);
            file += ".tab";
            const std::string tab = (Scratch() / file).string();
            GridHeader *grid = nullptr;
            if (ovCreateGrid(&grid, tab.c_str(), kPlane, 0, kSide - 1, 0, kSide - 1, kSide, kSide,
                             OV_GRID_NUMERIC, 0, "bench") != 0)
                std::abort();
            // |shared| <= 1.3 and |own| <= 1.
            grid->numericInfo->zMin = -130;
            // With the weights w and 1 - w, a value stays within 100 * (1.3 * w + (1 - w)) = 100 *
            // (1 + 0.3 * w), which is 127 at the largest weight, 0.9. Changing Value or kGrids
            // means checking this range again.
            grid->numericInfo->zMax = 130;
            for (int r = 0; r < kSide; ++r) {
                for (int c = 0; c < kSide; ++c)
                    row[c] = static_cast<float>(Value(k, c, r));
                if (ovWriteGRDRow(grid, static_cast<uint16_t>(r), 0, kSide, row.data()) != 0)
                    std::abort();
            }
            if (ovFinishGridCreate(grid) != 0)
                std::abort();
            auto *open = reinterpret_cast<GridHeader *>(ovOpenGrid(tab.c_str(), nullptr));
            if (!open)
                std::abort();
            s.grids.push_back(open);
        }
        s.matrix = (Scratch() / "stack_Cor.tab").string();
        s.eigen = (Scratch() / "stack_Eigen.tab").string();
        s.weights = (Scratch() / "stack_Weight.tab").string();
        s.variance = (Scratch() / "stack.tab").string();
        return s;
    }();
    return stack;
}

void BM_CorrelationThenComponents(benchmark::State &state) {
    // Called before the loop so that writing and opening the grids stays out of the measured time.
    Stack &s = Grids();
    // The pointers reach into the strings of the static stack, so they stay valid for the whole
    // run. The matrix path comes last here and is also passed to ovFindPC as its first argument.
    char *tables[4] = {s.eigen.data(), s.weights.data(), s.variance.data(), s.matrix.data()};
    for (auto _ : state) {
        if (ovCorrelationGRD(kGrids, s.grids.data(), nullptr, s.matrix.c_str(), 0, 0, 100,
                             nullptr) != 0) {
            state.SkipWithError("ovCorrelationGRD failed");
            return;
        }
        // Reads the matrix table the call above has just written, so the order is fixed and a
        // failed correlation ends the run.
        if (ovFindPC(s.matrix.c_str(), tables, 90, kGrids, 1, 0, 100, nullptr) != 0) {
            state.SkipWithError("ovFindPC failed");
            return;
        }
    }
}
BENCHMARK(BM_CorrelationThenComponents)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// Reads the values back from the grids instead of calling Value again, so the peer gets the
// decoded numbers that ovCorrelationGRD works on. The folder must already exist, since fopen does
// not create it.
void WriteValues(const fs::path &dir) {
    Stack &s = Grids();
    std::vector<float> row(kSide);
    for (int k = 0; k < kGrids; ++k) {
        std::string file(1, 'g');
        file += std::to_string(k);
        file += ".f32";
        std::FILE *out = std::fopen((dir / file).c_str(), "wb");
        if (!out)
            std::abort();
        for (int r = 0; r < kSide; ++r) {
            ovReadGRDRow(s.grids[k], static_cast<uint16_t>(r), 0, kSide, row.data());
            std::fwrite(row.data(), sizeof(float), kSide, out);
        }
        std::fclose(out);
    }
    if (ovCorrelationGRD(kGrids, s.grids.data(), nullptr, s.matrix.c_str(), 0, 0, 100, nullptr) != 0)
        std::abort();
    // The table library is started before the table is opened and ended only after it is closed.
    TableLibraryInit(kTableLibraryInitValue);
    const TableHandle table = TableOpen(s.matrix.c_str(), kTableModeRead);
    std::FILE *out = std::fopen((dir / "matrix.txt").c_str(), "w");
    // Table rows count from 1, one for each grid.
    for (int r = 1; table && out && r <= kGrids; ++r) {
        char text[kMIAttrStrSize];
        TableReadRow(table, r, text, nullptr);
        // The label, then the numbers, TAB-separated.
        const char *p = std::strchr(text, '\t');
        // Each pass copies the text between one TAB and the next, or the end of the row. A row "a
        // TAB 1 TAB 0.5" comes out as "1 0.5 ", with the label dropped.
        for (; p; p = std::strchr(p + 1, '\t'))
            std::fprintf(out, "%s ", std::string(p + 1, std::strcspn(p + 1, "\t")).c_str());
        std::fprintf(out, "\n");
    }
    if (out)
        std::fclose(out);
    if (table)
        TableClose(table);
    TableLibraryTerm();
}

} // namespace

int main(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--write-values=", 0) == 0) {
            // 15 is the length of "--write-values=", so the two must change together.
            WriteValues(arg.substr(15));
            fs::remove_all(Scratch());
            return 0;
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // If no benchmark was selected, this call creates the folder itself and then removes it.
    fs::remove_all(Scratch());
    return 0;
}
