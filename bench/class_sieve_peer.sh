#!/usr/bin/env bash
# ovClassSieve beside a peer on the same grid: SciPy's ndimage.label (8-connected, class by
# class in ascending order of cell count, as the filter takes them) with the same size limit,
# each small component taking the majority class of its ring of neighbours (class 0 never
# wins), the grid updated as it goes. Both on one core, five rounds taken in turns. Prints
# each round's ratio, the median and the spread, and the cells in which the two filtered grids
# differ: the filter counts a spot's cells over its outline's corners and leaves spots on the
# last row and column alone, so some cells are expected to differ.
# Installs python3-scipy when missing; never run in CI.
#
#   bench/class_sieve_peer.sh [release build folder with -DOV_BUILD_BENCH=ON, default build-bench]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
bench="$build/bench/class_sieve_bench"
[ -x "$bench" ] || { echo "no $bench: configure $build with -DOV_BUILD_BENCH=ON" >&2; exit 1; }

python=/usr/bin/python3
if ! "$python" -c "import scipy.ndimage, numpy" 2>/dev/null; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq python3-scipy
fi

core=${CLASS_SIEVE_BENCH_CORE:-1}
runs=${CLASS_SIEVE_BENCH_RUNS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" --write-files="$work"

cat >"$work/peer.py" <<'PY'
import sys, time
import numpy as np
from scipy import ndimage

side, limit = 2000, 4
z = np.fromfile(sys.argv[1] + "/classes.grc", dtype=np.uint8, count=side * side,
                offset=1024).reshape(side, side).copy()
ring8 = np.ones((3, 3), dtype=bool)
start = time.perf_counter()
counts = np.bincount(z.ravel(), minlength=256)
for v in np.argsort(counts, kind="stable"):
    if counts[v] == 0 or v == 0:
        continue
    labels, n = ndimage.label(z == v, structure=ring8)
    sizes = np.bincount(labels.ravel())
    small = np.nonzero(sizes[1:] <= limit)[0] + 1
    if small.size == 0:
        continue
    boxes = ndimage.find_objects(labels)
    for i in small:
        rows, cols = boxes[i - 1]
        r0, r1 = max(rows.start - 1, 0), min(rows.stop + 1, side)
        c0, c1 = max(cols.start - 1, 0), min(cols.stop + 1, side)
        spot = labels[r0:r1, c0:c1] == i
        ring = ndimage.binary_dilation(spot, structure=ring8) & ~spot
        around = z[r0:r1, c0:c1][ring]
        around = around[around != 0]
        if around.size:
            z[r0:r1, c0:c1][spot] = np.bincount(around).argmax()
seconds = time.perf_counter() - start
ours = np.fromfile(sys.argv[1] + "/sieved.grc", dtype=np.uint8, count=side * side,
                   offset=1024).reshape(side, side)
source = np.fromfile(sys.argv[1] + "/classes.grc", dtype=np.uint8, count=side * side,
                     offset=1024).reshape(side, side)
import scipy
print(seconds * 1000.0, int((ours != z).sum()), int((ours != source).sum()),
      int((z != source).sum()), scipy.__version__)
PY

ours=() peer=()
for i in $(seq "$runs"); do
    json=$(taskset -c "$core" "$bench" --benchmark_format=json 2>/dev/null)
    ms=$("$python" -c 'import json,sys; print(json.load(sys.stdin)["benchmarks"][0]["real_time"])' <<<"$json")
    ours+=("$ms")
    read -r pms differ ours_changed peer_changed version < <(taskset -c "$core" "$python" "$work/peer.py" "$work")
    peer+=("$pms")
done

"$python" - "$version" "$differ" "$ours_changed" "$peer_changed" "${ours[*]}" "${peer[*]}" <<'PY'
import statistics, sys
version, differ, ours_changed, peer_changed = sys.argv[1], *map(int, sys.argv[2:5])
ours, peer = ([float(v) for v in a.split()] for a in sys.argv[5:7])
ratios = [o / p for o, p in zip(ours, peer)]
def show(name, v, unit=" ms"):
    print(f"{name:34s} median {statistics.median(v):8.2f}{unit}   spread {min(v):8.2f} .. {max(v):8.2f}{unit}")
show("ovClassSieve", ours)
show(f"SciPy {version} ndimage.label", peer)
show("ratio per round", ratios, "")
print(f"ratio ovClassSieve / SciPy: {statistics.median(ratios):.2f} (goal: at most 1)")
print(f"cells changed: ovClassSieve {ours_changed}, SciPy {peer_changed}; "
      f"cells where the two results differ: {differ} of 4000000")
PY
