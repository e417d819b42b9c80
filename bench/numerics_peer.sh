#!/usr/bin/env bash
# GaussJordan beside LAPACK's dgesv on the same 10^5 kriging-sized systems (17 x 18), one core
# each, five runs of each interleaved; prints the median and the spread (min to max) of both
# and their ratio. Installs liblapack-dev when missing; never run in CI.
#
#   bench/numerics_peer.sh [release build folder with -DOV_BUILD_BENCH=ON, default build-rel]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-rel}

if ! dpkg -s liblapack-dev >/dev/null 2>&1; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq liblapack-dev >/dev/null
fi
if [ ! -x "$build/bench/numerics_bench" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOV_BUILD_BENCH=ON \
        -DOV_BUILD_TESTS=OFF >/dev/null
    cmake --build "$build" --target numerics_bench >/dev/null
fi

core=${NUMERICS_BENCH_CORE:-1}
OPENBLAS_NUM_THREADS=1 OMP_NUM_THREADS=1 taskset -c "$core" "$build/bench/numerics_bench" \
    --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
    --benchmark_format=json 2>/dev/null | python3 -c '
import json, statistics, sys
runs = {}
for b in json.load(sys.stdin)["benchmarks"]:
    if b.get("run_type") != "iteration":
        continue
    if b.get("error_occurred"):
        sys.exit(b["name"] + ": " + b.get("error_message", "failed"))
    runs.setdefault(b["run_name"], []).append(b["real_time"])
print("%-20s %10s %22s" % ("solver", "median ms", "spread ms (min-max)"))
medians = {}
for name, times in runs.items():
    medians[name] = statistics.median(times)
    print("%-20s %10.1f %10.1f - %-10.1f" % (name, medians[name], min(times), max(times)))
print("GaussJordan / dgesv: %.2f" % (medians["BM_GaussJordan17"] / medians["BM_Dgesv17"]))
'
