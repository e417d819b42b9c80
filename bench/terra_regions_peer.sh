#!/usr/bin/env bash
# Region to grid and points from map objects beside their peers, on the same shapes, all on
# one core:
#   - ovRegionToGridVarA of 10,000 star-shaped regions against matplotlib's
#     Path.contains_points over each region's bounding-box nodes; the nodes inside must be the
#     same except within a hair of a region's edge. The regions are blobs (the goal's case)
#     and stars of 100 spikes, whose many short spans each cost a row write;
#   - ovPoly2PntVarA densifying 10,000 polylines against shapely's LineString.interpolate
#     placing the same points.
# Prints the times and their ratios. Installs python3-matplotlib and python3-shapely when
# missing; never run in CI.
#
#   bench/terra_regions_peer.sh [release build with -DOV_BUILD_BENCH=ON, default build-bench]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
bench="$build/bench/terra_regions_bench"
[ -x "$bench" ] || { echo "no $bench: configure $build with -DOV_BUILD_BENCH=ON" >&2; exit 1; }

python=/usr/bin/python3
if ! "$python" -c "import matplotlib.path, shapely.geometry, numpy" 2>/dev/null; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq python3-matplotlib \
        python3-shapely >/dev/null
fi

core=${TERRA_BENCH_CORE:-1}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
taskset -c "$core" "$bench" --write-shapes="$work" > "$work/points.txt"

taskset -c "$core" "$bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
    --benchmark_format=csv 2>/dev/null | grep '_median' > "$work/ours.csv"
ours() { # median real time in ms of a benchmark
    awk -F, -v name="\"$1/real_time_median\"" '$1 == name { print $3 }' "$work/ours.csv"
}

OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 taskset -c "$core" "$python" - "$work" \
    > "$work/peer.txt" <<'PEER'
import sys, time
import numpy as np
from matplotlib.path import Path
from shapely.geometry import LineString

work = sys.argv[1]

def shapes(name):
    count, vertices = np.fromfile(f"{work}/{name}", dtype="<i4", count=2)
    xy = np.fromfile(f"{work}/{name}", dtype="<f8", offset=8)
    return xy.reshape(count, vertices, 2)

# Our grid: f64 xmin, ymax, cell, i32 columns, rows, then the region of each node (u16).
def grid(name):
    xmin, ymax, cell = np.fromfile(f"{work}/{name}", dtype="<f8", count=3)
    cols, rows = np.fromfile(f"{work}/{name}", dtype="<i4", count=2, offset=24)
    nodes = np.fromfile(f"{work}/{name}", dtype="<u2", offset=32).reshape(rows, cols)
    return xmin, ymax, cell, nodes

# Every node of each region's bounding box tested, the later region winning as in the grid
# (nodes lie on whole numbers, cell 1). Then the nodes that differ from ours, and of those
# the ones farther than 1e-6 from their region's edges.
def regions_peer(shapes_name, grid_name):
    regions = shapes(shapes_name)
    xmin, ymax, cell, ours = grid(grid_name)
    theirs = np.zeros_like(ours)
    start = time.perf_counter()
    for k, ring in enumerate(regions):
        path = Path(np.vstack((ring, ring[:1])), closed=True)
        x0, y0 = np.ceil(ring.min(axis=0))
        x1, y1 = np.floor(ring.max(axis=0))
        gx, gy = np.meshgrid(np.arange(x0, x1 + 1), np.arange(y0, y1 + 1))
        nodes = np.column_stack((gx.ravel(), gy.ravel()))
        inside = path.contains_points(nodes)
        c = np.rint((nodes[inside, 0] - xmin) / cell).astype(int)
        r = np.rint((ymax - nodes[inside, 1]) / cell).astype(int)
        theirs[r, c] = k + 1
    ms = (time.perf_counter() - start) * 1000
    differ = np.argwhere(ours != theirs)
    far = 0
    for r, c in differ:
        ring = regions[max(ours[r, c], theirs[r, c]) - 1]
        a, b = ring, np.roll(ring, -1, axis=0)
        p = np.array([xmin + c * cell, ymax - r * cell])
        ab = b - a
        t = np.clip(((p - a) * ab).sum(axis=1) / (ab * ab).sum(axis=1), 0, 1)
        far += np.hypot(*(a + t[:, None] * ab - p).T).min() > 1e-6
    return [ms, len(differ), far, int((ours > 0).sum())]

results = regions_peer("blobs.bin", "blobs_grid.bin") + regions_peer("stars.bin", "stars_grid.bin")

# Lines: each vertex, and on each segment points at the spacing back from its end, none
# within 1 % of the spacing of its start.
spacing = float(open(f"{work}/points.txt").read().split()[1])
lines = shapes("lines.bin")
start = time.perf_counter()
count = 0
for xy in lines:
    line = LineString(xy)
    lengths = np.hypot(*np.diff(xy, axis=0).T)
    ends = np.cumsum(lengths)
    points = list(line.coords)
    for end, length in zip(ends, lengths):
        rest = length - spacing
        at = end - spacing
        while rest > spacing * 0.01:
            points.append(line.interpolate(at).coords[0])
            rest -= spacing
            at -= spacing
    count += len(points)
lines_ms = (time.perf_counter() - start) * 1000
print(*results, lines_ms, count)
PEER

read -r -a peer < "$work/peer.txt"
read -r _ _ _ our_points < "$work/points.txt"
"$python" - "$(ours BM_RegionToGrid)" "$(ours BM_RegionToGridSpikes)" "$(ours BM_Poly2Pnt)" \
    "$our_points" "${peer[@]}" <<'REPORT'
import sys
blobs, stars, points, our_points = map(float, sys.argv[1:5])
peer = [float(v) for v in sys.argv[5:]]
for name, ours, (ms, differ, far, inside), goal in (
        ("blobs", blobs, peer[0:4], " (goal: at most 0.5)"),
        ("stars of 100 spikes", stars, peer[4:8], "")):
    print(f"ovRegionToGridVarA, {name}: {ours:6.0f} ms; matplotlib contains_points {ms:6.0f} ms;"
          f" ratio {ours / ms:.2f}{goal}")
    print(f"    {inside:.0f} nodes inside; {differ:.0f} differ, {far:.0f} of them farther than"
          " 1e-6 from an edge (goal: 0)")
print(f"ovPoly2PntVarA: {points:6.0f} ms; shapely interpolate {peer[8]:6.0f} ms;"
      f" ratio {points / peer[8]:.2f} (goal: at most 1)")
print(f"    {our_points:.0f} points, the peer {peer[9]:.0f} (goal: the same)")
REPORT
