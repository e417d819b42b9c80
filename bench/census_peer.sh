#!/usr/bin/env bash
# The polygon overlay beside GEOS, on one core: ovPolygonOverlay of 5,000 data tiles onto
# 2,000 update tiles (about 20 vertices each, a 2000 x 2000 lattice of cell 1) against a small
# C program on libgeos-dev (STRtree, GEOSIntersection, GEOSArea, area-weighted shares of the
# same tiles). Five rounds, ours and the peer by turns; prints the median and spread of each
# and their ratio (goal: at most 1), and the relative error of every update value against the
# peer's (median, 95th percentile). Installs libgeos-dev and a C compiler when missing; never
# run in CI.
#
#   bench/census_peer.sh [release build with -DOV_BUILD_BENCH=ON, default build-bench]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
bench="$build/bench/census_bench"
[ -x "$bench" ] || { echo "no $bench: configure $build with -DOV_BUILD_BENCH=ON" >&2; exit 1; }

if ! command -v cc >/dev/null || [ ! -f /usr/include/geos_c.h ]; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq gcc libgeos-dev >/dev/null
fi

core=${CENSUS_BENCH_CORE:-1}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 bench/peers/geos_overlay.c -lgeos_c -o "$work/geos_overlay"
taskset -c "$core" "$bench" --write-shapes="$work"

ours=()
peer=()
for round in 1 2 3 4 5; do
    ours+=("$(taskset -c "$core" "$bench" --once)")
    peer+=("$(taskset -c "$core" "$work/geos_overlay" "$work")")
done
python3 - "${ours[*]}" "${peer[*]}" <<'REPORT'
import statistics, sys
ours = [float(v) for v in sys.argv[1].split()]
peer = [float(v) for v in sys.argv[2].split()]
def line(name, times):
    print(f"{name}: median {statistics.median(times):8.0f} ms, "
          f"spread {min(times):.0f} to {max(times):.0f} ms")
line("ovPolygonOverlay                ", ours)
line("GEOS STRtree + GEOSIntersection ", peer)
print(f"ratio {statistics.median(ours) / statistics.median(peer):.2f} (goal: at most 1)")
REPORT
"$bench" --compare="$work"
