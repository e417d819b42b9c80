#!/usr/bin/env bash
# Natural-neighbour gridding of 10^5 uniform points (bench/blend_bench.cpp: the whole ovblend
# call, method 1, cell 10, about 1007 x 1007 nodes, and its stage 9 alone) against CGAL's
# Delaunay_triangulation_2 with natural_neighbor_coordinates_2 and linear_interpolation at the
# same nodes, in row order with the previous face as the locate hint.
#  - The two grids are compared node by node inside the points' hull (where CGAL gives a
#    value, five nodes in from its edge, where ovblend's frame points still count, and away
#    from the data points, whose own value a node on them takes): every such node of
#    ovblend's grid holds a value within one code step of the grid of CGAL's (nearly all
#    within half a step); the script fails otherwise.
#  - Each round (BLEND_ROUNDS, default 5): ovblend with OVRELLE_THREADS=1 and CGAL on one core
#    (BLEND_CPU, default 0), then ovblend with OVRELLE_THREADS=1 and unset on eight cores
#    (taskset -c 0-7) in one process. Prints each round's ratios with the load, then the min,
#    median and max of each ratio.
# Goals: the whole call at most CGAL's time on one core; stage 9 unset at most 0.2 of its
# one-thread time. Installs libcgal-dev and python3-numpy with apt-get (root). Not part of CI.
#   bench/blend_nn_peer.sh [release build folder, default build-blend-rel]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
build="${1:-$root/build-blend-rel}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cpu="${BLEND_CPU:-0}"
rounds="${BLEND_ROUNDS:-5}"

if ! dpkg -s libcgal-dev >/dev/null 2>&1 || ! /usr/bin/python3 -c "import numpy" 2>/dev/null; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq libcgal-dev python3-numpy >/dev/null
fi

if [ ! -x "$build/bench/blend_bench" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOV_BUILD_BENCH=ON \
        -DOV_BUILD_TESTS=OFF >/dev/null
    ninja -C "$build" blend_bench ovgate >/dev/null
fi
g++ -O3 -DNDEBUG -std=c++17 "$here/peers/cgal_natural_neighbour.cpp" -o "$work/cgal_nn" \
    -lgmp -lmpfr

points="$work/points.bin"
# One run: the whole call's ms and stage 9's ms of the benchmark named $1 (CSV on stdin).
times() {
    grep "^\"$1/" | awk -F, '{ print $3, $NF }'
}

# The grids first, compared node by node.
BLEND_PEER_POINTS="$points" taskset -c "$cpu" "$build/bench/blend_bench" \
    --benchmark_filter='BM_NaturalNeighbourGrid/threads:1/' >/dev/null 2>&1
taskset -c "$cpu" "$work/cgal_nn" "$points" "$points.nodes" "$points.cgal" >/dev/null
/usr/bin/python3 - "$points" <<'COMPARE' || { echo "ovblend's grid and CGAL's values differ" >&2; exit 1; }
import sys
import numpy as np
base = sys.argv[1]
x0, ytop, cell, columns, rows = open(base + ".nodes").read().split()
x0, ytop, cell, columns, rows = float(x0), float(ytop), float(cell), int(columns), int(rows)
ours = np.fromfile(base + ".grid", np.float32).reshape(rows, columns).astype(np.float64)
cgal = np.fromfile(base + ".cgal", np.float64).reshape(rows, columns)
step = float(open(base + ".step").read())
# Inside the points' hull by five nodes: nearer the hull ovblend's network has its frame
# points, CGAL's triangulation none.
inside = ~np.isnan(cgal)
for _ in range(5):
    e = inside.copy()
    e[1:, :] &= inside[:-1, :]
    e[:-1, :] &= inside[1:, :]
    e[:, 1:] &= inside[:, :-1]
    e[:, :-1] &= inside[:, 1:]
    inside = e
# A node within 1 % of a cell of a data point takes the point's own value.
p = np.fromfile(base, np.float64).reshape(-1, 3)
c = np.rint((p[:, 0] - x0) / cell).astype(int)
r = np.rint((ytop - p[:, 1]) / cell).astype(int)
on = (c >= 0) & (c < columns) & (r >= 0) & (r < rows)
near = on & (np.hypot(x0 + c * cell - p[:, 0], ytop - r * cell - p[:, 1]) <= 0.01 * cell)
inside[r[near], c[near]] = False
missing = int((inside & np.isnan(ours)).sum())
d = np.abs(ours - cgal)[inside & ~np.isnan(ours)]
worst = float(d.max()) if d.size else 0.0
print(f"{d.size} nodes inside the hull compared, {missing} without ovblend's value; largest "
      f"difference {worst:.3g}, {int((d > step / 2).sum())} beyond half a code step "
      f"(one code step {step:.3g})", file=sys.stderr)
sys.exit(0 if d.size > 0 and missing == 0 and worst <= step else 1)
COMPARE

for round in $(seq "$rounds"); do
    load=$(cut -d' ' -f1 /proc/loadavg)
    read -r whole stage9 <<<"$(taskset -c "$cpu" "$build/bench/blend_bench" \
        --benchmark_filter='BM_NaturalNeighbourGrid/threads:1/' --benchmark_format=csv \
        2>/dev/null | times BM_NaturalNeighbourGrid/threads:1)"
    out=$(taskset -c "$cpu" "$work/cgal_nn" "$points" "$points.nodes")
    cgal=$(echo "$out" | awk '{ print $(NF-3) }')
    csv=$(taskset -c 0-7 "$build/bench/blend_bench" --benchmark_filter='BM_NaturalNeighbourGrid' \
        --benchmark_format=csv 2>/dev/null)
    read -r _ one9 <<<"$(times BM_NaturalNeighbourGrid/threads:1 <<<"$csv")"
    read -r _ all9 <<<"$(times BM_NaturalNeighbourGrid/threads:0 <<<"$csv")"
    echo "$round $load $whole $stage9 $cgal $one9 $all9" >>"$work/rounds"
    awk -v r="$round" -v l="$load" -v w="$whole" -v s="$stage9" -v c="$cgal" -v a="$one9" \
        -v b="$all9" 'BEGIN { printf "round %s (load %s): one core: ovblend %.0f ms (stage 9 %.0f ms), CGAL %.0f ms, ratio %.2f; 8 cores: stage 9 =1 %.0f ms, unset %.0f ms, ratio %.2f\n", r, l, w, s, c, w / c, a, b, b / a }'
done

/usr/bin/python3 - "$work/rounds" <<'REPORT'
import statistics, sys
rows = [list(map(float, line.split())) for line in open(sys.argv[1])]
for name, ratios, goal in (
        ("ovblend / CGAL, one core", [r[2] / r[4] for r in rows], 1),
        ("stage 9 unset / OVRELLE_THREADS=1, 8 cores", [r[6] / r[5] for r in rows], 0.2)):
    print(f"{name}: min {min(ratios):.2f}, median {statistics.median(ratios):.2f}, "
          f"max {max(ratios):.2f} (goal: at most {goal})")
REPORT
