#!/usr/bin/env bash
# Runs the triangulation benchmark and its peers on the same points and prints the ratios:
# CGAL's Delaunay_triangulation_2 and Qhull against the Delaunay build, SciPy's
# LinearNDInterpolator against linear gridding and CloughTocher2DInterpolator against
# fifth-order gridding onto 2000 x 2000 nodes. The gridders and their peers run side by side,
# alternating over FACET_ROUNDS rounds (default 5); the medians are compared, with the load
# average of each round. Installs the peers with apt-get (root). Not part of CI.
#   bench/facet_peers.sh [release build folder, default build-facet-rel]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
build="${1:-$root/build-facet-rel}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

if ! dpkg -s libcgal-dev libqhull-dev python3-scipy >/dev/null 2>&1; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq libcgal-dev libqhull-dev python3-scipy \
        >/dev/null
fi

if [ ! -x "$build/bench/facet_bench" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOV_BUILD_BENCH=ON \
        -DOV_BUILD_TESTS=OFF >/dev/null
    ninja -C "$build" facet_bench >/dev/null
fi

g++ -O3 -DNDEBUG -std=c++17 "$here/peers/cgal_delaunay.cpp" -o "$work/cgal_delaunay" -lgmp -lmpfr
gcc -O3 -DNDEBUG "$here/peers/qhull_delaunay.c" -o "$work/qhull_delaunay" -lqhull_r

FACET_PEER_POINTS="$work" "$build/bench/facet_bench" --benchmark_repetitions=3 \
    --benchmark_filter='Delaunay|GetTriangles|TriangulateAndGrid' \
    --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null \
    | grep '_median' > "$work/ours.csv"
ours() { # median real time in ms of a benchmark
    awk -F, -v name="\"$1_median\"" '$1 == name { print $3 }' "$work/ours.csv"
}

# Debian's interpreter, which has the packaged SciPy.
py=/usr/bin/python3
cell=$(awk 'BEGIN { printf "%.17g", 10000.0 / 1995.0 }')
printf '%-44s %12s %12s %8s\n' "comparison" "ovfacet ms" "peer ms" "ratio"
row() { printf '%-44s %12.1f %12.1f %8.2f\n' "$1" "$2" "$3" "$(awk -v a="$2" -v b="$3" 'BEGIN { print a / b }')"; }
for n in 100000 1000000; do
    points="$work/points_$n.bin"
    cgal=$("$work/cgal_delaunay" "$points" | awk '{ print $(NF-1) }')
    qhull=$("$work/qhull_delaunay" "$points" | awk '{ print $(NF-1) }')
    row "Delaunay build, $n points / CGAL" "$(ours BM_DelaunayBuild/$n)" "$cgal"
    row "Delaunay build, $n points / Qhull" "$(ours BM_DelaunayBuild/$n)" "$qhull"
    row "ovGetTriangles (file to file), $n / CGAL" "$(ours BM_GetTriangles/$n)" "$cgal"
done

# The gridders against SciPy's: each round runs ours on 1 and 8 threads, then both peers.
rounds="${FACET_ROUNDS:-5}"
cat > "$work/scipy_tin.py" <<'PY'
"""One run of a SciPy triangulating interpolator (linear or clough) onto the nodes the
TIN gridders fill (two spare cells round the points); prints the time in ms."""
import math, sys, time
import numpy as np
from scipy.interpolate import CloughTocher2DInterpolator, LinearNDInterpolator
data = np.fromfile(sys.argv[1], dtype=np.float64).reshape(-1, 3)
cell = float(sys.argv[2])
kind = LinearNDInterpolator if sys.argv[3] == "linear" else CloughTocher2DInterpolator
xy, z = data[:, :2], data[:, 2]
x0 = (math.floor(xy[:, 0].min() / cell) - 2) * cell
x1 = (math.ceil(xy[:, 0].max() / cell) + 2) * cell
y0 = (math.floor(xy[:, 1].min() / cell) - 2) * cell
y1 = (math.ceil(xy[:, 1].max() / cell) + 2) * cell
nx = int(round((x1 - x0) / cell)) + 1
ny = int(round((y1 - y0) / cell)) + 1
gx, gy = np.meshgrid(x0 + cell * np.arange(nx), y0 + cell * np.arange(ny))
start = time.perf_counter()
values = kind(xy, z)(gx, gy)
print("%.1f" % ((time.perf_counter() - start) * 1e3))
PY
: > "$work/rounds.txt"
for ((r = 1; r <= rounds; ++r)); do
    load=$(awk '{ print $1 }' /proc/loadavg)
    "$build/bench/facet_bench" --benchmark_filter='Gridding/100000' --benchmark_min_time=2 \
        --benchmark_format=csv \
        2>/dev/null | grep '^"BM_' > "$work/round.csv"
    linear=$("$py" "$work/scipy_tin.py" "$work/points_100000.bin" "$cell" linear)
    clough=$("$py" "$work/scipy_tin.py" "$work/points_100000.bin" "$cell" clough)
    # name real cpu per benchmark, then the peers
    awk -F, -v r="$r" -v load="$load" -v lin="$linear" -v ct="$clough" '
        { gsub(/"/, "", $1); printf "%s %s %s %.1f %.1f\n", r, load, $1, $3, $4 }
        END { printf "%s %s scipy_linear %s %s\n%s %s scipy_clough %s %s\n", r, load, lin, lin, r, load, ct, ct }' \
        "$work/round.csv" >> "$work/rounds.txt"
done
echo "rounds (round, load, job, wall ms, process CPU ms):" >&2
cat "$work/rounds.txt" >&2
median() { # median of column $2 for job $1
    awk -v job="$1" -v col="$2" '$3 == job { print $col }' "$work/rounds.txt" | sort -g \
        | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
loads=$(awk '$3 == "scipy_linear" { printf "%s ", $2 }' "$work/rounds.txt")
linear=$(median scipy_linear 4)
clough=$(median scipy_clough 4)
for threads in 1 8; do
    for job in LinearGridding FifthOrderGridding; do
        name="BM_$job/100000/$threads/process_time/real_time"
        peer=$linear
        label="linear / SciPy LinearND"
        if [ "$job" = FifthOrderGridding ]; then
            peer=$clough
            label="fifth order / SciPy CloughTocher"
        fi
        row "$label, $threads thr" "$(median "$name" 4)" "$peer"
        printf '    process CPU %.1f ms, CPU / wall %.2f\n' "$(median "$name" 5)" \
            "$(awk -v c="$(median "$name" 5)" -v w="$(median "$name" 4)" 'BEGIN { print c / w }')"
    done
done
echo "load average (1 min) at each round: $loads"

scipy=$("$py" "$here/peers/scipy_linear.py" "$work/points_100000.bin" "$cell")
echo "$scipy" >&2
total=$(echo "$scipy" | sed -E 's/.*total ([0-9.]+) ms.*/\1/')
row "triangulate + grid 2000x2000 / SciPy" "$(ours BM_TriangulateAndGridLinear/100000)" "$total"
