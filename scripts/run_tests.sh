#!/bin/sh
# Builds everything and runs every test: first the source rules (each kit layer includes only
# those below it, every source formatted), then the normal build and its tests, then the Debian
# package built and checked, then the same tests built with AddressSanitizer and
# UndefinedBehaviorSanitizer, and last each fuzz target briefly.
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install_dependencies.sh"
"$top/scripts/check_sources.sh"
jobs=$(nproc)
cmake -S "$top" -B "$top/build" >/dev/null
cmake --build "$top/build" -j"$jobs"
ctest --test-dir "$top/build" --output-on-failure -j"$jobs"

# The Debian package from the same build (nothing compiled again): built and its contents
# checked, never installed here.
"$top/scripts/build_package.sh" "$top/build"

cmake -S "$top" -B "$top/build-sanitize" -DJX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$top/build-sanitize" -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$top/build-sanitize" --output-on-failure -j"$jobs"

# Last: every fuzz target for a short fixed number of runs, after replaying its saved
# regression inputs (a clang build in build-fuzz/; see scripts/run_fuzzers.sh).
FUZZ_JOBS="$jobs" "$top/scripts/run_fuzzers.sh"
