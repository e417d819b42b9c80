#!/usr/bin/env bash
# ovfield's inverse distance beside a peer on the same million points: a k-d tree query for the
# 12 nearest points of every node (SciPy's cKDTree) with the engine's weighting in NumPy,
# both on one core, alternating over FIELD_BENCH_ROUNDS rounds (default 3), and ovfield once
# more on every core each round. Prints each round with the load, the medians and the ratio.
# Installs python3-scipy when missing; never run in CI.
#
#   bench/field_peer.sh [release build folder with -DOV_BUILD_BENCH=ON, default build-rel]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-rel}
bench="$build/bench/field_bench"
[ -x "$bench" ] || { echo "no $bench: configure $build with -DOV_BUILD_BENCH=ON" >&2; exit 1; }

python=/usr/bin/python3
if ! "$python" -c "import scipy.spatial, numpy" 2>/dev/null; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq python3-scipy
fi

core=${FIELD_BENCH_CORE:-2}
rounds=${FIELD_BENCH_ROUNDS:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" --write-points="$work/million.bin"

# One benchmark's time in ms and the grid's mean.
ours() {
    "$@" --benchmark_format=json | "$python" -c 'import json,sys
b = json.load(sys.stdin)["benchmarks"][0]
ms = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1000.0}[b["time_unit"]]
print(b["real_time"] * ms, b["mean"])'
}

cat >"$work/peer.py" <<'PEER'
import sys, time
import numpy as np
from scipy.spatial import cKDTree

# The point file: a 698-byte header, then records of f64 x, f64 y, f32 z.
path = sys.argv[1]
count = int(np.fromfile(path, dtype="<i4", count=1, offset=49)[0])
records = np.fromfile(path, dtype=np.dtype([("x", "<f8"), ("y", "<f8"), ("z", "<f4")]),
                      count=count, offset=698)

start = time.perf_counter()
xy = np.column_stack((records["x"], records["y"]))
z = records["z"].astype(np.float64)
tree = cKDTree(xy)
# The engine's lattice for these points: -18 to 3982 by 1 each way; 12 nearest within 16,
# weights ((c - d) / c)^2 with c = 16 x 1.01; a node whose nearest point lies beyond the
# display radius of 16 gets no value.
nodes = np.arange(-18.0, 3983.0)
radius, c = 16.0, 16.0 * 1.01
total, valued = 0.0, 0
for first in range(0, nodes.size, 100):
    gx, gy = np.meshgrid(nodes, nodes[first:first + 100])
    d, i = tree.query(np.column_stack((gx.ravel(), gy.ravel())), k=12,
                      distance_upper_bound=radius, workers=1)
    found = np.isfinite(d)
    w = np.where(found, ((c - np.where(found, d, 0.0)) / c) ** 2, 0.0)
    zi = np.where(found, z[np.minimum(i, count - 1)], 0.0)
    sw = w.sum(axis=1)
    ok = found[:, 0] & (sw > 1e-35)
    values = (w * zi).sum(axis=1)[ok] / sw[ok]
    total += float(values.sum())
    valued += int(ok.sum())
elapsed = time.perf_counter() - start
print(elapsed * 1000.0, total / valued)
PEER

# Each round: ovfield and the peer on the same pinned core, then ovfield on every core.
for round in $(seq "$rounds"); do
    load=$(cut -d' ' -f1 /proc/loadavg)
    read -r one one_mean <<<"$(ours taskset -c "$core" "$bench" --benchmark_filter='MillionPoints/1/')"
    read -r peer peer_mean <<<"$(OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 taskset -c "$core" \
                                 "$python" "$work/peer.py" "$work/million.bin")"
    read -r every every_mean <<<"$(ours "$bench" --benchmark_filter='MillionPoints/8/')"
    echo "$round $load $one $peer $every $one_mean $peer_mean $every_mean" >>"$work/rounds"
    "$python" -c 'import sys
r, load, one, peer, every = sys.argv[1:6]
print(f"round {r} (load {load}): one core {float(one) / 1000:.2f} s, peer {float(peer) / 1000:.2f} s,"
      f" ratio {float(one) / float(peer):.2f}; every core {float(every) / 1000:.2f} s")' \
        "$round" "$load" "$one" "$peer" "$every"
done

"$python" - "$work/rounds" <<'MEDIANS'
import statistics, sys
rows = [list(map(float, line.split())) for line in open(sys.argv[1])]
one, peer, every = (statistics.median(r[i] for r in rows) for i in (2, 3, 4))
ratio = statistics.median(r[2] / r[3] for r in rows)
print(f"ovfield, one core    {one / 1000:8.2f} s   mean of the grid {rows[0][5]:.4f}")
print(f"peer, one core       {peer / 1000:8.2f} s   mean of the nodes {rows[0][6]:.4f}")
print(f"ovfield, every core  {every / 1000:8.2f} s   mean of the grid {rows[0][7]:.4f}")
print(f"ratio ovfield / peer on one core: {ratio:.2f} (goal: at most 0.44);"
      " every core: goal at most 2.5 s on 8")
MEDIANS
