#!/usr/bin/env bash
# The grid calculator beside memcpy and beside a peer on the same values: numexpr (one thread)
# evaluates a * 2 and a + b * 2 over the decoded 8000 x 8000 grids as float32 arrays in memory.
# Prints the calculator's rates as fractions of the memcpy rate measured in the same run (goal:
# at least 0.25) and its times beside the peer's. Installs python3-numexpr when missing; never
# run in CI.
#
#   bench/grid_calculator_peer.sh [release build folder with -DOV_BUILD_BENCH=ON, default build-bench]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
bench="$build/bench/grid_calculator_bench"
[ -x "$bench" ] || { echo "no $bench: configure $build with -DOV_BUILD_BENCH=ON" >&2; exit 1; }

python=/usr/bin/python3
if ! "$python" -c "import numexpr, numpy" 2>/dev/null; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq python3-numexpr
fi

core=${CALC_BENCH_CORE:-1}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" --write-arrays="$work"

# The machine may be shared: each benchmark runs three times and the fastest run counts.
taskset -c "$core" "$bench" --benchmark_format=json --benchmark_repetitions=3 > "$work/ours.json"

OMP_NUM_THREADS=1 NUMEXPR_NUM_THREADS=1 taskset -c "$core" "$python" - "$work" <<'PEER' > "$work/peer.txt"
import sys, time
import numpy as np
import numexpr as ne

ne.set_num_threads(1)
folder = sys.argv[1]
a = np.fromfile(folder + "/a.f32", dtype="<f4")
b = np.fromfile(folder + "/b.f32", dtype="<f4")
two = np.float32(2)

def best(expression, **names):
    times = []
    for _ in range(5):
        start = time.perf_counter()
        ne.evaluate(expression, local_dict=names)
        times.append(time.perf_counter() - start)
    return min(times) * 1000.0

print(best("a * two", a=a, two=two), best("a + b * two", a=a, b=b, two=two))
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
peer_one, peer_two = map(float, open(sys.argv[2]).read().split())
scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1000.0}
def ms(name):
    b = runs[name]
    return b["real_time"] * scale[b["time_unit"]]
bandwidth = runs["BM_MemcpyBandwidth"]["bytes_per_second"]
print(f"memcpy between two 512 MB buffers: {bandwidth / 1e9:.2f} GB/s")
for name, label, peer in (("BM_CalculatorGridTimesTwo", "grid x 2, one-step path", peer_one),
                          ("BM_CalculatorTwoGridsOnOneLattice", "a + b x 2, general path", peer_two)):
    rate = runs[name]["bytes_per_second"]
    print(f"{label:28s} {ms(name):8.0f} ms  {rate / 1e9:5.2f} GB/s  "
          f"{rate / bandwidth:.2f} of memcpy (goal 0.25)  numexpr {peer:6.0f} ms  "
          f"calculator / numexpr {ms(name) / peer:.1f}")
sampled = runs["BM_CalculatorSampledPair"]
print(f"{'a + b x 2, b sampled':28s} {ms('BM_CalculatorSampledPair'):8.0f} ms  "
      f"{sampled['bytes_per_second'] / 1e9:5.3f} GB/s  "
      f"{sampled['bytes_per_second'] / bandwidth:.4f} of memcpy  "
      f"({sampled['cells/s'] / 1e6:.2f} M cells/s on 1000 x 1000)")
REPORT
