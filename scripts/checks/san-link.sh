#!/usr/bin/env bash
# Builds the link library and its tests with AddressSanitizer (leaks included)
# and with ThreadSanitizer, each in its own build folder, and runs them; fails
# on any finding.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)

run_with() {
  local build=$1 flags=$2
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" >/dev/null
  local targets
  targets=$(cmake --build "$build" --target help | sed -n 's/^\(test_link_[A-Za-z0-9_]*\):.*/\1/p')
  # shellcheck disable=SC2086
  timeout 420 cmake --build "$build" -j4 --target tollen_tree $targets
  timeout 300 ctest --test-dir "$build" -L link --output-on-failure -j4 --timeout 120
}

# The sanitizer's instrumentation makes GCC see uninitialised reads in the
# standard library's regex that are not there.
ASAN_OPTIONS="detect_leaks=1 abort_on_error=1" \
  run_with "${TOLLEN_ASAN_BUILD_DIR:-$top/build-asan-link}" \
  "-fsanitize=address -fno-omit-frame-pointer -O1 -g -Wno-maybe-uninitialized"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$top/scripts/checks/tsan-link.supp" \
  run_with "${TOLLEN_TSAN_BUILD_DIR:-$top/build-tsan-link}" "-fsanitize=thread -O1 -g"
