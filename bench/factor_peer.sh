#!/usr/bin/env bash
# ovfactor's correlation matrix and principal components beside a peer on the same grids:
# NumPy reading the benchmark's 8 decoded 4000 x 4000 grids from raw f32 files, corrcoef and
# linalg.eigh, both on one core (OPENBLAS_NUM_THREADS=1), five runs each taken in turns.
# Prints the medians and spreads and their ratio, and checks our correlation matrix against
# NumPy's within 1e-6. Installs python3-numpy when missing; never run in CI.
#
#   bench/factor_peer.sh [release build folder with -DOV_BUILD_BENCH=ON, default build-bench]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
bench="$build/bench/factor_bench"
[ -x "$bench" ] || { echo "no $bench: configure $build with -DOV_BUILD_BENCH=ON" >&2; exit 1; }

python=/usr/bin/python3
if ! "$python" -c "import numpy" 2>/dev/null; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq python3-numpy
fi
export OPENBLAS_NUM_THREADS=1 OMP_NUM_THREADS=1 MKL_NUM_THREADS=1

core=${FACTOR_BENCH_CORE:-1}
runs=${FACTOR_BENCH_RUNS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" --write-values="$work"

cat >"$work/peer.py" <<'PY'
import sys, time
import numpy as np

folder, mode = sys.argv[1], sys.argv[2]
names = [f"{folder}/g{k}.f32" for k in range(8)]

def run():
    start = time.perf_counter()
    stack = np.vstack([np.fromfile(n, dtype="<f4").astype(np.float64) for n in names])
    r = np.corrcoef(stack)
    values, vectors = np.linalg.eigh(r)
    return time.perf_counter() - start, r

if mode == "check":
    _, r = run()
    ours = np.loadtxt(f"{folder}/matrix.txt")
    worst = float(np.abs(ours - r).max())
    print(worst)
else:
    print(run()[0] * 1000.0)
PY

ours=() peer=()
for i in $(seq "$runs"); do
    json=$(taskset -c "$core" "$bench" --benchmark_format=json 2>/dev/null)
    ours+=("$("$python" -c 'import json,sys
b = {x["name"]: x for x in json.load(sys.stdin)["benchmarks"]}
print(b["BM_CorrelationThenComponents/iterations:1/real_time"]["real_time"])' <<<"$json")")
    peer+=("$(taskset -c "$core" "$python" "$work/peer.py" "$work" time)")
done
worst=$(taskset -c "$core" "$python" "$work/peer.py" "$work" check)

"$python" - "$worst" "${ours[*]}" "${peer[*]}" <<'PY'
import statistics, sys
worst = float(sys.argv[1])
ours, peer = ([float(v) for v in a.split()] for a in sys.argv[2:4])
def show(name, v):
    print(f"{name:44s} median {statistics.median(v):8.1f} ms   spread {min(v):8.1f} .. {max(v):8.1f} ms")
show("ovfactor ovCorrelationGRD + ovFindPC", ours)
show("NumPy fromfile + corrcoef + linalg.eigh", peer)
print(f"ratio ovfactor / NumPy: {statistics.median(ours) / statistics.median(peer):.2f} (goal: at most 1)")
print(f"largest difference of the correlation matrices: {worst:.2e} (goal: within 1e-6)")
if worst > 1e-6:
    sys.exit(1)
PY
