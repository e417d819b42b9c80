#!/usr/bin/env bash
# The grid buffer's computation beside a peer on the same 50,000 points: SciPy's cKDTree
# query for the nearest point within 500 m at every node of the grid ovfield writes, both on
# one core, alternating over GRID_BUFFER_ROUNDS rounds (default 3). Then the nodes compared:
# values within one 16-bit step of the grid's z range, null exactly where the peer finds no
# point. Installs python3-scipy when missing; never run in CI.
#
#   bench/grid_buffer_peer.sh [release build folder with -DOV_BUILD_BENCH=ON, default build-rel]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-rel}
bench="$build/bench/grid_buffer_bench"
[ -x "$bench" ] || { echo "no $bench: configure $build with -DOV_BUILD_BENCH=ON" >&2; exit 1; }

python=/usr/bin/python3
if ! "$python" -c "import scipy.spatial, numpy" 2>/dev/null; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq python3-scipy
fi

core=${GRID_BUFFER_CORE:-2}
rounds=${GRID_BUFFER_ROUNDS:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" --write-points="$work/points.bin"

cat >"$work/peer.py" <<'PEER'
import sys, time
import numpy as np
from scipy.spatial import cKDTree

# The point file: a 698-byte header, then records of f64 x, f64 y, f32 z. The lattice of the
# grid ovfield wrote: west, north, cell, columns, rows, z range; then its nodes from the north.
points, nodes_path = sys.argv[1], sys.argv[2]
count = int(np.fromfile(points, dtype="<i4", count=1, offset=49)[0])
records = np.fromfile(points, dtype=np.dtype([("x", "<f8"), ("y", "<f8"), ("z", "<f4")]),
                      count=count, offset=698)
west, north, cell, cols, rows, zmin, zmax = np.fromfile(nodes_path, dtype="<f8", count=7)
cols, rows = int(cols), int(rows)

start = time.perf_counter()
tree = cKDTree(np.column_stack((records["x"], records["y"])))
xs = west + cell * np.arange(cols)
distances = np.empty((rows, cols), dtype=np.float64)
for first in range(0, rows, 64):
    ys = north - cell * np.arange(first, min(first + 64, rows))
    gx, gy = np.meshgrid(xs, ys)
    d, _ = tree.query(np.column_stack((gx.ravel(), gy.ravel())), k=1,
                      distance_upper_bound=500.0, workers=1)
    distances[first:first + len(ys)] = d.reshape(len(ys), cols)
elapsed = time.perf_counter() - start

if len(sys.argv) > 3:
    ours = np.fromfile(nodes_path, dtype="<f4", offset=56).reshape(rows, cols)
    peer_null = ~np.isfinite(distances)
    our_null = ~np.isfinite(ours)
    step = (zmax - zmin) / 65534.0
    both = ~peer_null & ~our_null
    worst = float(np.max(np.abs(ours[both] - distances[both]))) if both.any() else 0.0
    print(f"nodes {rows * cols}, null here only {int((our_null & ~peer_null).sum())},"
          f" null at the peer only {int((peer_null & ~our_null).sum())},"
          f" largest difference {worst:.6f} (one step {step:.6f})")
    sys.exit(0 if worst <= step * 1.0001 and (our_null == peer_null).all() else 1)
print(elapsed * 1000.0)
PEER

ours() {
    "$@" --benchmark_format=json | "$python" -c 'import json,sys
b = json.load(sys.stdin)["benchmarks"][0]
print(b["real_time"] * {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1000.0}[b["time_unit"]])'
}

# The nodes once, compared.
taskset -c "$core" "$bench" --nodes="$work/points.bin,$work/buffer.tab,$work/nodes.bin"
OMP_NUM_THREADS=1 "$python" "$work/peer.py" "$work/points.bin" "$work/nodes.bin" compare

for round in $(seq "$rounds"); do
    load=$(cut -d' ' -f1 /proc/loadavg)
    one=$(ours taskset -c "$core" "$bench" --benchmark_filter='GridBuffer/1/')
    peer=$(OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 taskset -c "$core" \
           "$python" "$work/peer.py" "$work/points.bin" "$work/nodes.bin")
    echo "$one $peer" >>"$work/rounds"
    "$python" -c 'import sys
r, load, one, peer = sys.argv[1:5]
print(f"round {r} (load {load}): ovfield {float(one) / 1000:.2f} s, peer {float(peer) / 1000:.2f} s,"
      f" ratio {float(one) / float(peer):.2f}")' "$round" "$load" "$one" "$peer"
done
"$python" - "$work/rounds" <<'MEDIANS'
import statistics, sys
rows = [list(map(float, line.split())) for line in open(sys.argv[1])]
print(f"median ratio ovfield / peer on one core: {statistics.median(r[0] / r[1] for r in rows):.2f}"
      " (goal: at most 1)")
MEDIANS
