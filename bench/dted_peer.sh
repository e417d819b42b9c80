#!/usr/bin/env bash
# The DTED import beside a NumPy floor on the same level-2 cell: np.fromfile of the records as
# big-endian words, sign and magnitude decoded, the float32 array turned north up and written
# with tofile. Both run five times on one core, in turns; prints each side's fastest and
# slowest run and the ratio of the fastest (goal: at most 2). Installs python3-numpy when
# missing; never run in CI.
#
#   bench/dted_peer.sh [release build folder with -DOV_BUILD_BENCH=ON, default build-bench]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
bench="$build/bench/dted_bench"
[ -x "$bench" ] || { echo "no $bench: configure $build with -DOV_BUILD_BENCH=ON" >&2; exit 1; }

python=/usr/bin/python3
if ! "$python" -c "import numpy" 2>/dev/null; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq python3-numpy
fi

core=${DTED_BENCH_CORE:-1}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" --write-dted="$work/n45w075.dt2"

ours=() peer=()
for _ in 1 2 3 4 5; do
    ours+=("$(taskset -c "$core" "$bench" --benchmark_format=json --benchmark_min_time=0.01 |
        "$python" -c 'import json,sys; print(json.load(sys.stdin)["benchmarks"][0]["real_time"])')")
    peer+=("$(OMP_NUM_THREADS=1 taskset -c "$core" "$python" - "$work/n45w075.dt2" "$work/peer.bin" <<'PEER'
import sys, time
import numpy as np
points = 3601
start = time.perf_counter()
words = np.fromfile(sys.argv[1], dtype=">u2", offset=648).reshape(points, points + 6)
data = words[:, 4:4 + points].astype(np.int32)
values = np.where(data & 0x8000, -(data & 0x7FFF), data & 0x7FFF).astype(np.float32)
values[values == -32767] = -2e37
np.ascontiguousarray(values.T[::-1]).tofile(sys.argv[2])
print((time.perf_counter() - start) * 1000.0)
PEER
)")
done

"$python" - "${ours[*]}" "${peer[*]}" <<'REPORT'
import sys
ours = [float(v) for v in sys.argv[1].split()]
peer = [float(v) for v in sys.argv[2].split()]
print(f"DTED import to a finished grid: {min(ours):7.0f} ms fastest, {max(ours):7.0f} ms slowest")
print(f"NumPy floor:                    {min(peer):7.0f} ms fastest, {max(peer):7.0f} ms slowest")
print(f"import / floor (fastest runs):  {min(ours) / min(peer):.2f} (goal: at most 2)")
REPORT
