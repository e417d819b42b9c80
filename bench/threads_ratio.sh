#!/usr/bin/env bash
# One benchmark with OVRELLE_THREADS unset against OVRELLE_THREADS=1 on the same cores,
# alternated within each round (the side that goes first changes every round), over
# THREADS_BENCH_ROUNDS rounds (default 5) on the cores THREADS_BENCH_CPUS (default 0-7).
# Prints every round with the load average, each round's ratio (unset / one thread) and the
# ratios' min, median and max. The engines' outputs for any number of threads are held equal
# by their tests; this times them only. Never run in CI.
#
#   bench/threads_ratio.sh BUILD PROGRAM FILTER
#   e.g. bench/threads_ratio.sh build-bench kriging_bench BM_CallKriging
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -eq 3 ] || { echo "usage: $0 BUILD PROGRAM FILTER" >&2; exit 2; }
build=$1 program=$2 filter=$3
bench="$build/bench/$program"
[ -x "$bench" ] || { echo "no $bench: configure $build with -DOV_BUILD_BENCH=ON" >&2; exit 1; }
cpus=${THREADS_BENCH_CPUS:-0-7}
rounds=${THREADS_BENCH_ROUNDS:-5}
python=/usr/bin/python3

# The benchmark's real time in ms; threads empty for OVRELLE_THREADS unset.
timed() {
    local threads=$1 json
    if [ -n "$threads" ]; then
        json=$(OVRELLE_THREADS=$threads taskset -c "$cpus" "$bench" --benchmark_filter="$filter" \
               --benchmark_format=json 2>/dev/null)
    else
        json=$(env -u OVRELLE_THREADS taskset -c "$cpus" "$bench" --benchmark_filter="$filter" \
               --benchmark_format=json 2>/dev/null)
    fi
    echo "$json" | "$python" -c 'import json, sys
b = json.load(sys.stdin)["benchmarks"]
if not b:
    sys.exit("the filter matched no benchmark")
if b[0].get("error_occurred"):
    sys.exit("the benchmark failed: %s" % b[0].get("error_message"))
ms = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1000.0}[b[0]["time_unit"]]
print(b[0]["real_time"] * ms)'
}

ones=() alls=() loads=()
echo "$program $filter on cores $cpus, $rounds rounds"
printf "%-6s %8s %12s %12s %8s\n" round load "=1 ms" "unset ms" ratio
for round in $(seq "$rounds"); do
    load=$(cut -d' ' -f1 /proc/loadavg)
    if [ $((round % 2)) -eq 1 ]; then
        one=$(timed 1)
        all=$(timed "")
    else
        all=$(timed "")
        one=$(timed 1)
    fi
    ones+=("$one") alls+=("$all") loads+=("$load")
    printf "%-6s %8s %12.1f %12.1f %8.3f\n" "$round" "$load" "$one" "$all" \
        "$("$python" -c "print($all / $one)")"
done
"$python" - "${ones[*]}" "${alls[*]}" "${loads[*]}" <<'PY'
import statistics, sys
ones = [float(t) for t in sys.argv[1].split()]
alls = [float(t) for t in sys.argv[2].split()]
loads = [float(t) for t in sys.argv[3].split()]
ratios = [a / o for a, o in zip(alls, ones)]
print("ratio unset / =1: min %.3f  median %.3f  max %.3f   (load %.1f to %.1f)" %
      (min(ratios), statistics.median(ratios), max(ratios), min(loads), max(loads)))
PY
