#!/usr/bin/env bash
# ovisoline's contour lines beside a peer on the same grid: contourpy's serial generator on the
# decoded values of the benchmark's 4000 x 4000 grid, lines() at each of its 50 levels in the
# fastest line type, both on one core, five runs each taken in turns. Prints the medians and
# spreads, their ratio and both total line lengths. Installs python3-contourpy when missing;
# never run in CI.
#
#   bench/isoline_peer.sh [release build folder with -DOV_BUILD_BENCH=ON, default build-bench]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
bench="$build/bench/isoline_bench"
[ -x "$bench" ] || { echo "no $bench: configure $build with -DOV_BUILD_BENCH=ON" >&2; exit 1; }

python=/usr/bin/python3
if ! "$python" -c "import contourpy, numpy" 2>/dev/null; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq python3-contourpy
fi

core=${ISOLINE_BENCH_CORE:-1}
runs=${ISOLINE_BENCH_RUNS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" --write-values="$work/values.f32"

cat >"$work/peer.py" <<'PY'
import sys, time
import numpy as np
import contourpy
from contourpy import LineType

z = np.fromfile(sys.argv[1], dtype="<f4").reshape(4000, 4000)
levels = [float(v) for v in open(sys.argv[1] + ".levels")]
mode = sys.argv[2]

def run(line_type):
    start = time.perf_counter()
    gen = contourpy.contour_generator(z=z, name="serial", line_type=line_type)
    out = [gen.lines(level) for level in levels]
    return time.perf_counter() - start, out

def length(out, line_type):
    total = 0.0
    for lines in out:
        if line_type == LineType.ChunkCombinedOffset:
            for points, offsets in zip(*lines):
                if points is None:
                    continue
                d = np.hypot(*np.diff(points, axis=0).T)
                keep = np.ones(len(d), bool)
                keep[offsets[1:-1] - 1] = False  # no step from one line to the next
                total += float(d[keep].sum())
        elif line_type == LineType.Separate:
            for points in lines:
                total += float(np.hypot(*np.diff(points, axis=0).T).sum())
        else:
            raise SystemExit("no length for " + str(line_type))
    return total

if mode == "pick":
    # The fastest line type of this version: each once, after a warm-up.
    run(LineType.Separate)
    times = {lt.name: run(lt)[0] for lt in (LineType.Separate, LineType.SeparateCode,
                                            LineType.ChunkCombinedCode,
                                            LineType.ChunkCombinedOffset)}
    print(min(times, key=times.get), contourpy.__version__)
else:
    lt = LineType.__members__[mode]
    seconds, out = run(lt)
    measure = lt if lt in (LineType.ChunkCombinedOffset, LineType.Separate) else LineType.Separate
    if measure != lt:
        out = run(measure)[1]
    print(seconds * 1000.0, length(out, measure))
PY

read -r linetype version < <(taskset -c "$core" "$python" "$work/peer.py" "$work/values.f32" pick)
ours_trace=() ours_whole=() peer=()
for i in $(seq "$runs"); do
    json=$(taskset -c "$core" "$bench" --benchmark_format=json 2>/dev/null)
    read -r trace whole length <<<"$("$python" -c 'import json,sys
b = {x["name"]: x for x in json.load(sys.stdin)["benchmarks"]}
t, w = b["BM_TraceLines/iterations:1/real_time"], b["BM_PlineContour/iterations:1/real_time"]
print(t["real_time"], w["real_time"], t["length"])' <<<"$json")"
    ours_trace+=("$trace") ours_whole+=("$whole")
    read -r ms peer_length < <(taskset -c "$core" "$python" "$work/peer.py" "$work/values.f32" "$linetype")
    peer+=("$ms")
done

"$python" - "$linetype" "$version" "$length" "$peer_length" "${ours_trace[*]}" "${ours_whole[*]}" "${peer[*]}" <<'PY'
import statistics, sys
linetype, version, ours_len, peer_len = sys.argv[1], sys.argv[2], float(sys.argv[3]), float(sys.argv[4])
trace, whole, peer = ([float(v) for v in a.split()] for a in sys.argv[5:8])
def show(name, v):
    print(f"{name:34s} median {statistics.median(v):8.1f} ms   spread {min(v):8.1f} .. {max(v):8.1f} ms")
show("ovisoline trace (grid to lines)", trace)
show("ovisoline ovPlineContour (whole)", whole)
show(f"contourpy {version} serial {linetype}", peer)
print(f"ratio trace / contourpy: {statistics.median(trace) / statistics.median(peer):.2f} (goal: at most 1)")
print(f"total line length: ovisoline {ours_len:.1f}, contourpy {peer_len:.1f}, "
      f"difference {100 * (ours_len - peer_len) / peer_len:+.4f} % (goal: within 0.1 %)")
PY
