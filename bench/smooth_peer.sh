#!/usr/bin/env bash
# ovsmooth's kernel smoothing beside a peer on the same points: SciPy's cKDTree finds the points
# within the radius of each of the 1000 x 1000 nodes (sparse_distance_matrix between a tree of
# the nodes, row band by row band, and the tree of the points) and NumPy sums the Epanechnikov
# kernel over them, divides by the number of contributing points and the circle's area, and
# normalises to 0 ... 1. Both on one core, five runs each taken in turns; prints the medians
# and spreads, their ratio and the largest difference of the normalised nodes (the grid keeps
# 16-bit codes, a step of 1/65534; a point on the radius in one precision and not in the other
# changes a node's divisor). Installs python3-scipy when missing; never run in CI.
#
#   bench/smooth_peer.sh [release build folder with -DOV_BUILD_BENCH=ON, default build-bench]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
bench="$build/bench/smooth_bench"
[ -x "$bench" ] || { echo "no $bench: configure $build with -DOV_BUILD_BENCH=ON" >&2; exit 1; }

python=/usr/bin/python3
if ! "$python" -c "import scipy.spatial, numpy" 2>/dev/null; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq python3-scipy
fi

core=${SMOOTH_BENCH_CORE:-1}
runs=${SMOOTH_BENCH_RUNS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" --write-points="$work/points.f32"
taskset -c "$core" "$bench" --write-grid="$work/ours.f32"

cat >"$work/peer.py" <<'PY'
import sys, time
import numpy as np
from scipy.spatial import cKDTree

pts = np.fromfile(sys.argv[1], dtype="<f4").reshape(-1, 3).astype(np.float64)
side, radius = 1000, 12.6
xs = np.arange(side, dtype=np.float64)

start = time.perf_counter()
tree = cKDTree(pts[:, :2])
z = np.abs(pts[:, 2])
area = np.float64(np.float32(3.1415927)) * np.float32(radius) ** 2
out = np.full(side * side, np.nan)
band = 25
for r0 in range(0, side, band):
    gy, gx = np.meshgrid(xs[r0:r0 + band], xs, indexing="ij")
    nodes = np.column_stack([gx.ravel(), gy.ravel()])
    m = cKDTree(nodes).sparse_distance_matrix(tree, radius, output_type="ndarray")
    e = m["v"] / radius
    keep = e <= 1
    i, e, j = m["i"][keep], e[keep], m["j"][keep]
    w = (1 - e * e) * (2 / np.pi) * z[j]
    n = len(nodes)
    s = np.bincount(i, weights=w, minlength=n)
    c = np.bincount(i, minlength=n)
    v = np.where((c > 0) & (s > 1e-35), s / np.maximum(c, 1) / area, np.nan)
    out[r0 * side:(r0 + band) * side] = v
lo, hi = np.nanmin(out), np.nanmax(out)
out = (out - lo) / (hi - lo)
seconds = time.perf_counter() - start

if len(sys.argv) > 2:
    ours = np.fromfile(sys.argv[2], dtype="<f4").astype(np.float64)
    both = ~np.isnan(ours) & ~np.isnan(out)
    print(seconds * 1000.0, float(np.max(np.abs(ours[both] - out[both]))),
          int(np.sum(np.isnan(ours) != np.isnan(out))))
else:
    print(seconds * 1000.0)
PY

ours=() peer=()
for i in $(seq "$runs"); do
    json=$(taskset -c "$core" "$bench" --benchmark_format=json 2>/dev/null)
    ours+=("$("$python" -c 'import json,sys; print(json.load(sys.stdin)["benchmarks"][0]["real_time"])' <<<"$json")")
    read -r ms _ < <(taskset -c "$core" "$python" "$work/peer.py" "$work/points.f32")
    peer+=("$ms")
done
read -r _ diff nulls < <(taskset -c "$core" "$python" "$work/peer.py" "$work/points.f32" "$work/ours.f32")

"$python" - "$diff" "$nulls" "${ours[*]}" "${peer[*]}" <<'PY'
import statistics, sys
diff, nulls = float(sys.argv[1]), int(sys.argv[2])
ours, peer = ([float(v) for v in a.split()] for a in sys.argv[3:5])
def show(name, v):
    print(f"{name:34s} median {statistics.median(v):8.1f} ms   spread {min(v):8.1f} .. {max(v):8.1f} ms")
show("ovKernelSmooth (whole)", ours)
show("cKDTree + NumPy kernel sums", peer)
print(f"ratio ovsmooth / peer: {statistics.median(ours) / statistics.median(peer):.2f} (goal: at most 1)")
print(f"largest difference of the normalised nodes: {diff:.3g} (16-bit step {1 / 65534:.3g}); "
      f"nodes null in one only: {nulls}")
PY
