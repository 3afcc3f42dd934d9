#!/bin/sh
# Builds the door and runs it in local mode on this terminal, in the data directory run/
# (prepared with the sample configuration file; the data files appear as the door is used).
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install_dependencies.sh" --build
cmake -S "$top" -B "$top/build" >/dev/null
cmake --build "$top/build" -j"$(nproc)" --target JXVoTe JxVcFg >/dev/null
mkdir -p "$top/run"
[ -f "$top/run/JXV30.CFG" ] || cp "$top/sample/JXV30.CFG" "$top/run/JXV30.CFG"
cd "$top/run"
exec "$top/build/JXVoTe" JXV30.CFG -local
