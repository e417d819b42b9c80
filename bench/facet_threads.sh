#!/usr/bin/env bash
# Linear and fifth-order gridding of a triangle file of 10^5 points onto 2000 x 2000 nodes
# (bench/facet_bench.cpp) with OVRELLE_THREADS=1 against unset on eight cores (taskset -c 0-7):
# each round (FACET_ROUNDS, default 5) runs both methods with OVRELLE_THREADS=1, then unset, in
# one process. Prints each round's ratios with the load, then the min, median and max of each
# ratio (goal: unset at most 0.3 of the one-thread time). Never run in CI.
#
#   bench/facet_threads.sh [release build folder with -DOV_BUILD_BENCH=ON, default build-bench]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
bench="$build/bench/facet_bench"
[ -x "$bench" ] || { echo "no $bench: configure $build with -DOV_BUILD_BENCH=ON" >&2; exit 1; }
rounds=${FACET_ROUNDS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for round in $(seq "$rounds"); do
    load=$(cut -d' ' -f1 /proc/loadavg)
    OVRELLE_THREADS=1 taskset -c 0-7 "$bench" --benchmark_filter='Gridding/100000/0/' \
        --benchmark_format=json 2>/dev/null >"$work/one.json"
    taskset -c 0-7 "$bench" --benchmark_filter='Gridding/100000/0/' --benchmark_format=json \
        2>/dev/null >"$work/all.json"
    /usr/bin/python3 - "$round" "$load" "$work/one.json" "$work/all.json" >>"$work/rounds" <<'ROUND'
import json, sys
r, load, one, every = sys.argv[1:5]
def times(path):
    return {b["name"].split("/")[0]: b["real_time"] for b in json.load(open(path))["benchmarks"]}
a, b = times(one), times(every)
print(r, load, a["BM_LinearGridding"], b["BM_LinearGridding"], a["BM_FifthOrderGridding"],
      b["BM_FifthOrderGridding"])
ROUND
    tail -1 "$work/rounds" | awk '{ printf "round %s (load %s): linear =1 %.0f ms, unset %.0f ms, ratio %.2f; fifth order =1 %.0f ms, unset %.0f ms, ratio %.2f\n", $1, $2, $3, $4, $4 / $3, $5, $6, $6 / $5 }'
done

/usr/bin/python3 - "$work/rounds" <<'REPORT'
import statistics, sys
rows = [list(map(float, line.split())) for line in open(sys.argv[1])]
for name, ratios in (("linear", [r[3] / r[2] for r in rows]),
                     ("fifth order", [r[5] / r[4] for r in rows])):
    print(f"{name} unset / OVRELLE_THREADS=1, 8 cores: min {min(ratios):.2f}, median "
          f"{statistics.median(ratios):.2f}, max {max(ratios):.2f} (goal: at most 0.3)")
REPORT
