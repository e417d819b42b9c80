// Gauss-Jordan on kriging-sized systems: 10^5 random diagonally dominant systems of 17
// equations with one right-hand side (17 x 18, ordinary kriging with 16 neighbours), solved by
// GaussJordan and by LAPACK's dgesv on copies of the same systems. LAPACK is loaded at run
// time (liblapack.so.3), so the program builds without it; bench/numerics_peer.sh installs it
// and runs both side by side. Before timing, the two solutions of every system are held
// against each other (1e-10 relative to the largest unknown); a disagreement fails the run.
#include "ovnumerics/linalg.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr int kEquations = 17;
constexpr int kColumns = kEquations + 1;
constexpr int kSystems = 100000;

using Dgesv = void (*)(const int *n, const int *nrhs, double *a, const int *lda, int *ipiv,
                       double *b, const int *ldb, int *info);

// The systems row by row (for GaussJordan) and the same systems column by column with their
// right-hand sides apart (for dgesv).
struct Systems {
    Systems()
        : rows(size_t(kSystems) * kEquations * kColumns),
          columns(size_t(kSystems) * kEquations * kEquations), rhs(size_t(kSystems) * kEquations) {
        std::mt19937_64 random(20261217);
        std::uniform_real_distribution<double> uniform(-1.0, 1.0);
        for (int s = 0; s < kSystems; ++s) {
            double *a = Row(s, 0);
            for (int i = 0; i < kEquations; ++i) {
                double off = 0;
                for (int j = 0; j < kColumns; ++j) {
                    a[i * kColumns + j] = uniform(random);
                    if (j != i && j < kEquations)
                        off += std::fabs(a[i * kColumns + j]);
                }
                a[i * kColumns + i] = (a[i * kColumns + i] < 0 ? -1 : 1) * (off + 1.0);
            }
            for (int i = 0; i < kEquations; ++i) {
                for (int j = 0; j < kEquations; ++j)
                    columns[(size_t(s) * kEquations + j) * kEquations + i] = a[i * kColumns + j];
                rhs[size_t(s) * kEquations + i] = a[i * kColumns + kEquations];
            }
        }
    }
    double *Row(int s, int i) { return rows.data() + (size_t(s) * kEquations + i) * kColumns; }
    std::vector<double> rows, columns, rhs;
};

Systems &TheSystems() {
    static Systems systems;
    return systems;
}

Dgesv LoadDgesv() {
    static Dgesv dgesv = [] {
        void *lapack = dlopen("liblapack.so.3", RTLD_NOW | RTLD_LOCAL);
        return lapack ? reinterpret_cast<Dgesv>(dlsym(lapack, "dgesv_")) : nullptr;
    }();
    return dgesv;
}

// One system into the working storage and solved; the solution is left in x.
struct GaussJordanSolver {
    // The matrix's assignment copies elements, so it is constructed over its storage.
    GaussJordanSolver()
        : work(kEquations * kColumns), pointers(kEquations),
          m(kEquations, kColumns, pointers.data()) {
        for (int i = 0; i < kEquations; ++i)
            pointers[size_t(i)] = work.data() + i * kColumns;
    }
    int Solve(Systems &systems, int s, double *x) {
        std::copy_n(systems.Row(s, 0), kEquations * kColumns, work.data());
        const int result = GaussJordan(m);
        for (int i = 0; i < kEquations; ++i)
            x[i] = work[size_t(i) * kColumns + kEquations];
        return result;
    }
    std::vector<double> work;
    std::vector<double *> pointers;
    matrNl_Nc m;
};

struct DgesvSolver {
    int Solve(Dgesv dgesv, Systems &systems, int s, double *x) {
        std::copy_n(systems.columns.data() + size_t(s) * kEquations * kEquations,
                    kEquations * kEquations, a);
        std::copy_n(systems.rhs.data() + size_t(s) * kEquations, kEquations, x);
        const int n = kEquations, nrhs = 1;
        int info = 0;
        dgesv(&n, &nrhs, a, &n, pivots, x, &n, &info);
        return info;
    }
    double a[kEquations * kEquations];
    int pivots[kEquations];
};

// Both solvers agree on every system, or the run stops.
bool SolutionsAgree() {
    static const bool agree = [] {
        Dgesv dgesv = LoadDgesv();
        if (!dgesv)
            return true;
        Systems &systems = TheSystems();
        GaussJordanSolver ours;
        DgesvSolver theirs;
        double x[kEquations], y[kEquations];
        for (int s = 0; s < kSystems; ++s) {
            if (ours.Solve(systems, s, x) != 0 || theirs.Solve(dgesv, systems, s, y) != 0)
                return false;
            // Relative to the solution's size: a component far below the others carries the
            // rounding of the whole solve.
            double size = 1e-300;
            for (int i = 0; i < kEquations; ++i)
                size = std::max(size, std::fabs(y[i]));
            for (int i = 0; i < kEquations; ++i)
                if (std::fabs(x[i] - y[i]) > 1e-10 * size) {
                    std::fprintf(stderr, "system %d, unknown %d: %.17g against %.17g\n", s, i, x[i],
                                 y[i]);
                    return false;
                }
        }
        return true;
    }();
    return agree;
}

void BM_GaussJordan17(benchmark::State &state) {
    if (!SolutionsAgree()) {
        state.SkipWithError("GaussJordan and dgesv disagree");
        return;
    }
    Systems &systems = TheSystems();
    GaussJordanSolver solver;
    double x[kEquations];
    for (auto _ : state) {
        for (int s = 0; s < kSystems; ++s) {
            solver.Solve(systems, s, x);
            benchmark::DoNotOptimize(x);
        }
    }
    state.SetItemsProcessed(state.iterations() * kSystems);
}
BENCHMARK(BM_GaussJordan17)->Unit(benchmark::kMillisecond);

void BM_Dgesv17(benchmark::State &state) {
    Dgesv dgesv = LoadDgesv();
    if (!dgesv) {
        state.SkipWithError("liblapack.so.3 not found (bench/numerics_peer.sh installs it)");
        return;
    }
    if (!SolutionsAgree()) {
        state.SkipWithError("GaussJordan and dgesv disagree");
        return;
    }
    Systems &systems = TheSystems();
    DgesvSolver solver;
    double x[kEquations];
    for (auto _ : state) {
        for (int s = 0; s < kSystems; ++s) {
            solver.Solve(dgesv, systems, s, x);
            benchmark::DoNotOptimize(x);
        }
    }
    state.SetItemsProcessed(state.iterations() * kSystems);
}
BENCHMARK(BM_Dgesv17)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
