#!/usr/bin/env bash
# Grid reprojection beside PROJ, on one core: ovCheckReprojectParameters + ovReprojectGrid of
# a 4000 x 4000 16-bit grid from UTM zone 31 on WGS 84 to longitude/latitude, against
# proj_trans_generic transforming the 16 million node positions of the same grid (a small C
# program on libproj-dev). Prints both times, their ratio (goal: at most 1.5) and the number
# of point conversions of one run. Installs libproj-dev and a C compiler when missing; never
# run in CI.
#
#   bench/terra_reproject_peer.sh [release build with -DOV_BUILD_BENCH=ON, default build-bench]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
bench="$build/bench/terra_reproject_bench"
[ -x "$bench" ] || { echo "no $bench: configure $build with -DOV_BUILD_BENCH=ON" >&2; exit 1; }

if ! command -v cc >/dev/null || [ ! -f /usr/include/proj.h ]; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq gcc libproj-dev >/dev/null
fi

core=${TERRA_BENCH_CORE:-1}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 bench/peers/proj_node_positions.c -lproj -o "$work/proj_node_positions"
read -r peer _ < <(taskset -c "$core" "$work/proj_node_positions")

taskset -c "$core" "$bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
    --benchmark_format=csv 2>/dev/null | grep 'BM_ReprojectUtmToLongLat/real_time_median' \
    > "$work/ours.csv"
ours=$(awk -F, '{ print $3 }' "$work/ours.csv")
conversions=$(taskset -c "$core" "$bench" --benchmark_min_time=0.01 2>/dev/null |
    grep -o 'conversions=[0-9.k]*' | tail -1)
python3 - "$ours" "$peer" <<'REPORT'
import sys
ours, peer = map(float, sys.argv[1:3])
print(f"ovCheckReprojectParameters + ovReprojectGrid: {ours:8.0f} ms")
print(f"proj_trans_generic of the 16e6 node positions: {peer:8.0f} ms")
print(f"ratio {ours / peer:.2f} (goal: at most 1.5)")
REPORT
echo "point conversions (ovReProjectPoints calls) of one run: ${conversions#conversions=}"
