#!/usr/bin/env bash
# Every sanitizer check but the fuzzing: one AddressSanitizer build (with
# UndefinedBehaviorSanitizer) and one ThreadSanitizer build, each running the
# test programs of its lists through ctest, case by case as the main suite
# does. Add programs to the lists; never a new sanitizer build folder.
#
# An entry is a test program, or "program:regex" to run only the cases whose
# names match.
#
# Sanitizer reports go to files of their own, printed after each run, and any
# report fails it. Before the lists, a probe shows that a report from a
# process writing into the desk log is seen and judged so.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
jobs=${TOLLEN_JOBS:-$(nproc)}
export QT_QPA_PLATFORM=offscreen

# The link library: server links, queues, dispatch, the API object's life.
link=(test_link_log test_link_task test_link_dispatch test_link_receive test_link_reactor test_link_connect
      test_link_api test_link_api_start test_link_loopback_only test_link_scenario)
# The desktop's spine: delayed tasks through a shut-down, request ids on
# several threads, the start-up and release, the alert mail queue (producers
# on several threads, retries, a full queue, shut-down with a backlog), a
# start-up that mends a damaged settings file and one that leaves a file
# another program holds as it was, a close whose header states cannot be
# saved (button and SIGTERM), SIGTERM while start-up waits on the user (the
# settings boxes, the building after a locked file's box, the login dialog,
# the secret store), the bounded copies into record fields, the in-process
# market front's callback thread, the network market-data API, the
# market-data feed and its subscription thread.
spine=(test_delayed_tasks test_vrequst test_startup_login test_startup_cancel test_startup_settings
       test_startup_locked_settings test_startup_closefail_button test_startup_closefail_signal
       test_startup_sigterm_locked_box test_startup_sigterm_after_locked_box test_startup_sigterm_damaged_box
       test_startup_sigterm_login test_startup_sigterm_secret_wait
       test_SendEmailList_stop "test_SendEmailList:Go|Again|KeepsFailing|FullQueue" test_FieldCopy test_ctp_inproc test_ctp_net test_CtpMarket test_VBZMarketThread)
# The risk session through the link library: callbacks on the library's
# threads, signals queued to the GUI thread, delayed tasks, the release.
session=(test_VBZRisk test_VBZRiskRsp)

# AddressSanitizer, leaks reported.
asan_leaks=("${link[@]}")
# AddressSanitizer, leaks not reported (Qt keeps memory until the process
# ends): also the JSON reader (deep nesting), the update check, the updater,
# the account tree (rows of deleted subtrees), the main window with its panels
# (docks, layouts, header-state files, the orders, ban-open and risk message
# panels) and the history panels (their answers, deep nesting included, and
# files, and a selection copied on a worker), the positions view's row index and filter mapping, the Excel export
# (cut-short writes), the funds panel and the waiting orders panel (a refresh
# still queued when the session goes), and the reminder's voice.
asan=("${spine[@]}" "${session[@]}" test_MJson test_checkupdate test_updater test_VAccountView test_VMainForm
      test_VSettlementView test_QryMoreReport test_QryMorePanel test_QryMoreView test_VOrderView test_VBanOpenView
      test_VMsgView test_VInvPstView test_MExportExcel test_VTdAcctView test_VWaitOrderView test_CustomSapi)
# ThreadSanitizer: also the dispatcher's visits, the settings accessor and
# its sessions shared by threads, the log written by several threads, the
# data cache under concurrent writers and readers, and the funds panel's
# statistics while the link threads store records, the reminder's voice
# with its synthesis thread, and the history panels' reports built on a
# worker while answers and errors arrive, and their selections copied on one.
tsan=("${link[@]}" "${spine[@]}" "${session[@]}" test_vdispatcher "test_VConfig:Thread" "test_VSQLConfig:Session"
      "test_MLogMgr:Threads" "test_VBZData:Concurrent" "test_VTdAcctView:NeverUndo" test_CustomSapi test_QryMorePanel
      test_QryMoreView)

# build <folder> <compiler and linker flags> <entry>...
build() {
  local folder=$1 flags=$2; shift 2
  local entry targets=(tollen_tree sanitizer_probe)
  for entry in "$@"; do targets+=("${entry%%:*}"); done
  cmake -S "$top" -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" >/dev/null
  timeout 2400 cmake --build "$folder" -j"$jobs" --target "${targets[@]}"
}

# The ctest names of a program's cases (those matching the filter, if one is
# given) joined by "|"; the names hold letters, digits, "_", "/" and ".".
cases() {
  local folder=$1 program=$2 filter=$3 path
  path=$(find "$folder/tests" -type f -name "$program" -perm -u+x | head -1)
  [ -n "$path" ] || { echo "no program $program in $folder" >&2; return 1; }
  "$path" --gtest_list_tests | awk '/^[^ ]/ { suite = $1 } /^  / { print suite $1 }' \
    | { if [ -n "$filter" ]; then grep -E -- "$filter"; else cat; fi } \
    | sed 's/\./\\./g' | paste -sd'|'
}

