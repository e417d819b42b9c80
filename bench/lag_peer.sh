#!/usr/bin/env bash
# ovVariogram beside a NumPy computation of the same classes and directions (2 x 10^4 points,
# 3 directions, lag D/50, the semivariogram), one core each, five runs of each side by side;
# prints the median and spread (min to max) of both, their ratio, and checks that the pair
# counts agree within 1e-5 of each class's count. Installs python3-numpy when missing; never
# run in CI.
#
#   bench/lag_peer.sh [release build folder with -DOV_BUILD_BENCH=ON, default build-rel]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-rel}
python=/usr/bin/python3
if ! "$python" -c "import numpy" 2>/dev/null; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq python3-numpy >/dev/null
fi
if [ ! -x "$build/bench/lag_bench" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOV_BUILD_BENCH=ON \
        -DOV_BUILD_TESTS=OFF >/dev/null
    cmake --build "$build" --target lag_bench >/dev/null
fi

core=${LAG_BENCH_CORE:-1}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/lag_bench" --write-points="$work/points.pts"
"$build/bench/lag_bench" --counts="$work/ours.txt"

ours=() peer=()
for run in 1 2 3 4 5; do
    ours+=("$(taskset -c "$core" "$build/bench/lag_bench" --benchmark_format=json 2>/dev/null |
        "$python" -c 'import json,sys; print(json.load(sys.stdin)["benchmarks"][0]["real_time"])')")
    peer+=("$(OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 taskset -c "$core" \
        "$python" bench/peers/numpy_variogram.py "$work/points.pts" "$work/peer.txt")")
done

"$python" - "$work/ours.txt" "$work/peer.txt" "${ours[*]}" "${peer[*]}" <<'PY'
import statistics, sys
import numpy as np
ours = np.loadtxt(sys.argv[1], dtype=np.int64, ndmin=2)
peer = np.loadtxt(sys.argv[2], dtype=np.int64, ndmin=2)
n = min(ours.shape[1], peer.shape[1])
worst = np.max(np.abs(ours[:, :n] - peer[:, :n]) / np.maximum(peer[:, :n], 1))
print("largest count difference: %.2e of the class's count" % worst)
if worst > 1e-5:
    sys.exit("the pair counts disagree")
rows = {"ovVariogram": [float(v) for v in sys.argv[3].split()],
        "NumPy": [float(v) for v in sys.argv[4].split()]}
print("%-12s %10s %24s" % ("", "median ms", "spread ms (min-max)"))
for name, times in rows.items():
    print("%-12s %10.1f %11.1f - %-11.1f" % (name, statistics.median(times), min(times), max(times)))
print("ovVariogram / NumPy: %.2f" % (statistics.median(rows["ovVariogram"]) /
                                     statistics.median(rows["NumPy"])))
PY
