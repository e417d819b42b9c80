#!/usr/bin/env bash
# ovGRCContour beside a peer on the same grid: contourpy's serial generator filling the band
# 0.5 .. 1.5 of each class's indicator (1 inside the class, 0 outside) over the class's
# bounding box widened by one cell, the polygons with their holes (FillType.OuterOffset),
# the arrays made outside the timing. Both on one core, five rounds taken in turns. Prints
# each round's ratio, the median and the spread, and the polygon counts: our regions are
# 4-connected areas with vertices at cell corners, contourpy's outlines run through cell
# centres and join areas that touch at a corner, so the counts need not agree.
# Installs python3-contourpy and python3-scipy when missing; never run in CI.
#
#   bench/grc_contour_peer.sh [release build folder with -DOV_BUILD_BENCH=ON, default build-bench]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
bench="$build/bench/grc_contour_bench"
[ -x "$bench" ] || { echo "no $bench: configure $build with -DOV_BUILD_BENCH=ON" >&2; exit 1; }

python=/usr/bin/python3
if ! "$python" -c "import contourpy, numpy, scipy.ndimage" 2>/dev/null; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq python3-contourpy python3-scipy
fi

core=${GRC_CONTOUR_BENCH_CORE:-1}
runs=${GRC_CONTOUR_BENCH_RUNS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
regions=$("$bench" --write-files="$work")

cat >"$work/peer.py" <<'PY'
import sys, time
import numpy as np
import contourpy
from contourpy import FillType
from scipy import ndimage

side = 4000
z = np.fromfile(sys.argv[1] + "/classes.grc", dtype="<u2", count=side * side,
                offset=1024).reshape(side, side)
boxes = ndimage.find_objects(z.astype(np.int32))
indicators = []
for v, box in enumerate(boxes, start=1):
    if box is None:
        continue
    rows, cols = box
    r0, r1 = max(rows.start - 1, 0), min(rows.stop + 1, side)
    c0, c1 = max(cols.start - 1, 0), min(cols.stop + 1, side)
    indicators.append((z[r0:r1, c0:c1] == v).astype(np.float64))
start = time.perf_counter()
polygons = 0
for ind in indicators:
    gen = contourpy.contour_generator(z=ind, name="serial", fill_type=FillType.OuterOffset)
    points, offsets = gen.filled(0.5, 1.5)
    polygons += len(points)
seconds = time.perf_counter() - start
print(seconds * 1000.0, polygons, contourpy.__version__)
PY

ours=() peer=()
for i in $(seq "$runs"); do
    json=$(taskset -c "$core" "$bench" --benchmark_format=json 2>/dev/null)
    ms=$("$python" -c 'import json,sys; print(json.load(sys.stdin)["benchmarks"][0]["real_time"])' <<<"$json")
    ours+=("$ms")
    read -r pms polygons version < <(taskset -c "$core" "$python" "$work/peer.py" "$work")
    peer+=("$pms")
done

"$python" - "$version" "$regions" "$polygons" "${ours[*]}" "${peer[*]}" <<'PY'
import statistics, sys
version, regions, polygons = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
ours, peer = ([float(v) for v in a.split()] for a in sys.argv[4:6])
ratios = [o / p for o, p in zip(ours, peer)]
def show(name, v, unit=" ms"):
    print(f"{name:34s} median {statistics.median(v):8.2f}{unit}   spread {min(v):8.2f} .. {max(v):8.2f}{unit}")
show("ovGRCContour", ours)
show(f"contourpy {version} serial filled", peer)
show("ratio per round", ratios, "")
print(f"ratio ovGRCContour / contourpy: {statistics.median(ratios):.2f} (goal: at most 1)")
print(f"polygons: ovGRCContour {regions} regions; contourpy {polygons} outer polygons")
PY
