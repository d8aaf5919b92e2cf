#!/usr/bin/env bash
# Configures and builds everything into build/ (the runnable tree is build/tree).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh"
build=${TOLLEN_BUILD_DIR:-$top/build}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${TOLLEN_BUILD_TYPE:-RelWithDebInfo} "$@"
cmake --build "$build" -j"${TOLLEN_JOBS:-$(nproc)}"
