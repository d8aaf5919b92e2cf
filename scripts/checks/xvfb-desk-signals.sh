#!/usr/bin/env bash
# The desktop program on a virtual screen, ended by a signal instead of its
# close button: SIGTERM and SIGHUP with the main window up, SIGINT while the
# login dialog waits. Each ends with 0 within a bounded time after the same
# release as the window's close: the dock layout and the header states saved,
# the top-level objects released in order, the log's last lines written.
# Then SIGTERM during a flood of risk messages: the process is gone within
# the program's bound. Runs on a copy of the runnable tree, bounded in time.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${TOLLEN_BUILD_DIR:-$top/build}
source "$top/scripts/desk-tree.sh"
desk_tree_with_server "$top/tests/server/scenarios/session.json"

cat > "$work/session.sh" <<'SESSION'
#!/usr/bin/env bash
# $1: the signal; $2: login (the main window up) or dialog (the login dialog up).
set -u
# Job control: a background job would otherwise start with SIGINT ignored.
set -m
cd "$TREE/bin"
# A fresh login each time: no remembered user.
rm -rf ../log/*.log log UserLayoutData.lyt ../config/*.view ../config/history.data
./tollen_desk & pid=$!
source "$DESK_SESSION"
# A program that ignored the signal must not outlive the check.
fail() { echo "$1"; kill -KILL "$pid" 2>/dev/null; exit 1; }
if [ "$2" = login ]; then
  log_in_risk01
  sleep 1
else
  timeout 20 xdotool search --sync --onlyvisible --name '^Tollen$' > /dev/null || fail "no login dialog"
fi
kill -"$1" "$pid"
# Well within the program's own bound.
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "program still running 10 s after SIG$1"
wait "$pid"; code=$?
[ "$code" = 0 ] || fail "SIG$1 ended the program with $code"
SESSION
chmod +x "$work/session.sh"

log() { cat "$work"/tree/log/*.log; }
expected="延时任务线程已停止 VStateCube VBZMarketThread VLoginForm VMainForm VBZRisk VBZRiskRsp"
for run in TERM:login HUP:login INT:dialog; do
  signal=${run%%:*} mode=${run##*:}
  echo "--- SIG$signal, $mode"
  run_desk_session 120 "$work/session.sh" "$signal" "$mode"
  log | grep -q "收到信号[0-9]*(.*),按关闭窗口退出" || { echo "SIG$signal was not logged"; exit 1; }
  released=$(log | sed -n 's/.*\[INFO \]\[\(延时任务线程已停止\|[A-Za-z]* released\)\].*/\1/p' \
    | sed 's/ released//' | tr '\n' ' ')
  [ "$released" = "$expected " ] || { echo "release order after SIG$signal: $released"; exit 1; }
  if [ "$mode" = login ]; then
    [ -s "$work/tree/bin/UserLayoutData.lyt" ] || { echo "SIG$signal saved no layout"; exit 1; }
    [ -s "$work/tree/config/VInvPstView.view" ] || { echo "SIG$signal saved no header state"; exit 1; }
    # The link library writes its log out when it is released.
    cat "$work"/tree/bin/log/* 2>/dev/null | grep -q 'BaseZeptApi::Release' \
      || { echo "the link library's log after SIG$signal lacks its release"; ls -l "$work/tree/bin/log"; exit 1; }
  fi
done
echo "signals: SIGTERM, SIGHUP and SIGINT close the program as its window's close does"

# --- SIGTERM during a flood of risk messages: the GUI thread may not get to
# the signal for long, so the bound is armed when the signal arrives; the
# process is gone within it, whether its release ran or the bound ended it.
kill "$server" 2>/dev/null
/usr/bin/python3 - "$top/tests/server/scenarios/demo.json" "$work/flood.json" <<'FLOOD'
import json
import sys
scenario = json.load(open(sys.argv[1], encoding="utf-8"))
scenario["pushes"].append({"afterMs": 3000, "everyMs": 2, "times": 15000, "type": "onSubscribeRiskInfo",
                           "record": "RiskInfo", "fields": {"ID": 5, "Level": 2, "AccountID": "800001",
                                                            "Item": "风险度", "Details": "风险度超过 90%"}})
json.dump(scenario, open(sys.argv[2], "w", encoding="utf-8"), ensure_ascii=False)
FLOOD
start_test_server "$work/flood.json" "$work/flood-server.log" 300 || exit 1
point_tree_at "$work/tree" "$address"

cat > "$work/flood.sh" <<'SESSION'
#!/usr/bin/env bash
set -u
cd "$TREE/bin"
rm -rf ../log/*.log log
./tollen_desk & pid=$!
source "$DESK_SESSION"
log_in_risk01
# Well into the flood: the desk lags behind by then.
for _ in $(seq 600); do
  [ "$(grep -c 'push onSubscribeRiskInfo' "$SERVER_LOG")" -ge 4000 ] && break
  sleep 0.1
done
[ "$(grep -c 'push onSubscribeRiskInfo' "$SERVER_LOG")" -ge 4000 ] || fail "no flood of risk messages"
kill -TERM "$pid"
sent=$(date +%s%N)
# The bound, and room for a loaded machine.
for _ in $(seq $((GRACE * 10 + 100))); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && { kill -KILL "$pid"; fail "program still running $((GRACE + 10)) s after SIGTERM during the flood"; }
wait "$pid"; code=$?
echo "SIGTERM during the flood: gone after $((($(date +%s%N) - sent) / 1000000)) ms with $code," \
  "$(grep -c 'push onSubscribeRiskInfo' "$SERVER_LOG") messages sent by then"
# 0 after the release, or ended by the bound's SIGALRM.
[ "$code" = 0 ] || [ "$code" = $((128 + 14)) ] || fail "SIGTERM during the flood ended the program with $code"
SESSION
chmod +x "$work/flood.sh"
grace=$(sed -n 's/.*kGraceSeconds = \([0-9]*\);/\1/p' "$top/desk/VCloseSignals.h")
SERVER_LOG=$work/flood-server.log GRACE=$grace run_desk_session 180 "$work/flood.sh"
echo "signals: SIGTERM during a flood of risk messages ends the program within ${grace} s"
