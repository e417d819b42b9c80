#!/usr/bin/env bash
# Region to grid and points from map objects beside their peers, on the same shapes, all on
# one core (TERRA_BENCH_CORE, default 1):
#   - ovRegionToGridVarA of 10,000 star-shaped regions against matplotlib's
#     Path.contains_points over each region's bounding-box nodes; the nodes inside must be the
#     same except within a hair of a region's edge. The regions are blobs (the goal's case)
#     and stars of 100 spikes, whose many short spans each cost a row write;
#   - ovPoly2PntVarA densifying 10,000 polylines against shapely's LineString.interpolate
#     placing the same points.
# First compares the outputs and fails when they differ (a node farther than 1e-6 from every
# edge, or another number of points); then alternates ours and the peers over
# TERRA_BENCH_ROUNDS rounds (default 5; the side that goes first changes every round) and
# prints every round with the load and its ratios, then each ratio's min, median and max.
# Installs python3-matplotlib and python3-shapely when missing; never run in CI.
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
rounds=${TERRA_BENCH_ROUNDS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
taskset -c "$core" "$bench" --write-shapes="$work" > "$work/points.txt"

cat > "$work/peer.py" <<'PEER'
import sys, time
import numpy as np
from matplotlib.path import Path
from shapely.geometry import LineString

work, mode = sys.argv[1], sys.argv[2]  # mode "check": the differences too; "time": times only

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
    if mode == "time":
        return [ms, 0, 0, 0]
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
peer() { # the peers' times (and with check their differences) in one line
    OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 taskset -c "$core" "$python" "$work/peer.py" \
        "$work" "$1"
}
ours() { # one run of each of our three benchmarks: their times in ms
    taskset -c "$core" "$bench" --benchmark_format=json 2>/dev/null | "$python" -c '
import json, sys
unit = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1000.0}
times = {b["name"].split("/")[0]: b["real_time"] * unit[b["time_unit"]]
         for b in json.load(sys.stdin)["benchmarks"]}
print(times["BM_RegionToGrid"], times["BM_RegionToGridSpikes"], times["BM_Poly2Pnt"])'
}

# The outputs first: the grids of the shapes against the peer's nodes, the points' count.
read -r -a check <<<"$(peer check)"
read -r _ _ _ our_points < "$work/points.txt"
"$python" - "$our_points" "${check[@]}" <<'CHECK'
import sys
our_points = float(sys.argv[1])
peer = [float(v) for v in sys.argv[2:]]
bad = False
for name, (ms, differ, far, inside) in (("blobs", peer[0:4]), ("stars of 100 spikes", peer[4:8])):
    print(f"ovRegionToGridVarA, {name}: {inside:.0f} nodes inside; {differ:.0f} differ from"
          f" matplotlib's, {far:.0f} of them farther than 1e-6 from an edge")
    bad = bad or far > 0
print(f"ovPoly2PntVarA: {our_points:.0f} points, shapely {peer[9]:.0f}")
bad = bad or our_points != peer[9]
sys.exit("the outputs differ" if bad else 0)
CHECK

# Alternated rounds: ours and the peers on the same core.
rows=()
printf "%-6s %6s %10s %10s %7s %10s %10s %7s %10s %10s %7s\n" round load "blobs ms" peer ratio \
    "stars ms" peer ratio "lines ms" peer ratio
for round in $(seq "$rounds"); do
    load=$(cut -d' ' -f1 /proc/loadavg)
    if [ $((round % 2)) -eq 1 ]; then
        read -r b s l <<<"$(ours)"
        read -r -a p <<<"$(peer time)"
    else
        read -r -a p <<<"$(peer time)"
        read -r b s l <<<"$(ours)"
    fi
    rows+=("$load $b ${p[0]} $s ${p[4]} $l ${p[8]}")
    "$python" -c 'import sys
load, b, pb, s, ps, l, pl = sys.argv[2:]
b, pb, s, ps, l, pl = map(float, (b, pb, s, ps, l, pl))
print("%-6s %6s %10.0f %10.0f %7.2f %10.0f %10.0f %7.2f %10.0f %10.0f %7.2f" %
      (sys.argv[1], load, b, pb, b / pb, s, ps, s / ps, l, pl, l / pl))' "$round" $load $b ${p[0]} \
        $s ${p[4]} $l ${p[8]}
done
"$python" - "${rows[@]}" <<'REPORT'
import statistics, sys
rows = [list(map(float, r.split())) for r in sys.argv[1:]]
loads = [r[0] for r in rows]
for name, a, b, goal in (("ovRegionToGridVarA, blobs / matplotlib", 1, 2, " (goal: at most 0.5)"),
                         ("ovRegionToGridVarA, stars / matplotlib", 3, 4, ""),
                         ("ovPoly2PntVarA / shapely", 5, 6, " (goal: at most 1)")):
    ratios = [r[a] / r[b] for r in rows]
    print(f"{name}: min {min(ratios):.2f}  median {statistics.median(ratios):.2f}"
          f"  max {max(ratios):.2f}{goal}")
print(f"load {min(loads):.1f} to {max(loads):.1f}")
REPORT
