#!/usr/bin/env bash
# ovVoronoi (BM_Voronoi: 10^5 points, region table) beside SciPy's Voronoi (Qhull) with the
# region areas on the same points, both pinned to the core VORONOI_BENCH_CORE (default 1),
# alternating over VORONOI_BENCH_ROUNDS rounds (default 5; the side that goes first changes
# every round). First compares the region areas of the inner points and fails when they
# differ; then prints every round with the load, its ratio (ours / SciPy's diagram and areas)
# and the ratios' min, median and max. Installs python3-scipy with apt-get (root) when it is
# missing. Not part of CI.
#   bench/voronoi_peer.sh [release build folder, default build-voronoi-rel]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
build="${1:-$root/build-voronoi-rel}"
core=${VORONOI_BENCH_CORE:-1}
rounds=${VORONOI_BENCH_ROUNDS:-5}
python=/usr/bin/python3
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

if ! "$python" -c "import scipy.spatial, numpy" 2>/dev/null; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq python3-scipy >/dev/null
fi
if [ ! -x "$build/bench/voronoi_bench" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOV_BUILD_BENCH=ON \
        -DOV_BUILD_TESTS=OFF >/dev/null
    ninja -C "$build" voronoi_bench >/dev/null
fi
bench="$build/bench/voronoi_bench"

# The points and our areas (written by the table-share benchmark), then the comparison.
VORONOI_PEER_POINTS="$work" taskset -c "$core" "$bench" \
    --benchmark_filter='^BM_VoronoiTableShare$' >/dev/null 2>&1
OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 taskset -c "$core" "$python" \
    "$here/peers/scipy_voronoi.py" compare "$work/points.bin" "$work/areas.bin" ||
    { echo "the region areas differ" >&2; exit 1; }

ours() { # one run of BM_Voronoi, in ms
    taskset -c "$core" "$bench" --benchmark_filter='^BM_Voronoi$' --benchmark_format=json \
        2>/dev/null | "$python" -c 'import json, sys
b = json.load(sys.stdin)["benchmarks"][0]
print(b["real_time"] * {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1000.0}[b["time_unit"]])'
}
peer() { # one SciPy run: the diagram, and the diagram with the areas, in ms
    OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 taskset -c "$core" "$python" \
        "$here/peers/scipy_voronoi.py" time "$work/points.bin"
}

mine=() theirs=() loads=()
printf "%-6s %8s %12s %14s %18s %8s\n" round load "ovVoronoi ms" "SciPy diagram" "diagram+areas ms" ratio
for round in $(seq "$rounds"); do
    load=$(cut -d' ' -f1 /proc/loadavg)
    if [ $((round % 2)) -eq 1 ]; then
        a=$(ours)
        read -r d t <<<"$(peer)"
    else
        read -r d t <<<"$(peer)"
        a=$(ours)
    fi
    mine+=("$a") theirs+=("$t") loads+=("$load")
    printf "%-6s %8s %12.1f %14.1f %18.1f %8.3f\n" "$round" "$load" "$a" "$d" "$t" \
        "$("$python" -c "print($a / $t)")"
done
"$python" - "${mine[*]}" "${theirs[*]}" "${loads[*]}" <<'PY'
import statistics, sys
ours = [float(t) for t in sys.argv[1].split()]
peer = [float(t) for t in sys.argv[2].split()]
loads = [float(t) for t in sys.argv[3].split()]
ratios = [a / b for a, b in zip(ours, peer)]
print("ovVoronoi / SciPy: min %.3f  median %.3f  max %.3f   (load %.1f to %.1f)" %
      (min(ratios), statistics.median(ratios), max(ratios), min(loads), max(loads)))
PY
