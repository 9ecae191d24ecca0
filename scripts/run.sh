#!/usr/bin/env bash
# Builds the station and starts it from its output folder (build/bin).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/deps.sh"
build="${VISTREL_BUILD_DIR:-$top/build}"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVISTREL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target vistrel
cd "$build/bin"
exec ./vistrel "$@"
