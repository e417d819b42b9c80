#!/usr/bin/env bash
# ovaffinity's potential-function classification beside a peer on the same grids: scikit-learn's
# Perceptron (max_iter 1, one epoch) on PolynomialFeatures(degree 3, interaction_only) of the
# same three composite features (the 8 multilinear terms of degree 2 over 3 features), trained
# on the same nodes strictly inside the training regions and classifying every cell; both on
# one core, five runs each taken in turns. Our time is given whole and without the stack
# preparation and the grid writing (measured apart); the peer's from the values in memory.
# Prints medians, spreads, the ratio and both accuracies on the cells outside the training
# regions. Installs python3-sklearn when missing; never run in CI.
#
#   bench/affinity_peer.sh [release build folder with -DOV_BUILD_BENCH=ON, default build-bench]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
bench="$build/bench/affinity_bench"
[ -x "$bench" ] || { echo "no $bench: configure $build with -DOV_BUILD_BENCH=ON" >&2; exit 1; }

python=/usr/bin/python3
if ! "$python" -c "import sklearn" 2>/dev/null; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    if ! { $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq python3-sklearn; }; then
        "$python" -m pip install --user --quiet scikit-learn
    fi
fi
export OPENBLAS_NUM_THREADS=1 OMP_NUM_THREADS=1 MKL_NUM_THREADS=1

core=${AFFINITY_BENCH_CORE:-1}
runs=${AFFINITY_BENCH_RUNS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" --write-values="$work"

cat >"$work/peer.py" <<'PY'
import sys, time
import numpy as np
from sklearn.linear_model import Perceptron
from sklearn.preprocessing import PolynomialFeatures

folder, mode = sys.argv[1], sys.argv[2]
side, grids = 2000, 4
values = [np.fromfile(f"{folder}/g{k}.f32", dtype="<f4").astype(np.float64) for k in range(grids)]
truth = np.fromfile(f"{folder}/truth.u8", dtype=np.uint8)
regions = np.loadtxt(f"{folder}/regions.txt", dtype=int, ndmin=2)
# Lattice positions of the cells (northern row first in the files).
rows_north = np.repeat(np.arange(side), side)
cols = np.tile(np.arange(side), side)
rows = side - 1 - rows_north
held_out = np.ones(side * side, dtype=bool)
sample_cells, sample_classes = [], []
for cls, (x0, y0, x1, y1) in enumerate(regions):
    held_out &= ~((cols >= x0) & (cols <= x1) & (rows >= y0) & (rows <= y1))
    inside = (cols > x0) & (cols < x1) & (rows > y0) & (rows < y1)
    sample_cells.append(np.flatnonzero(inside))
    sample_classes.append(np.full(inside.sum(), cls))
sample_cells = np.concatenate(sample_cells)
sample_classes = np.concatenate(sample_classes)

def run():
    start = time.perf_counter()
    w = 1.0 / grids
    z = [(v - v.mean()) / v.std() for v in values]
    s1 = sum(w * g for g in z)
    s2 = sum(w * g * g for g in z)
    pairs = sum(w * w for a in range(grids) for b in range(a + 1, grids))
    s3 = sum(w * w * z[a] * z[b] for a in range(grids) for b in range(a + 1, grids)) / pairs
    features = np.column_stack([s1, s2, s3])
    poly = PolynomialFeatures(degree=3, interaction_only=True)
    terms = poly.fit_transform(features)
    model = Perceptron(max_iter=1, tol=None, shuffle=True, random_state=23)
    model.fit(terms[sample_cells], sample_classes)
    predicted = model.predict(terms)
    return time.perf_counter() - start, predicted

if mode == "check":
    _, predicted = run()
    ours = np.fromfile(f"{folder}/ours.u8", dtype=np.uint8)
    print(f"{(ours[held_out] == truth[held_out]).mean():.4f} {(predicted[held_out] == truth[held_out]).mean():.4f} {len(sample_cells) // len(regions)}")
else:
    print(run()[0] * 1000.0)
PY

whole=() prep=() write=() peer=()
for i in $(seq "$runs"); do
    json=$(taskset -c "$core" "$bench" --benchmark_format=json 2>/dev/null)
    read -r w p g < <("$python" -c 'import json,sys
b = {x["name"]: x["real_time"] for x in json.load(sys.stdin)["benchmarks"]}
print(b["BM_Classification/iterations:1/real_time"], b["BM_StackPreparation/iterations:1/real_time"], b["BM_GridWriting/iterations:1/real_time"])' <<<"$json")
    whole+=("$w") prep+=("$p") write+=("$g")
    peer+=("$(taskset -c "$core" "$python" "$work/peer.py" "$work" time)")
done
read -r ours_acc peer_acc per_class < <(taskset -c "$core" "$python" "$work/peer.py" "$work" check)

"$python" - "${whole[*]}" "${prep[*]}" "${write[*]}" "${peer[*]}" "$ours_acc" "$peer_acc" "$per_class" <<'PY'
import statistics, sys
whole, prep, write, peer = ([float(v) for v in a.split()] for a in sys.argv[1:5])
core = [w - p - g for w, p, g in zip(whole, prep, write)]
def show(name, v):
    print(f"{name:58s} median {statistics.median(v):8.1f} ms   spread {min(v):8.1f} .. {max(v):8.1f} ms")
show("ovaffinity ovPotentialFunctionsGRD, whole", whole)
show("  of it: stack preparation (stack files written)", prep)
show("  of it: classified grid writing", write)
show("ovaffinity without preparation and writing", core)
show("scikit-learn composite + PolynomialFeatures + Perceptron", peer)
print(f"ratio ovaffinity (without preparation and writing) / scikit-learn: "
      f"{statistics.median(core) / statistics.median(peer):.2f} (goal: at most 1)")
print(f"samples per class: {sys.argv[7]}")
print(f"accuracy outside the training regions: ovaffinity {float(sys.argv[5]):.4f}, "
      f"scikit-learn {float(sys.argv[6]):.4f}")
PY
