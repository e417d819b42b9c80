#!/usr/bin/env bash
# Runs the libFuzzer targets of a fuzz build (README.md) one after another, each for a while:
#
#   fuzz/run.sh BUILD-DIR [SECONDS] [TARGET...]      e.g. fuzz/run.sh build-fuzz 60 grid_file
#
# SECONDS defaults to 60, the targets to all of them. The committed seeds are only read; new
# inputs go to BUILD-DIR/fuzz-work/<target>/corpus and findings (crash-*, leak-*, timeout-*,
# oom-*) to BUILD-DIR/fuzz-work/<target>/. A target runs in that folder with absolute paths,
# since the host-statements target changes its working folder. Files may not grow beyond
# 1 GiB: a reader that writes without bound is a finding, not a full disk.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -lt 1 ] || [ ! -d "$1/fuzz" ]; then
    echo "usage: $0 BUILD-DIR [SECONDS] [TARGET...] (a build configured with -DOV_FUZZ=ON)" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
seconds=${2:-60}
shift $(($# < 2 ? $# : 2))
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for program in "$build"/fuzz/fuzz_*; do
        targets+=("$(basename "$program" | sed 's/^fuzz_//')")
    done
fi

ulimit -f $((1024 * 1024))
export QT_QPA_PLATFORM=offscreen
failed=()
for target in "${targets[@]}"; do
    work="$build/fuzz-work/$target"
    mkdir -p "$work/corpus"
    echo "== $target ($seconds s)"
    (cd "$work" && "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=30 \
        -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/" \
        "$work/corpus" "$top/fuzz/corpus/$target" </dev/null) || failed+=("$target")
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "findings: ${failed[*]} (see $build/fuzz-work/<target>/)" >&2
    exit 1
fi
