#!/usr/bin/env bash
# The main window of the real program on a virtual screen, logged in to the
# test risk server: the docks in their default arrangement (from the layout
# file the build made), the title-bar menu and a font size chosen from it;
# closing the window saves the user's layout. Runs on a copy of the runnable
# tree, bounded in time. TOLLEN_SHOT_DIR=<folder> keeps the screenshots.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${TOLLEN_BUILD_DIR:-$top/build}
source "$top/scripts/desk-tree.sh"
desk_tree_with_server "$top/tests/server/scenarios/session.json"

desk_session <<'SESSION'
log_in_risk01
eval "$(xdotool getwindowgeometry --shell "$main")"
[ "$WIDTH" = 1350 ] && [ "$HEIGHT" = 800 ] || fail "main window is ${WIDTH}x${HEIGHT}"
shot main-default

# The menu button sits left of the minimise, maximise and close buttons.
xdotool mousemove --sync $((X + WIDTH - 107)) $((Y + 17)) click 1
shot main-menu
# "字体大小", then its third entry "超大字体".
xdotool key Down Down Right Down Down Return
shot main-font-big

xdotool mousemove --sync $((X + WIDTH - 15)) $((Y + 15)) click 1
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "program still running"
wait "$pid"
SESSION

run_desk_session 120 "$work/session.sh"
grep -q 'login of "risk01" on connection [0-9]* accepted' "$work/server.log" \
  || { echo "the server saw no login"; cat "$work/server.log"; exit 1; }
[ -s "$work/tree/bin/UserLayoutData.lyt" ] || { echo "closing the window saved no layout"; exit 1; }
grep -q 'VMainForm released' "$work"/tree/log/*.log || { echo "the main window was not released"; exit 1; }
[ -s "$work/tree/config/VInvPstView.view" ] || { echo "closing the window saved no positions header state"; exit 1; }
echo "main window: default arrangement, menu, font size and the saved layout checked"
