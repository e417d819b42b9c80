#!/usr/bin/env bash
# Runs the triangulation benchmark and its peers on the same points and prints the ratios:
# CGAL's Delaunay_triangulation_2 and Qhull against the Delaunay build, SciPy's
# LinearNDInterpolator against linear gridding onto 2000 x 2000 nodes. Installs the peers
# with apt-get (root). Not part of CI.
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
scipy=$("$py" "$here/peers/scipy_linear.py" "$work/points_100000.bin" "$cell")
echo "$scipy" >&2
total=$(echo "$scipy" | sed -E 's/.*total ([0-9.]+) ms.*/\1/')
row "linear gridding 2000x2000, 100000, 1 thread / SciPy" "$(ours BM_LinearGridding/100000/1)" "$total"
row "linear gridding 2000x2000, 100000, 8 threads / SciPy" "$(ours BM_LinearGridding/100000/8)" "$total"
row "triangulate + grid 2000x2000 / SciPy" "$(ours BM_TriangulateAndGridLinear/100000)" "$total"
