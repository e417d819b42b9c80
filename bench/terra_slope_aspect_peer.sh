#!/usr/bin/env bash
# Slope and aspect of an 8000 x 8000 grid of 16-bit codes.
#  - Beside NumPy doing the engine's arithmetic from the same codes on one core: decode the
#    codes, the tilt of every lattice edge (atan of the difference over the step), at each node
#    the mean tilts of the up to eight triangles whose corners all hold a value, the slope
#    atan(sqrt(tx^2 + ty^2 + tx^2 ty^2)) and the aspect 90 - atan2(-ty, -tx) from their
#    tangents, both written as float32. The two outputs are compared node by node (the
#    engine's read back from its grids, within one code step); the script fails when they
#    differ.
#  - ovCalcSlopeAspectVarA with OVRELLE_THREADS unset against =1 on eight cores (taskset -c
#    0-7), in one process each round.
# Rounds alternate (SLOPE_BENCH_ROUNDS, default 5); prints each round's ratios with the load,
# then the min, median and max of each ratio. Goals: ours / NumPy at most 1 on one core,
# unset / one thread at most 0.2. Installs python3-numpy when missing; never run in CI.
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
rounds=${SLOPE_BENCH_ROUNDS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" --write-grid="$work"
"$bench" --write-outputs="$work"

cat >"$work/peer.py" <<'PEER'
import sys, time
import numpy as np

folder, mode = sys.argv[1], sys.argv[2]
side, cell = 8000, 10.0
to_degrees = 57.295780181884766
zmin, zmax = map(float, open(folder + "/range.txt").read().split())


def tilt(dz):
    # The tilt of one lattice edge, with its limit for near-vertical edges.
    with np.errstate(invalid="ignore"):
        return np.where(np.abs(dz) <= 1e9 * cell, np.arctan(dz / cell), 1e9)


def band(z, valid):
    # Slope and aspect of the rows inside a band of rows that carries one row above and one
    # below (invalid where the grid ends), with an invalid column on each side.
    h = tilt(z[:, 1:] - z[:, :-1])         # between columns C and C + 1
    v = tilt(z[:-1, :] - z[1:, :])         # between rows R and R + 1, north minus south
    vu = valid[:-2, :]
    vc = valid[1:-1, :]
    vd = valid[2:, :]
    U, D = vu[:, 1:-1], vd[:, 1:-1]
    L, R = vc[:, :-2], vc[:, 2:]
    UL, UR, DL, DR = vu[:, :-2], vu[:, 2:], vd[:, :-2], vd[:, 2:]
    hu, hc, hd = h[:-2, :], h[1:-1, :], h[2:, :]
    vU, vD = v[:-1, :], v[1:, :]
    # h: the edge west of a node is column C - 1, east C; v: columns C - 1, C, C + 1.
    hW, hE = slice(0, -1), slice(1, None)
    W, C, E = slice(0, -2), slice(1, -1), slice(2, None)
    triangles = [
        (UL & U, hu[:, hW], vU[:, C]), (U & UR, hu[:, hE], vU[:, C]),
        (UR & R, hc[:, hE], vU[:, E]), (R & DR, hc[:, hE], vD[:, E]),
        (DR & D, hd[:, hE], vD[:, C]), (D & DL, hd[:, hW], vD[:, C]),
        (DL & L, hc[:, hW], vD[:, W]), (L & UL, hc[:, hW], vU[:, W]),
    ]
    shape = U.shape
    ax, ay, n = np.zeros(shape), np.zeros(shape), np.zeros(shape)
    for counted, tx, ty in triangles:
        ax += np.where(counted, tx, 0.0)
        ay += np.where(counted, ty, 0.0)
        n += counted
    node = vc[:, C] & (n > 0)
    with np.errstate(invalid="ignore", divide="ignore"):
        ax, ay = ax / n, ay / n
    tx, ty = np.tan(ax), np.tan(ay)
    slope = np.arctan(np.sqrt(tx * tx + ty * ty + tx * tx * ty * ty)) * to_degrees
    aspect = 90 - np.arctan2(-ty, -tx) * to_degrees
    steep = ~((np.abs(ax) < np.pi / 2) & (np.abs(ay) < np.pi / 2)) & node
    if steep.any():
        sx, cx, sy, cy = np.sin(ax), np.cos(ax), np.sin(ay), np.cos(ay)
        slope = np.where(steep, np.arccos(cx * cy) * to_degrees, slope)
        aspect = np.where(steep, 90 - np.arctan2(-cx * sy, -sx * cy) * to_degrees, aspect)
    slope = np.where(node, slope, np.nan).astype(np.float32)
    aspect = aspect.astype(np.float32)
    aspect = np.where(aspect < 0, aspect + np.float32(360), aspect)
    return slope, np.where(node, aspect, np.float32(np.nan))


start = time.perf_counter()
codes = np.fromfile(folder + "/codes.u16", dtype="<u2").reshape(side, side)
step = (zmax - zmin) / 65534
slope_out = np.empty((side, side), np.float32)
aspect_out = np.empty((side, side), np.float32)
rows = 256
for r0 in range(0, side, rows):
    r1 = min(side, r0 + rows)
    a, b = max(0, r0 - 1), min(side, r1 + 1)
    block = np.zeros((r1 - r0 + 2, side + 2), np.uint16)
    block[a - r0 + 1:b - r0 + 1, 1:-1] = codes[a:b]
    valid = block != 0
    z = np.where(valid, zmin + (block.astype(np.float64) - 1) * step, 0.0)
    slope_out[r0:r1], aspect_out[r0:r1] = band(z, valid)
slope_out.tofile(folder + "/peer_slope.f32")
aspect_out.tofile(folder + "/peer_aspect.f32")
print((time.perf_counter() - start) * 1000.0)

if mode == "compare":
    lo, hi = map(float, open(folder + "/slope_range.txt").read().split())
    failed = False
    for name, code_step, turn in (("slope", (hi - lo) / 65534, None), ("aspect", 360 / 65534, 360)):
        ours = np.fromfile(folder + f"/{name}.f32", dtype=np.float32).astype(np.float64)
        peer = np.fromfile(folder + f"/peer_{name}.f32", dtype=np.float32).astype(np.float64)
        if not np.array_equal(np.isnan(ours), np.isnan(peer)):
            print(f"{name}: the nodes without a value differ", file=sys.stderr)
            failed = True
            continue
        d = np.abs(ours - peer)[~np.isnan(ours)]
        if turn:
            d = np.minimum(d, turn - d)
        worst = float(d.max()) if d.size else 0.0
        print(f"{name}: {d.size} nodes compared, largest difference {worst:.3g} "
              f"(one code step {code_step:.3g})", file=sys.stderr)
        failed = failed or worst > 1.01 * code_step
    sys.exit(1 if failed else 0)
PEER

ms() { # the real time in ms of one benchmark of a JSON report on stdin
    "$python" -c 'import json, sys
name = sys.argv[1]
for b in json.load(sys.stdin)["benchmarks"]:
    if b["name"].startswith(name):
        print(b["real_time"] * {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1000.0}[b["time_unit"]])
        break' "$1"
}

OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 taskset -c "$core" "$python" "$work/peer.py" "$work" compare \
    >/dev/null || { echo "the engine's outputs and NumPy's differ" >&2; exit 1; }

for round in $(seq "$rounds"); do
    load=$(cut -d' ' -f1 /proc/loadavg)
    one=$(taskset -c "$core" "$bench" --benchmark_filter='BM_SlopeAspect/threads:1' \
        --benchmark_format=json 2>/dev/null | ms BM_SlopeAspect/threads:1)
    peer=$(OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 taskset -c "$core" "$python" "$work/peer.py" \
        "$work" time)
    both=$(taskset -c 0-7 "$bench" --benchmark_filter='BM_SlopeAspect' --benchmark_format=json \
        2>/dev/null)
    eight_one=$(ms BM_SlopeAspect/threads:1 <<<"$both")
    eight_all=$(ms BM_SlopeAspect/threads:0 <<<"$both")
    echo "$round $load $one $peer $eight_one $eight_all" >>"$work/rounds"
    "$python" -c 'import sys
r, load, one, peer, e1, ea = sys.argv[1:7]
one, peer, e1, ea = map(float, (one, peer, e1, ea))
print(f"round {r} (load {load}): one core {one:.0f} ms, NumPy {peer:.0f} ms, ratio {one / peer:.2f};"
      f" 8 cores: =1 {e1:.0f} ms, unset {ea:.0f} ms, ratio {ea / e1:.2f}")' \
        "$round" "$load" "$one" "$peer" "$eight_one" "$eight_all"
done

"$python" - "$work/rounds" <<'REPORT'
import statistics, sys
rows = [list(map(float, line.split())) for line in open(sys.argv[1])]
for name, ratios, goal in (
        ("ovCalcSlopeAspectVarA / NumPy, one core", [r[2] / r[3] for r in rows], 1),
        ("unset / OVRELLE_THREADS=1, 8 cores", [r[5] / r[4] for r in rows], 0.2)):
    print(f"{name}: min {min(ratios):.2f}, median {statistics.median(ratios):.2f}, "
          f"max {max(ratios):.2f} (goal: at most {goal})")
REPORT
