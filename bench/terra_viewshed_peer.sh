#!/usr/bin/env bash
# The viewshed's cost as the grid's side doubles, and beside a per-target line-of-sight
# reference in NumPy on the same terrain, all on one core:
#   - ovViewShed simple and complex at 1000, 2000 and 4000 nodes a side: the time ratio of
#     each doubling (goal: at most 5);
#   - at 1000 and 2000 a side, NumPy walks its own line from the view point to every target
#     cell (one bilinear sample per crossed column or row, the same eye, radius and earth
#     curvature), O(n) per target: the ratio of ovViewShed's simple time to NumPy's (goal: at
#     most 0.1) and the share of the cells both reach with the same verdict.
# Installs python3-numpy when missing; never run in CI.
#
#   bench/terra_viewshed_peer.sh [release build with -DOV_BUILD_BENCH=ON, default build-bench]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
bench="$build/bench/terra_viewshed_bench"
[ -x "$bench" ] || { echo "no $bench: configure $build with -DOV_BUILD_BENCH=ON" >&2; exit 1; }

python=/usr/bin/python3
if ! "$python" -c "import numpy" 2>/dev/null; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq python3-numpy >/dev/null
fi

core=${TERRA_BENCH_CORE:-1}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" --write-arrays="$work"
# The machine may be shared: each benchmark runs three times and the fastest run counts.
taskset -c "$core" "$bench" --benchmark_format=json --benchmark_repetitions=3 > "$work/ours.json"

OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 taskset -c "$core" "$python" - "$work" <<'PEER' > "$work/peer.txt"
import sys, time
import numpy as np

folder = sys.argv[1]
cell, eye, radius_earth = 10.0, 2.0, 6367444.6570500005

def viewshed(dem, side):
    # The view point and its node as ovViewShed places them.
    x = y = (side // 2) * cell
    ymax = (side - 1) * cell
    cc, rc = int(np.floor(x / cell + 0.5)), int(np.floor((ymax - y) / cell + 0.5))
    e = dem[rc, cc] + eye
    verdict = np.zeros((side, side), dtype=np.uint8)
    for m in range(1, side):
        # The targets whose larger offset is m: one ring of the square around the view point.
        ring = [(dc, dr) for dr in (-m, m) for dc in range(-m, m + 1)] + \
               [(dc, dr) for dc in (-m, m) for dr in range(-m + 1, m)]
        ring = np.array([(dc, dr) for dc, dr in ring
                         if 0 <= cc + dc < side and 0 <= rc + dr < side], dtype=np.int64)
        if len(ring) == 0:
            break
        dc, dr = ring[:, 0].astype(float), ring[:, 1].astype(float)
        full = cell * np.hypot(dc, dr)
        tz = dem[rc + ring[:, 1], cc + ring[:, 0]] - (np.sqrt(full**2 + radius_earth**2) - radius_earth)
        target = (tz - e) / full
        if m > 1:
            f = np.arange(1, m) / m
            sc = cc + dc[:, None] * f
            sr = rc + dr[:, None] * f
            c0 = np.floor(sc).astype(np.int64)
            r0 = np.floor(sr).astype(np.int64)
            c1 = np.minimum(c0 + 1, side - 1)
            r1 = np.minimum(r0 + 1, side - 1)
            tx, ty = sc - c0, sr - r0
            z = (dem[r0, c0] * (1 - tx) + dem[r0, c1] * tx) * (1 - ty) + \
                (dem[r1, c0] * (1 - tx) + dem[r1, c1] * tx) * ty
            d = full[:, None] * f
            z -= np.sqrt(d * d + radius_earth**2) - radius_earth
            seen = target >= ((z - e) / d).max(axis=1)
        else:
            seen = np.ones(len(ring), dtype=bool)
        verdict[rc + ring[:, 1], cc + ring[:, 0]] = np.where(seen, 2, 1)
    return verdict, rc, cc

for side in (1000, 2000):
    dem = np.fromfile(f"{folder}/dem{side}.f32", dtype="<f4").reshape(side, side).astype(float)
    ours = np.fromfile(f"{folder}/classes{side}.u8", dtype=np.uint8).reshape(side, side)
    start = time.perf_counter()
    verdict, rc, cc = viewshed(dem, side)
    seconds = time.perf_counter() - start
    both = (ours >= 1) & (ours <= 2) & (verdict > 0)
    same = (ours == verdict) & both
    print(side, seconds * 1000.0, same.sum() / both.sum(), both.sum())
PEER

"$python" - "$work/ours.json" "$work/peer.txt" <<'REPORT'
import json, sys
runs = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("run_type", "iteration") != "iteration":
        continue
    if b["name"] not in runs or b["real_time"] < runs[b["name"]]["real_time"]:
        runs[b["name"]] = b
scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1000.0}
ms = lambda name: runs[name]["real_time"] * scale[runs[name]["time_unit"]]
for method in ("Simple", "Complex"):
    t = [ms(f"BM_Viewshed{method}/{side}") for side in (1000, 2000, 4000)]
    print(f"{method:8s} 1000: {t[0]:7.0f} ms  2000: {t[1]:7.0f} ms  4000: {t[2]:7.0f} ms  "
          f"doubling x{t[1] / t[0]:.2f}, x{t[2] / t[1]:.2f} (goal at most 5)")
for line in open(sys.argv[2]):
    side, peer, share, cells = line.split()
    ours = ms(f"BM_ViewshedSimple/{side}")
    print(f"{side} a side: ovViewShed simple {ours:7.0f} ms, NumPy per target {float(peer):9.0f} ms, "
          f"ratio {ours / float(peer):.3f} (goal at most 0.1); same verdict in "
          f"{100 * float(share):.2f} % of {int(cells)} cells")
REPORT
