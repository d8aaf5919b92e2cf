#!/usr/bin/env bash
# A newcomer builds with CMake's default generator (Unix Makefiles), not the
# Ninja of the other scripts. Configures from scratch in a folder of its own
# and builds the targets whose steps differ between generators: the generated
# protocol sources with the wire library, the seeded settings databases, the
# drawn images and resources, and the runnable tree. Bounded in time.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${TOLLEN_DEFAULT_GENERATOR_BUILD_DIR:-$top/build-default-generator}
rm -rf "$build"
mkdir -p "$build"
log=$build/build.log
env -u CMAKE_GENERATOR cmake -S "$top" -B "$build" > "$log" 2>&1 || { tail -30 "$log"; exit 1; }
grep -q '^CMAKE_GENERATOR:INTERNAL=Unix Makefiles$' "$build/CMakeCache.txt" || { echo "not the default generator"; exit 1; }
timeout 1500 cmake --build "$build" -j"${TOLLEN_JOBS:-$(nproc)}" \
  --target tollen_wire tollen_seed tollen_resources tollen_tree >> "$log" 2>&1 || { tail -30 "$log"; exit 1; }
echo "default generator: configured and built $(grep -c 'Built target' "$log") targets"
