#!/usr/bin/env bash
# The ASCII grid import beside a peer on the same file: numpy.loadtxt(path, skiprows=6,
# dtype=numpy.float32) of the benchmark's 4000 x 4000 grid.
#  - The two outputs are compared first, node by node: the grid as the grid library reads it
#    back against loadtxt's values (the nodata value as no value), within one code step of the
#    grid; the script fails when they differ.
#  - Each round (INGEST_BENCH_ROUNDS, default 5) runs the import with OVRELLE_THREADS=1 and
#    loadtxt on one core (INGEST_BENCH_CORE, default 1), one after the other, then the import
#    with OVRELLE_THREADS=1 and unset on eight cores (taskset -c 0-7) in one process.
# Prints each round's ratios with the load, then the min, median and max of each ratio.
# Goals: the import / loadtxt at most 1 on one core; unset / one thread at most 0.3.
# Installs python3-numpy when missing; never run in CI.
#
#   bench/ingest_peer.sh [release build folder with -DOV_BUILD_BENCH=ON, default build-bench]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
bench="$build/bench/ingest_bench"
[ -x "$bench" ] || { echo "no $bench: configure $build with -DOV_BUILD_BENCH=ON" >&2; exit 1; }

python=/usr/bin/python3
if ! "$python" -c "import numpy" 2>/dev/null; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq python3-numpy
fi

core=${INGEST_BENCH_CORE:-1}
rounds=${INGEST_BENCH_ROUNDS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" --write-ascii="$work/dem.txt"
"$bench" --write-values="$work"

cat >"$work/peer.py" <<'PEER'
import sys, time
import numpy
path, mode = sys.argv[1], sys.argv[2]
start = time.perf_counter()
values = numpy.loadtxt(path, skiprows=6, dtype=numpy.float32)
print((time.perf_counter() - start) * 1000.0)
if mode == "compare":
    folder = sys.argv[3]
    lo, hi = map(float, open(folder + "/range.txt").read().split())
    step = (hi - lo) / 65534
    ours = numpy.fromfile(folder + "/values.f32", dtype=numpy.float32).reshape(values.shape)
    peer = numpy.where(values == -9999, numpy.nan, values)
    same_nulls = numpy.array_equal(numpy.isnan(ours), numpy.isnan(peer))
    d = numpy.abs(ours.astype(numpy.float64) - peer)[~numpy.isnan(peer)]
    worst = float(d.max()) if d.size else 0.0
    print(f"{d.size} nodes compared, largest difference {worst:.3g} (one code step {step:.3g}),"
          f" nodes without a value {'the same' if same_nulls else 'DIFFER'}", file=sys.stderr)
    sys.exit(0 if same_nulls and worst <= 1.01 * step else 1)
PEER

ms() { # the real time in ms of one benchmark of a JSON report on stdin
    "$python" -c 'import json, sys
name = sys.argv[1]
for b in json.load(sys.stdin)["benchmarks"]:
    if b["name"].startswith(name):
        print(b["real_time"] * {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1000.0}[b["time_unit"]])
        break' "$1"
}

OMP_NUM_THREADS=1 taskset -c "$core" "$python" "$work/peer.py" "$work/dem.txt" compare "$work" \
    >/dev/null || { echo "the import and numpy.loadtxt differ" >&2; exit 1; }

for round in $(seq "$rounds"); do
    load=$(cut -d' ' -f1 /proc/loadavg)
    one=$(taskset -c "$core" "$bench" --benchmark_filter='BM_AsciiImport/threads:1' \
        --benchmark_format=json 2>/dev/null | ms BM_AsciiImport/threads:1)
    peer=$(OMP_NUM_THREADS=1 taskset -c "$core" "$python" "$work/peer.py" "$work/dem.txt" time)
    both=$(taskset -c 0-7 "$bench" --benchmark_filter='BM_AsciiImport' --benchmark_format=json \
        2>/dev/null)
    eight_one=$(ms BM_AsciiImport/threads:1 <<<"$both")
    eight_all=$(ms BM_AsciiImport/threads:0 <<<"$both")
    echo "$round $load $one $peer $eight_one $eight_all" >>"$work/rounds"
    "$python" -c 'import sys
r, load, one, peer, e1, ea = sys.argv[1:7]
one, peer, e1, ea = map(float, (one, peer, e1, ea))
print(f"round {r} (load {load}): one core {one:.0f} ms, loadtxt {peer:.0f} ms, ratio {one / peer:.2f};"
      f" 8 cores: =1 {e1:.0f} ms, unset {ea:.0f} ms, ratio {ea / e1:.2f}")' \
        "$round" "$load" "$one" "$peer" "$eight_one" "$eight_all"
done

"$python" - "$work/rounds" <<'REPORT'
import statistics, sys
rows = [list(map(float, line.split())) for line in open(sys.argv[1])]
for name, ratios, goal in (
        ("ASCII import / numpy.loadtxt, one core", [r[2] / r[3] for r in rows], 1),
        ("unset / OVRELLE_THREADS=1, 8 cores", [r[5] / r[4] for r in rows], 0.3)):
    print(f"{name}: min {min(ratios):.2f}, median {statistics.median(ratios):.2f}, "
          f"max {max(ratios):.2f} (goal: at most {goal})")
REPORT
