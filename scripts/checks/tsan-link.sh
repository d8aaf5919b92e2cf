#!/usr/bin/env bash
# Builds the link library and its tests with ThreadSanitizer in their own
# build folder and runs them; fails on any reported data race.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${TOLLEN_TSAN_BUILD_DIR:-$top/build-tsan-link}

cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_FLAGS="-fsanitize=thread -O1 -g" -DCMAKE_CXX_FLAGS="-fsanitize=thread -O1 -g" \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread >/dev/null
targets=$(cmake --build "$build" --target help | sed -n 's/^\(test_link_[A-Za-z0-9_]*\):.*/\1/p')
targets="tollen_tree $targets"
# shellcheck disable=SC2086
timeout 420 cmake --build "$build" -j4 --target $targets
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$top/scripts/checks/tsan-link.supp" \
  timeout 300 ctest --test-dir "$build" -L link --output-on-failure -j4 --timeout 120
