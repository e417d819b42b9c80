#!/usr/bin/env bash
# The SDTS conversion of a 1201 x 1201 BI16 transfer beside a NumPy floor on the same CEL0
# file: the records' elevation bytes through a strided view as '>i2', missing values made
# null, float32 written with tofile. Both run five times on one core, in turns; prints each
# side's fastest and slowest run and the ratio of the fastest (goal: at most 3). Installs
# python3-numpy when missing; never run in CI.
#
#   bench/sdts_peer.sh [release build folder with -DOV_BUILD_BENCH=ON, default build-bench]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
bench="$build/bench/sdts_bench"
[ -x "$bench" ] || { echo "no $bench: configure $build with -DOV_BUILD_BENCH=ON" >&2; exit 1; }

python=/usr/bin/python3
if ! "$python" -c "import numpy" 2>/dev/null; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq python3-numpy
fi

core=${SDTS_BENCH_CORE:-1}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" --write-sdts="$work/transfer"

ours=() peer=()
for _ in 1 2 3 4 5; do
    ours+=("$(taskset -c "$core" "$bench" --benchmark_format=json --benchmark_min_time=0.01 |
        "$python" -c 'import json,sys; print(json.load(sys.stdin)["benchmarks"][0]["real_time"])')")
    peer+=("$(OMP_NUM_THREADS=1 taskset -c "$core" "$python" - "$work/transfer/1234CEL0.DDF" "$work/peer.bin" <<'PEER'
import sys, time
import numpy as np
cells = 1201
start = time.perf_counter()
data = np.fromfile(sys.argv[1], dtype=np.uint8)
ddr = int(data[:5].tobytes())
# Every data record has the same layout: its length, and where CVLS's values begin in it.
head = data[ddr:ddr + 24].tobytes()
length, base = int(head[:5]), int(head[12:17])
sizes = [int(chr(c)) for c in head[20:24:1]]
entry = sizes[3] + sizes[0] + sizes[1]
directory = data[ddr + 24:ddr + base - 1].tobytes()
for i in range(0, len(directory), entry):
    if directory[i:i + 4] == b"CVLS":
        offset = base + int(directory[i + 4 + sizes[0]:i + entry])
values = np.ndarray((cells, cells), dtype=">i2", buffer=data, offset=ddr + offset,
                    strides=(length, 2)).astype(np.float32)
values[values == -32767] = -2e37
values.tofile(sys.argv[2])
print((time.perf_counter() - start) * 1000.0)
PEER
)")
done

"$python" - "${ours[*]}" "${peer[*]}" <<'REPORT'
import sys
ours = [float(v) for v in sys.argv[1].split()]
peer = [float(v) for v in sys.argv[2].split()]
print(f"SDTS conversion to a finished grid: {min(ours):7.0f} ms fastest, {max(ours):7.0f} ms slowest")
print(f"NumPy floor:                        {min(peer):7.0f} ms fastest, {max(peer):7.0f} ms slowest")
print(f"conversion / floor (fastest runs):  {min(ours) / min(peer):.2f} (goal: at most 3)")
REPORT
