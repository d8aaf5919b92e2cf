#!/usr/bin/env bash
# ThreadSanitizer run of the settings accessor shared by two threads and of
# the log written by several threads. Own build dir, bounded in time.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$top/build-tsan-desk-base
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread" >/dev/null
timeout 900 cmake --build "$build" -j4 --target test_VConfig test_MLogMgr tollen_seed
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
export QT_QPA_PLATFORM=offscreen
cd "$build/tests/desk/shell"
timeout 300 ./test_VConfig --gtest_filter='*Thread*'
cd "$build/tests/common"
timeout 300 ./test_MLogMgr --gtest_filter='*Threads*'
