#!/usr/bin/env bash
# Slope and aspect of an 8000 x 8000 grid of 16-bit codes beside plain NumPy doing the same
# work from the same codes on one core: read the codes, decode them, np.gradient, arctan and
# arctan2, write both float32 arrays. Prints ovCalcSlopeAspectVarA's time (both outputs),
# NumPy's, their ratio (goal: at most 1) and the multiple of the grid library's own time to
# read every row with ovReadGRDRow. Installs python3-numpy when missing; never run in CI.
#
#   bench/terra_slope_aspect_peer.sh [release build with -DOV_BUILD_BENCH=ON, default build-bench]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
bench="$build/bench/terra_slope_aspect_bench"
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
"$bench" --write-grid="$work"
taskset -c "$core" "$bench" --benchmark_format=json --benchmark_repetitions=3 > "$work/ours.json"

OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 taskset -c "$core" "$python" - "$work" <<'PEER' > "$work/peer.txt"
import sys, time
import numpy as np

folder = sys.argv[1]
side, cell = 8000, 10.0
zmin, zmax = map(float, open(folder + "/range.txt").read().split())
best = None
for _ in range(3):
    start = time.perf_counter()
    codes = np.fromfile(folder + "/codes.u16", dtype="<u2").reshape(side, side)
    z = np.where(codes == 0, np.nan, zmin + (codes.astype(np.float64) - 1) * ((zmax - zmin) / 65534))
    dzdy, dzdx = np.gradient(z, cell)
    slope = np.degrees(np.arctan(np.hypot(dzdx, dzdy))).astype(np.float32)
    aspect = np.degrees(np.arctan2(-dzdx, dzdy)) % 360
    slope.tofile(folder + "/slope.f32")
    aspect.astype(np.float32).tofile(folder + "/aspect.f32")
    seconds = time.perf_counter() - start
    best = seconds if best is None else min(best, seconds)
print(best * 1000.0)
PEER

"$python" - "$work/ours.json" "$work/peer.txt" <<'REPORT'
import json, sys
runs = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("run_type", "iteration") != "iteration":
        continue
    name = b["name"].split("/")[0]
    if name not in runs or b["real_time"] < runs[name]["real_time"]:
        runs[name] = b
scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1000.0}
ms = lambda name: runs[name]["real_time"] * scale[runs[name]["time_unit"]]
ours, read, peer = ms("BM_SlopeAspect"), ms("BM_ReadEveryRow"), float(open(sys.argv[2]).read())
print(f"ovCalcSlopeAspectVarA, both outputs, 8000 x 8000: {ours:8.0f} ms; NumPy {peer:8.0f} ms; "
      f"ratio {ours / peer:.2f} (goal at most 1); {ours / read:.1f} x reading every row "
      f"({read:.0f} ms)")
REPORT
