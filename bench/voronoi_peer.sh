#!/usr/bin/env bash
# Runs the Voronoi benchmark and SciPy's Voronoi (Qhull) on the same points, each on one
# core, five runs each, and compares the region areas of the inner points. Installs
# python3-scipy with apt-get (root) when it is missing. Not part of CI.
#   bench/voronoi_peer.sh [release build folder, default build-voronoi-rel]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
build="${1:-$root/build-voronoi-rel}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

if ! dpkg -s python3-scipy >/dev/null 2>&1; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq python3-scipy >/dev/null
fi
if [ ! -x "$build/bench/voronoi_bench" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOV_BUILD_BENCH=ON \
        -DOV_BUILD_TESTS=OFF >/dev/null
    ninja -C "$build" voronoi_bench >/dev/null
fi

VORONOI_PEER_POINTS="$work" taskset -c 0 "$build/bench/voronoi_bench" \
    --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 taskset -c 0 /usr/bin/python3 \
    "$here/peers/scipy_voronoi.py" "$work/points.bin" "$work/areas.bin"
