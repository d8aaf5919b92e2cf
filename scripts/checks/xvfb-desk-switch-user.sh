#!/usr/bin/env bash
# A switch of user in the real program on a virtual screen, logged in to the
# test risk server playing the session scenario: risk01 logs in, the user
# menu's "切换用户" brings the login dialog back over the main window, a wrong
# password for the second user is refused and the dialog shows why and takes
# input again; the right password then logs that user in. Screenshots go to
# build/shots/desk-switch-user for a person to look at. Bounded in time.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${TOLLEN_BUILD_DIR:-$top/build}
shots=$build/shots/desk-switch-user
rm -rf "$shots"
mkdir -p "$shots"

source "$top/scripts/desk-tree.sh"
desk_tree_with_server "$top/tests/server/scenarios/session.json"
trap 'kill $server 2>/dev/null; cp "$work"/tree/log/*.log "$work/server.log" "$shots"/ 2>/dev/null; rm -rf "$work"' EXIT

desk_session <<'SESSION'
log_in_risk01
keep_keys 风控员密码
sleep 3

# The user menu opens below the title bar's icon; its second button switches.
xdotool mousemove --sync 17 19 click 1
shot menu
xdotool mousemove --sync 248 79 click 1
timeout 10 xdotool search --sync --onlyvisible --name '^Tollen$' > /dev/null || fail "the login dialog did not come back"
shot switch-open
xdotool key ctrl+a
xdotool type --delay 30 风控员
xdotool key Tab ctrl+a
xdotool type --delay 30 wrong-pw
xdotool key Return
wait_server 'login of "风控员" on connection 1 refused'
box=$(timeout 10 xdotool search --sync --onlyvisible --name '^提示$' | head -1)
[ -n "$box" ] || fail "the refusal is not shown"
shot switch-refused
xdotool windowfocus --sync "$box"
xdotool key Return
# The box is gone before the dialog is typed into: on a loaded machine it
# can still stand over the password field a second later.
for _ in $(seq 100); do
  xdotool search --onlyvisible --name '^提示$' > /dev/null || break
  sleep 0.1
done
xdotool search --onlyvisible --name '^提示$' > /dev/null && fail "the refusal box does not close"
shot switch-input

# The box took the focus away: back into the password field, which lies at
# the same place of the dialog as on the first screen.
xdotool windowfocus --sync "$login"
eval "$(xdotool getwindowgeometry --shell "$login")"
xdotool mousemove --sync $((X + 296)) $((Y + 183)) click 1
sleep 0.3
xdotool key ctrl+a
xdotool type --delay 30 密码
xdotool key Return
wait_server 'login of "风控员" on connection 1 accepted'
sleep 2
xdotool mousemove --sync 17 19 click 1
shot switched
xdotool key Escape

quit_by_close_button
SESSION

run_desk_session 150 "$work/session.sh"
echo "switch of user: refusal shown in the dialog, then the second user logged in"
