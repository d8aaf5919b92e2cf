#!/usr/bin/env bash
# The desktop program on a virtual screen, ended by a signal instead of its
# close button: SIGTERM and SIGHUP with the main window up, SIGINT while the
# login dialog waits. Each ends with 0 within a bounded time after the same
# release as the window's close: the dock layout and the header states saved,
# the top-level objects released in order, the log's last lines written.
# Runs on a copy of the runnable tree, bounded in time.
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
  DESK_SESSION=$top/scripts/desk-session.sh TREE=$work/tree timeout 120 xvfb-run -a -s '-screen 0 1600x900x24' \
    "$top/tests/desk/shell/with-secret-store.sh" "$work/session.sh" "$signal" "$mode"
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
