#!/usr/bin/env bash
# Natural-neighbour gridding of 10^5 uniform points (bench/blend_bench.cpp: the whole ovblend
# call, method 1, cell 10, about 1007 x 1007 nodes, and its stage 9 alone) against CGAL's
# Delaunay_triangulation_2 with natural_neighbor_coordinates_2 and linear_interpolation at the
# same nodes, in row order with the previous face as the locate hint. Five runs each, side by
# side on one core; prints median and spread. Installs libcgal-dev with apt-get (root). Not
# part of CI. Goal: the whole ovblend call takes at most CGAL's time.
#   bench/blend_nn_peer.sh [release build folder, default build-blend-rel]
# BLEND_CPU chooses the core both run on (default 0; the first core often takes the interrupts).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
build="${1:-$root/build-blend-rel}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cpu="${BLEND_CPU:-0}"

if ! dpkg -s libcgal-dev >/dev/null 2>&1; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq libcgal-dev >/dev/null
fi

if [ ! -x "$build/bench/blend_bench" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOV_BUILD_BENCH=ON \
        -DOV_BUILD_TESTS=OFF >/dev/null
    ninja -C "$build" blend_bench ovgate >/dev/null
fi
g++ -O3 -DNDEBUG -std=c++17 "$here/peers/cgal_natural_neighbour.cpp" -o "$work/cgal_nn" \
    -lgmp -lmpfr

points="$work/points.bin"
whole=() stage9=() cgal=() cgal_nodes=()
for run in 1 2 3 4 5; do
    line=$(BLEND_PEER_POINTS="$points" taskset -c "$cpu" "$build/bench/blend_bench" \
        --benchmark_filter=BM_NaturalNeighbourGrid --benchmark_format=csv 2>/dev/null \
        | grep '^"BM_NaturalNeighbourGrid')
    whole+=("$(echo "$line" | awk -F, '{ print $3 }')")
    stage9+=("$(echo "$line" | awk -F, '{ print $NF }')")
    out=$(taskset -c "$cpu" "$work/cgal_nn" "$points" "$points.nodes")
    cgal+=("$(echo "$out" | awk '{ print $(NF-3) }')")
    cgal_nodes+=("$(echo "$out" | awk '{ print $(NF-1) }')")
done
stats() { # median and spread (max - min) of the arguments
    printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { printf "%.1f %.1f", v[int((NR + 1) / 2)], v[NR] - v[1] }'
}
read -r wm ws <<<"$(stats "${whole[@]}")"
read -r sm ss <<<"$(stats "${stage9[@]}")"
read -r cm cs <<<"$(stats "${cgal[@]}")"
read -r nm ns <<<"$(stats "${cgal_nodes[@]}")"
printf '%-56s %10s %10s\n' "10^5 points, cell 10, one core" "median ms" "spread ms"
printf '%-56s %10s %10s\n' "ovblend, the whole call (.BAG to grid)" "$wm" "$ws"
printf '%-56s %10s %10s\n' "ovblend, stage 9 alone" "$sm" "$ss"
printf '%-56s %10s %10s\n' "CGAL triangulation + coordinates + interpolation" "$cm" "$cs"
printf '%-56s %10s %10s\n' "CGAL coordinates + interpolation alone" "$nm" "$ns"
awk -v a="$wm" -v b="$cm" 'BEGIN { printf "ratio ovblend / CGAL: %.2f\n", a / b }'
