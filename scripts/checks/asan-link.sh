#!/usr/bin/env bash
# Builds the link library and its tests with AddressSanitizer (leaks included)
# in their own build folder and runs them.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${TOLLEN_ASAN_BUILD_DIR:-$top/build-asan-link}
# The sanitizer's instrumentation makes GCC see uninitialised reads in the
# standard library's regex that are not there.
flags="-fsanitize=address -fno-omit-frame-pointer -O1 -g -Wno-maybe-uninitialized"

cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=address >/dev/null
targets=$(cmake --build "$build" --target help | sed -n 's/^\(test_link_[A-Za-z0-9_]*\):.*/\1/p')
targets="tollen_tree $targets"
# shellcheck disable=SC2086
timeout 420 cmake --build "$build" -j4 --target $targets
ASAN_OPTIONS="detect_leaks=1 abort_on_error=1" \
  timeout 300 ctest --test-dir "$build" -L link --output-on-failure -j4 --timeout 120
