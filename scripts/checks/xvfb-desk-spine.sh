#!/usr/bin/env bash
# The desktop program itself on a virtual screen: a cancelled login ends with
# 0 and releases the top-level objects in order; a login to the test risk
# server (the demo scenario) shows the main window titled with the user name,
# the market-data feed logs in to the scenario's market front and subscribes,
# and closing it shuts down in order. Runs on a copy of the runnable tree,
# bounded in time.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${TOLLEN_BUILD_DIR:-$top/build}
source "$top/scripts/desk-tree.sh"
desk_tree_with_server "$top/tests/server/scenarios/session.json"

cat > "$work/session.sh" <<'SESSION'
#!/usr/bin/env bash
# $1: cancel or login. Drives the program with synthetic input.
set -u
cd "$TREE/bin"
rm -f ../log/*.log
./tollen_desk & pid=$!
source "$DESK_SESSION"
if [ "$1" = cancel ]; then
  login=$(timeout 20 xdotool search --sync --onlyvisible --name '^Tollen$' | head -1)
  [ -n "$login" ] || fail "no login dialog"
  # On a busy machine the dialog may not take keys yet: press Escape until
  # the program ends.
  for _ in 1 2 3 4 5; do
    xdotool windowfocus --sync "$login" 2>/dev/null
    xdotool key Escape
    for _ in $(seq 20); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null || break
  done
else
  log_in_risk01
  # Without "Market" settings the servers' answer names the front.
  for _ in $(seq 300); do
    grep -q 'market connection [0-9]*: subscribe' "$SERVER_LOG" && break
    sleep 0.1
  done
  eval "$(xdotool getwindowgeometry --shell "$main")"
  # The close button sits at the right end of the program's own title bar;
  # the screen is wide enough for the main window's 1350 pixels.
  xdotool mousemove --sync $((X + WIDTH - 15)) $((Y + 15)) click 1
fi
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "program still running"
wait "$pid"
SESSION
chmod +x "$work/session.sh"

expected="延时任务线程已停止 VStateCube VBZMarketThread VLoginForm VMainForm VBZRisk VBZRiskRsp"
for mode in cancel login; do
  echo "--- $mode"
  run_desk_session 120 "$work/session.sh" "$mode"
  released=$(cat "$work"/tree/log/*.log \
    | sed -n 's/.*\[INFO \]\[\(延时任务线程已停止\|[A-Za-z]* released\)\].*/\1/p' | sed 's/ released//' | tr '\n' ' ')
  echo "release order: $released"
  [ "$released" = "$expected " ]
done
grep -q 'login of "risk01" on connection [0-9]* accepted' "$work/server.log" \
  || { echo "the server saw no login"; cat "$work/server.log"; exit 1; }
grep -q 'market connection [0-9]*: login broker=9999 user=md01' "$work/server.log" \
  && grep -q 'market connection [0-9]*: subscribe 4 instruments' "$work/server.log" \
  || { echo "the market front saw no login and subscription"; cat "$work/server.log"; exit 1; }
