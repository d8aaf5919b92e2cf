#!/usr/bin/env bash
# The positions panel of the real program on a virtual screen, logged in to
# the test risk server, which pushes two positions, and to its test market
# front: the rows shown, their live columns after ticks, a column widened, a
# double-click opening the close-position dialog whose "平今" reaches the
# server and closes it, a confirmed force close reaching the server; the
# widened column survives a restart through the header state file. Runs on a copy of
# the runnable tree, bounded in time. TOLLEN_SHOT_DIR=<folder> keeps the
# screenshots.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${TOLLEN_BUILD_DIR:-$top/build}
source "$top/scripts/desk-tree.sh"
desk_tree_with_server "$top/tests/server/scenarios/positions.json"

desk_session <<'SESSION'
login=$(timeout 20 xdotool search --sync --onlyvisible --name '^Tollen$' | head -1)
[ -n "$login" ] || fail "no login dialog"
xdotool windowfocus --sync "$login"
sleep 0.3
# The second run finds the user remembered: type over it.
eval "$(xdotool getwindowgeometry --shell "$login")"
xdotool key ctrl+a
xdotool type --delay 30 risk01
# Into the password field with the mouse: a first click may only close the
# user list's completion popup.
for _ in 1 2; do
  xdotool mousemove --sync $((X + (WIDTH - 240) / 2 + 100)) $((Y + 2 * HEIGHT / 5 + 56)) click 1
  sleep 0.2
done
xdotool key ctrl+a
xdotool type --delay 30 pw01
if [ "$RUN" = 1 ]; then
  # Untick "期货账号": the risk user's login carries the force-close right.
  # The second run gets it unticked from the remembered login.
  xdotool mousemove --sync $((X + (WIDTH - 240) / 2 - 32)) $((Y + 2 * HEIGHT / 5 + 20)) click 1
  sleep 0.3
fi
shot "login-$RUN"
xdotool key Return
main=$(timeout 20 xdotool search --sync --onlyvisible --name '^risk01$' | head -1)
[ -n "$main" ] || fail "no main window titled risk01"
xdotool windowmove --sync "$main" 0 0
sleep 1.5
# The tab "持仓汇总" below the waiting-orders dock of the default arrangement.
xdotool mousemove --sync 671 423 click 1
shot "positions-$RUN"
if [ "$RUN" = 1 ]; then
  # Widen "合约代码" by dragging its right border.
  xdotool mousemove --sync 844 268 mousedown 1 mousemove --sync 894 268 mousemove --sync 944 268 mouseup 1
  # Ticks of the test market front rewrite the live columns.
  for _ in $(seq 300); do
    grep -q 'market connection [0-9]*: subscribe' "$SERVER_LOG" && break
    sleep 0.1
  done
  sleep 2
  shot positions-ticked
  # The first row: the close-position dialog; "平今" sends today's volume.
  xdotool mousemove --sync 791 293 click --repeat 2 --delay 80 1
  dialog=$(timeout 10 xdotool search --sync --onlyvisible --name '^平仓$' | head -1)
  [ -n "$dialog" ] || fail "no close-position dialog"
  shot close-dialog
  eval "$(xdotool getwindowgeometry --shell "$dialog")"
  xdotool mousemove --sync $((X + 225)) $((Y + 205)) click 1
  sleep 1.5
  if xdotool search --onlyvisible --name '^平仓$' >/dev/null; then shot close-left-open; fail "the dialog stayed open"; fi
  # "强平持仓" from the row's menu, confirmed with the default button.
  xdotool mousemove --sync 791 293 click 3
  sleep 0.5
  xdotool mousemove --sync 831 305 click 1
  shot force-close-question
  xdotool key Return
  sleep 1.5
fi
xdotool mousemove --sync 1335 15 click 1
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "program still running"
wait "$pid"
SESSION

state=$work/tree/config/VInvPstView.view
RUN=1 run_desk_session 120 "$work/session.sh"
[ "$(grep -c ': reqInputOrder ' "$work/server.log")" = 2 ] \
  || { echo "expected today's close and the force close at the server"; grep reqInputOrder "$work/server.log"; exit 1; }
[ -s "$state" ] || { echo "closing the window saved no positions header state"; exit 1; }
cp "$state" "$work/first.view"
RUN=2 run_desk_session 120 "$work/session.sh"
cmp -s "$state" "$work/first.view" || { echo "the header state did not survive the restart"; exit 1; }
cmp -s "$work/tree/config/VInvPstView.bac.view" "$work/first.view" || { echo "no backup of the first state"; exit 1; }
echo "positions panel: rows, live columns, close dialog, force close, header state checked"
