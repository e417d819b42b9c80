#!/usr/bin/env bash
# The Open Grid dialog's scan beside grep and ripgrep on the same tree of 20,000 .tab files
# (2,000 with one of the two grid marker lines), subfolders entered, warm cache, one thread
# each, five runs each taken in turns. Prints the medians and spreads, the ratios and whether
# the three sets of files found are equal. Installs ripgrep when missing; never run in CI.
#
#   bench/file_scan_peer.sh [release build folder with -DOV_BUILD_BENCH=ON, default build-bench]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
bench="$build/bench/file_scan_bench"
[ -x "$bench" ] || { echo "no $bench: configure $build with -DOV_BUILD_BENCH=ON" >&2; exit 1; }
if ! command -v rg >/dev/null; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq ripgrep
fi

core=${SCAN_BENCH_CORE:-1}
runs=${SCAN_BENCH_RUNS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree="$work/tree"
"$bench" --make-tree="$tree"
numeric='"\Ov\Grid" = "Numeric"'
character='"\Ov\Grid" = "Character"'
# Warm the cache.
cat "$tree"/*/*.tab >/dev/null

ms() { local s e; s=$(date +%s%N); "$@" >/dev/null; e=$(date +%s%N); echo $(((e - s) / 1000000)); }
ours=() grep_=() rg_=()
for _ in $(seq "$runs"); do
    ours+=("$(taskset -c "$core" "$bench" --scan="$tree")")
    grep_+=("$(ms taskset -c "$core" grep -rliF -e "$numeric" -e "$character" --include='*.tab' "$tree")")
    rg_+=("$(ms taskset -c "$core" rg -l -i -F -j1 -e "$numeric" -e "$character" "$tree")")
done

"$bench" --scan="$tree" --list="$work/ours.txt" >/dev/null
grep -rliF -e "$numeric" -e "$character" --include='*.tab' "$tree" >"$work/grep.txt"
rg -l -i -F -j1 -e "$numeric" -e "$character" "$tree" >"$work/rg.txt"
for f in ours grep rg; do sort -o "$work/$f.txt" "$work/$f.txt"; done

python3 - "$work" "${ours[*]}" "${grep_[*]}" "${rg_[*]}" <<'PY'
import statistics, sys
work = sys.argv[1]
runs = {name: [float(v) for v in text.split()] for name, text in
        zip(("ours", "grep", "rg"), sys.argv[2:5])}
for name, values in runs.items():
    print(f"{name:5s} median {statistics.median(values):8.1f} ms  spread {min(values):.1f}-{max(values):.1f}")
o = statistics.median(runs["ours"])
print(f"ratio to grep {o / statistics.median(runs['grep']):.2f}, to rg {o / statistics.median(runs['rg']):.2f}")
sets = {n: open(f"{work}/{n}.txt").read().split() for n in ("ours", "grep", "rg")}
print("found:", {n: len(v) for n, v in sets.items()},
      "equal" if sets["ours"] == sets["grep"] == sets["rg"] else "DIFFERENT")
PY
