#!/usr/bin/env bash
# Runs complex aggregation on 10^6 uniform points (forward stepping, distance 5, no merging, no
# tables, PointFile to ".BAG") and SciPy's cKDTree with query_pairs(5) on the same points, five
# times each side by side on one core, and prints median and spread. Installs SciPy with
# apt-get (root). Not part of CI. Goal: ovblend takes at most the peer's time.
#   bench/blend_peer.sh [release build folder, default build-blend-rel]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
build="${1:-$root/build-blend-rel}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

if ! dpkg -s python3-scipy >/dev/null 2>&1; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq python3-scipy >/dev/null
fi

if [ ! -x "$build/bench/blend_aggregation_bench" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOV_BUILD_BENCH=ON \
        -DOV_BUILD_TESTS=OFF >/dev/null
    ninja -C "$build" blend_aggregation_bench >/dev/null
fi

points="$work/points.bin"
export OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1
ours=() peer=()
for run in 1 2 3 4 5; do
    ms=$(BLEND_PEER_POINTS="$points" taskset -c 0 "$build/bench/blend_aggregation_bench" \
        --benchmark_filter='BM_ComplexAggregation/1000000' --benchmark_format=csv 2>/dev/null \
        | awk -F, '/BM_ComplexAggregation/ { print $3 }')
    ours+=("$ms")
    peer+=("$(taskset -c 0 /usr/bin/python3 "$here/peers/scipy_pairs.py" "$points" 5 | awk '{ print $1 }')")
done
stats() { # median and spread (max - min) of the arguments
    printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { printf "%.1f %.1f", v[int((NR + 1) / 2)], v[NR] - v[1] }'
}
read -r om os <<<"$(stats "${ours[@]}")"
read -r pm ps <<<"$(stats "${peer[@]}")"
printf '%-48s %10s %10s\n' "10^6 points, distance 5, one core" "median ms" "spread ms"
printf '%-48s %10s %10s\n' "ovComplexAggregation (PointFile to .BAG)" "$om" "$os"
printf '%-48s %10s %10s\n' "SciPy cKDTree + query_pairs(5)" "$pm" "$ps"
awk -v a="$om" -v b="$pm" 'BEGIN { printf "ratio ovblend / peer: %.2f\n", a / b }'
