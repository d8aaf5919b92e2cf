#!/usr/bin/env bash
# AddressSanitizer and ThreadSanitizer runs of the delayed-task thread (tasks
# queued through a shut-down), the request ids taken by several threads, the
# program's start-up and release, the alert mail queue (producers on several
# threads, shut-down with a backlog), the bounded copies into record fields
# and the in-process market front's callback thread; under ThreadSanitizer
# also the settings accessor shared by two threads, the log written by
# several threads and the data cache under concurrent writers and readers;
# under AddressSanitizer also the JSON reader, the update check and the
# updater. Own build dirs, bounded in time.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
# Each entry: folder under tests/, program, optional test filter, optional
# runner (a script under the top folder the program is started through).
store=tests/desk/shell/with-secret-store.sh
spine=(desk/shell:test_delayed_tasks desk/shell:test_vrequst desk:test_startup_login desk:test_startup_cancel
       "desk/options/test_SendEmailList_stop/bin:test_SendEmailList_stop::$store"
       "desk/options/test_SendEmailList/bin:test_SendEmailList:*Go*:$store"
       desk/core:test_FieldCopy platform/ctp:test_ctp_inproc)
shared=("desk/shell:test_VConfig:*Thread*" "common:test_MLogMgr:*Threads*"
        "desk/core:test_VBZData:*Concurrent*")
# AddressSanitizer only: the JSON reader (deep nesting) and the update check and updater.
addressed=(common:test_MJson update/checkupdate/bin:test_checkupdate update/updater/bin:test_updater)
export QT_QPA_PLATFORM=offscreen

run_with() {
  local name=$1 flags=$2; shift 2
  local build=$top/build-san-desk-spine-$name
  local entry folder program filter runner targets=(tollen_seed)
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="$flags -fno-omit-frame-pointer" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" >/dev/null
  for entry in "$@"; do
    IFS=: read -r folder program filter runner <<<"$entry"
    targets+=("$program")
  done
  timeout 900 cmake --build "$build" -j4 --target "${targets[@]}"
  for entry in "$@"; do
    IFS=: read -r folder program filter runner <<<"$entry"
    echo "--- $name: $folder/$program ${filter}"
    (cd "$build/tests/$folder" && timeout 300 ${runner:+"$top/$runner"} "./$program" ${filter:+"--gtest_filter=$filter"})
  done
}

ASAN_OPTIONS="halt_on_error=1 detect_leaks=0" run_with asan "-fsanitize=address -fsanitize=undefined" "${spine[@]}" "${addressed[@]}"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$top/scripts/checks/tsan-desk.supp" run_with tsan "-fsanitize=thread" "${spine[@]}" "${shared[@]}"