# sanitized <reports> <command>...: runs the command with every sanitizer
# report written to a file of its own under <reports> (emptied first) rather
# than to the standard error stream, which a test that opened the desk log
# has pointed at its log file. Each report is printed after the command, and
# any report fails the run, also one from a process whose end nobody judged.
sanitized() {
  local reports=$1 status=0 report found=0; shift
  rm -rf "$reports"
  mkdir -p "$reports"
  ASAN_OPTIONS="${ASAN_OPTIONS:-} log_path=$reports/asan" UBSAN_OPTIONS="${UBSAN_OPTIONS:-} log_path=$reports/ubsan" \
    TSAN_OPTIONS="${TSAN_OPTIONS:-} log_path=$reports/tsan" "$@" || status=$?
  for report in "$reports"/*; do
    [ -f "$report" ] || continue
    echo "=== sanitizer report ${report##*/}"
    cat "$report"
    found=1
  done
  if [ "$found" -eq 1 ] && [ "$status" -eq 0 ]; then
    echo "sanitizer reports above, though the run itself passed" >&2
    status=1
  fi
  return "$status"
}

# probe <folder> [<what> <report text>]: the probe, a process that opened the
# desk log, through the same path as the tests. Asked for a fault, its report
# must be in the output and the run must fail; asked for none, it must pass.
probe() {
  local folder=$1 what=${2:-} text=${3:-} out status=0
  out=$(sanitized "$folder/sanitizer-reports" "$folder/tests/common/sanitizer_probe" ${what:+"$what"} 2>&1) || status=$?
  if [ -z "$what" ] && [ "$status" -eq 0 ]; then
    echo "probe: clean, passed"
    return 0
  fi
  if [ -n "$what" ] && [ "$status" -ne 0 ] && grep -qF -- "$text" <<<"$out"; then
    echo "probe $what: failed (exit $status) with its report shown: $(grep -m1 -F -- "$text" <<<"$out")"
    return 0
  fi
  printf '%s\n' "$out"
  echo "the sanitizer check misjudged the probe ${what:-clean}: exit $status${text:+, looked for \"$text\"}" >&2
  return 1
}

# run <folder> <entry>...: every case of the entries in one ctest run, each
# case in a process of its own with the environment the main suite gives it.
run() {
  local folder=$1; shift
  local entry program filter names all=()
  for entry in "$@"; do
    program=${entry%%:*}
    filter=${entry#"$program"}; filter=${filter#:}
    names=$(cases "$folder" "$program" "$filter")
    [ -n "$names" ] || { echo "no cases in $entry" >&2; return 1; }
    all+=("$names")
  done
  echo "--- $*"
  sanitized "$folder/sanitizer-reports" timeout 2400 ctest --test-dir "$folder" -R "^($(IFS='|'; echo "${all[*]}"))\$" --no-tests=error \
    --output-on-failure -j"$jobs" --timeout 300
}

# The instrumentation makes GCC see uninitialised reads in the standard
# library's regex that are not there.
asan_build=${TOLLEN_ASAN_BUILD_DIR:-$top/build-asan}
# The build lists each program's cases (test discovery); Qt's start-up memory
# is not a leak of ours.
ASAN_OPTIONS=detect_leaks=0 build "$asan_build" "-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -Wno-maybe-uninitialized" \
  "${asan_leaks[@]}" "${asan[@]}"
export UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1"
ASAN_OPTIONS="detect_leaks=0 halt_on_error=1" probe "$asan_build"
ASAN_OPTIONS="detect_leaks=0 halt_on_error=1" probe "$asan_build" use-after-free "AddressSanitizer: heap-use-after-free"
ASAN_OPTIONS="detect_leaks=0 halt_on_error=1" probe "$asan_build" freed-in-child "AddressSanitizer: heap-use-after-free"
ASAN_OPTIONS="detect_leaks=1 abort_on_error=1" run "$asan_build" "${asan_leaks[@]}"
ASAN_OPTIONS="detect_leaks=0 halt_on_error=1" run "$asan_build" "${asan[@]}"

tsan_build=${TOLLEN_TSAN_BUILD_DIR:-$top/build-tsan}
build "$tsan_build" "-fsanitize=thread -fno-omit-frame-pointer" "${tsan[@]}"
# Accesses that uninstrumented libraries (Qt, ACE, Boost, GLib) make through
# the C library are not judged: Qt's queued signals cross threads under locks
# ThreadSanitizer cannot see. Their synchronisation (threads, pthread locks)
# is still followed, and all of our own code is watched.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ignore_noninstrumented_modules=1 suppressions=$top/scripts/checks/tsan.supp"
probe "$tsan_build"
probe "$tsan_build" race "WARNING: ThreadSanitizer: data race"
run "$tsan_build" "${tsan[@]}"
