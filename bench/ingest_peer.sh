#!/usr/bin/env bash
# The ASCII grid import beside a peer on the same file: numpy.loadtxt(path, skiprows=6,
# dtype=numpy.float32) of the benchmark's 4000 x 4000 grid. Both run five times on one core,
# one after the other in turns; prints each side's fastest and slowest run and the ratio of
# the fastest (goal: at most 1). Installs python3-numpy when missing; never run in CI.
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
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" --write-ascii="$work/dem.txt"

ours=() peer=()
for _ in 1 2 3 4 5; do
    ours+=("$(taskset -c "$core" "$bench" --benchmark_format=json --benchmark_min_time=0.01 |
        "$python" -c 'import json,sys; print(json.load(sys.stdin)["benchmarks"][0]["real_time"])')")
    peer+=("$(OMP_NUM_THREADS=1 taskset -c "$core" "$python" - "$work/dem.txt" <<'PEER'
import sys, time
import numpy
start = time.perf_counter()
numpy.loadtxt(sys.argv[1], skiprows=6, dtype=numpy.float32)
print((time.perf_counter() - start) * 1000.0)
PEER
)")
done

"$python" - "${ours[*]}" "${peer[*]}" <<'REPORT'
import sys
ours = [float(v) for v in sys.argv[1].split()]
peer = [float(v) for v in sys.argv[2].split()]
print(f"ASCII import to a finished grid: {min(ours):7.0f} ms fastest, {max(ours):7.0f} ms slowest")
print(f"numpy.loadtxt float32:           {min(peer):7.0f} ms fastest, {max(peer):7.0f} ms slowest")
print(f"import / loadtxt (fastest runs): {min(ours) / min(peer):.2f} (goal: at most 1)")
REPORT
