#!/bin/sh
# Builds the fuzz targets with clang (build-fuzz/, JX_FUZZ=ON) and runs every one of them.
#
#   scripts/run_fuzzers.sh            CI: each target replays its saved regression inputs, then
#                                     runs 20000 executions from its seed corpus.
#   scripts/run_fuzzers.sh RUNS [SECONDS]
#                                     longer runs: RUNS executions per target (or SECONDS, when
#                                     given, whichever ends first), then a table of executions
#                                     and findings per target.
#   FUZZ_JOBS=n                       runs n targets at a time (default 1).
#   FUZZ_TARGETS="a b"                runs only these targets.
#   FUZZ_KEEP_GOING=1                 goes on past findings (libFuzzer's fork mode; give SECONDS):
#                                     for a target with a known, not yet mended finding.
#
# A finding (crash, failed property, leak, time-out) is saved as build-fuzz/fuzz-findings/
# <target>/crash-... ; copy it to fuzz/regressions/<target>/ so every later run replays it.
# The exit status is non-zero when any target failed or found something.
set -u

# Runs one target; leaves "<target> <executions> <seconds> <findings> <status>" in
# $results/<target>.result. Called by the pool below as: run_fuzzers.sh --one <target>.
run_target() {
    target=$1
    binary="$build/fuzz/$target"
    findings="$build/fuzz-findings/$target"
    corpus="$build/fuzz-corpus/$target"
    log="$results/$target.log"
    mkdir -p "$findings" "$corpus"
    [ -d "$top/fuzz/corpus/$target" ] && cp -n "$top/fuzz/corpus/$target"/* "$corpus"/ 2>/dev/null
    status=ok
    before=$(ls "$findings" | wc -l)

    # Saved findings first: each must now run clean.
    regressions="$top/fuzz/regressions/$target"
    if [ -d "$regressions" ] && [ -n "$(ls "$regressions")" ]; then
        for input in "$regressions"/*; do
            "$binary" -runs=1 "$input" >>"$results/$target.regressions.log" 2>&1 ||
                status=regression
        done
    fi

    limit=""
    [ "$seconds" -gt 0 ] && limit="-max_total_time=$seconds"
    # -timeout: an input taking over 10 s counts as a hang; -rss_limit_mb: as a memory blow-up.
    common="-timeout=10 -rss_limit_mb=2048 -artifact_prefix=$findings/"
    if [ "${FUZZ_KEEP_GOING:-0}" = 1 ]; then
        "$binary" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 $limit $common \
            "$corpus" >"$log" 2>&1
        executions=$(sed -n 's/^#\([0-9]*\): cov:.*/\1/p' "$log" | tail -1)
        elapsed=$(sed -n 's/^#[0-9]*: cov:.* time: \([0-9]*\)s.*/\1/p' "$log" | tail -1)
    else
        if ! "$binary" -runs="$runs" $limit $common -print_final_stats=1 "$corpus" >"$log" 2>&1
        then
            if [ "$status" = ok ]; then status=finding; else status="$status+finding"; fi
        fi
        executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
        elapsed=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)
    fi
    found=$(($(ls "$findings" | wc -l) - before))
    [ "$found" -eq 0 ] || [ "$status" != ok ] || status=finding
    echo "$target ${executions:-0} ${elapsed:-?} $found $status" >"$results/$target.result"
    [ "$status" = ok ] || tail -40 "$log" >&2
}

if [ "${1:-}" = --one ]; then
    run_target "$2"
    exit 0
fi

top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build-fuzz"
runs=${1:-20000}
seconds=${2:-0}
jobs=${FUZZ_JOBS:-1}

if ! command -v clang++ >/dev/null 2>&1 ||
    ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
    apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y clang libclang-rt-14-dev
fi
CXX=clang++ cmake -S "$top" -B "$build" -DJX_FUZZ=ON -DJX_BUILD_TESTS=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 1
cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" >/dev/null || {
    cmake --build "$build" 2>&1 | tail -30
    exit 1
}

targets=${FUZZ_TARGETS:-$(cd "$build/fuzz" && ls fuzz_* 2>/dev/null | grep -v '\.')}
mkdir -p "$build/fuzz-logs"
results=$(mktemp -d "$build/fuzz-logs/run.XXXXXX")

# A pool of $jobs runs: each target starts as soon as an earlier one has ended.
export top build runs seconds results
printf '%s\n' $targets | xargs -P "$jobs" -I{} "$0" --one {}

failed=0
printf '%-24s %12s %8s %9s  %s\n' target executions seconds findings status
for target in $targets; do
    if [ -f "$results/$target.result" ]; then
        read -r name executions elapsed found status <"$results/$target.result"
    else
        name=$target executions=0 elapsed=? found=? status=missing
    fi
    printf '%-24s %12s %8s %9s  %s\n' "$name" "$executions" "$elapsed" "$found" "$status"
    [ "$status" = ok ] || failed=1
done
echo "logs: $results"
[ "$failed" -eq 0 ] || echo "findings are in $build/fuzz-findings/" >&2
exit "$failed"
