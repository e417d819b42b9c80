#!/usr/bin/env bash
# Ordinary point kriging through CallKriging (record form, no file) beside a SciPy k-d tree
# with NumPy's stacked solves of the same systems (10^4 points, 500 x 500 nodes, the 16
# nearest points), one core each (OMP and OpenBLAS threads 1), five runs of each side by
# side; prints the median and spread (min to max) of both and of the whole ovKriging, their
# ratio, and checks every estimate within 1e-6 relative and every variance within 1e-6 x Cmax.
# Installs python3-scipy when missing; never run in CI.
#
#   bench/kriging_peer.sh [release build folder with -DOV_BUILD_BENCH=ON, default build-rel]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-rel}
python=/usr/bin/python3
if ! "$python" -c "import scipy.spatial, numpy" 2>/dev/null; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq python3-scipy >/dev/null
fi
if [ ! -x "$build/bench/kriging_bench" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOV_BUILD_BENCH=ON \
        -DOV_BUILD_TESTS=OFF >/dev/null
    cmake --build "$build" --target kriging_bench >/dev/null
fi

core=${KRIGING_BENCH_CORE:-1}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/kriging_bench" --write-points="$work/points.pts"
"$build/bench/kriging_bench" --grids="$work/ours.f32"

ours=() whole=() peer=()
for run in 1 2 3 4 5; do
    json=$(taskset -c "$core" "$build/bench/kriging_bench" --benchmark_format=json 2>/dev/null)
    ours+=("$(echo "$json" | "$python" -c 'import json,sys; print(json.load(sys.stdin)["benchmarks"][0]["real_time"])')")
    whole+=("$(echo "$json" | "$python" -c 'import json,sys; print(json.load(sys.stdin)["benchmarks"][1]["real_time"])')")
    peer+=("$(OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 taskset -c "$core" \
        "$python" bench/peers/scipy_kriging.py "$work/points.pts" "$work/peer.f32")")
done

"$python" - "$work/ours.f32" "$work/peer.f32" "${ours[*]}" "${whole[*]}" "${peer[*]}" <<'PY'
import statistics, sys
import numpy as np
ours = np.fromfile(sys.argv[1], dtype="<f4").astype(np.float64)
peer = np.fromfile(sys.argv[2], dtype="<f4").astype(np.float64)
half = len(ours) // 2
cmax = 1.1 * 4.5
e = np.max(np.abs(ours[:half] - peer[:half]) / np.abs(peer[:half]))
v = np.max(np.abs(ours[half:] - peer[half:])) / cmax
print("largest estimate difference: %.2e relative; variance: %.2e of Cmax" % (e, v))
if e > 1e-6 or v > 1e-6:
    sys.exit("the grids disagree")
rows = {"CallKriging": [float(t) for t in sys.argv[3].split()],
        "ovKriging": [float(t) for t in sys.argv[4].split()],
        "SciPy": [float(t) for t in sys.argv[5].split()]}
print("%-12s %10s %24s" % ("", "median ms", "spread ms (min-max)"))
for name, times in rows.items():
    print("%-12s %10.1f %11.1f - %-11.1f" % (name, statistics.median(times), min(times), max(times)))
print("CallKriging / SciPy: %.2f" % (statistics.median(rows["CallKriging"]) /
                                     statistics.median(rows["SciPy"])))
PY
