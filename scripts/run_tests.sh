#!/bin/sh
# Builds everything and runs every test.
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install_dependencies.sh"
command -v tmux >/dev/null 2>&1 || { apt-get update; DEBIAN_FRONTEND=noninteractive apt-get install -y tmux; }
jobs=$(nproc)
cmake -S "$top" -B "$top/build" >/dev/null
cmake --build "$top/build" -j"$jobs"
ctest --test-dir "$top/build" --output-on-failure -j"$jobs"
