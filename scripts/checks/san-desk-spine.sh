#!/usr/bin/env bash
# AddressSanitizer and ThreadSanitizer runs of the delayed-task thread (tasks
# queued through a shut-down), the request ids taken by several threads and
# the program's start-up and release. Own build dirs, bounded in time.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
tests=(shell/test_delayed_tasks shell/test_vrequst test_startup_login test_startup_cancel)
export QT_QPA_PLATFORM=offscreen

run_with() {
  local name=$1 flags=$2
  local build=$top/build-san-desk-spine-$name
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="$flags -fno-omit-frame-pointer" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" >/dev/null
  timeout 900 cmake --build "$build" -j4 --target "${tests[@]##*/}"
  for test in "${tests[@]}"; do
    echo "--- $name: $test"
    (cd "$build/tests/desk/$(dirname "$test")" && timeout 300 "./$(basename "$test")")
  done
}

ASAN_OPTIONS="halt_on_error=1 detect_leaks=0" run_with asan "-fsanitize=address -fsanitize=undefined"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" run_with tsan "-fsanitize=thread"
