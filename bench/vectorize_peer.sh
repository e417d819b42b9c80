#!/usr/bin/env bash
# Vectorize mode 0 beside a peer on the same mask: contourpy's serial generator tracing level
# 0.5 of the benchmark's 8000 x 8000 blob mask as a 0/1 array (lines(), the array built outside
# the timing), both on one core, five runs each taken in turns. Prints the medians and spreads,
# their ratio, our chain count (outer and hole chains) and contourpy's closed lines: corner
# contacts and one-cell-wide lines are treated differently, so the counts need not agree.
# Installs python3-contourpy when missing; never run in CI.
#
#   bench/vectorize_peer.sh [release build folder with -DOV_BUILD_BENCH=ON, default build-bench]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
bench="$build/bench/vectorize_bench"
[ -x "$bench" ] || { echo "no $bench: configure $build with -DOV_BUILD_BENCH=ON" >&2; exit 1; }

python=/usr/bin/python3
if ! "$python" -c "import contourpy, numpy" 2>/dev/null; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq python3-contourpy
fi

core=${VECTORIZE_BENCH_CORE:-1}
runs=${VECTORIZE_BENCH_RUNS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" --write-mask="$work/mask.u8"

cat >"$work/peer.py" <<'PY'
import sys, time
import numpy as np
import contourpy
from contourpy import LineType

z = np.fromfile(sys.argv[1], dtype=np.uint8).reshape(8000, 8000).astype(np.float64)
start = time.perf_counter()
gen = contourpy.contour_generator(z=z, name="serial", line_type=LineType.Separate)
lines = gen.lines(0.5)
seconds = time.perf_counter() - start
closed = sum(1 for p in lines if len(p) > 2 and (p[0] == p[-1]).all())
print(seconds * 1000.0, closed, len(lines), contourpy.__version__)
PY

ours=() peer=()
for i in $(seq "$runs"); do
    json=$(taskset -c "$core" "$bench" --benchmark_format=json 2>/dev/null)
    read -r ms outer holes <<<"$("$python" -c 'import json,sys
b = json.load(sys.stdin)["benchmarks"][0]
print(b["real_time"], int(b["outer"]), int(b["holes"]))' <<<"$json")"
    ours+=("$ms")
    read -r pms closed lines version < <(taskset -c "$core" "$python" "$work/peer.py" "$work/mask.u8")
    peer+=("$pms")
done

"$python" - "$version" "$outer" "$holes" "$closed" "$lines" "${ours[*]}" "${peer[*]}" <<'PY'
import statistics, sys
version, outer, holes, closed, lines = sys.argv[1], *map(int, sys.argv[2:6])
ours, peer = ([float(v) for v in a.split()] for a in sys.argv[6:8])
def show(name, v):
    print(f"{name:34s} median {statistics.median(v):8.1f} ms   spread {min(v):8.1f} .. {max(v):8.1f} ms")
show("Vectorize mode 0", ours)
show(f"contourpy {version} serial lines", peer)
print(f"ratio Vectorize / contourpy: {statistics.median(ours) / statistics.median(peer):.2f} (goal: at most 1)")
print(f"chains: Vectorize {outer} outer + {holes} holes = {outer + holes}; "
      f"contourpy {closed} closed of {lines} lines")
PY
