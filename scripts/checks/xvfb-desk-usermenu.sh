#!/usr/bin/env bash
# The user menu of the real program on a virtual screen, logged in to the test
# risk server playing the usermenu scenario (its market front answering; the
# link drops for 30 s, 9 s after the login): the title bar's icon opens the
# menu with the user's name and "在线" on green; after the drop it shows
# "离线" on grey. The two states are told apart by the label's background in
# the screenshots, which go to build/shots/desk-usermenu for a person to look
# at. Bounded in time.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${TOLLEN_BUILD_DIR:-$top/build}
shots=$build/shots/desk-usermenu
rm -rf "$shots"
mkdir -p "$shots"

source "$top/scripts/desk-tree.sh"
desk_tree_with_server "$top/tests/server/scenarios/usermenu.json"
trap 'kill $server 2>/dev/null; cp "$work"/tree/log/*.log "$work/server.log" "$shots"/ 2>/dev/null; rm -rf "$work"' EXIT

desk_session <<'SESSION'
# Pixels of one colour where the menu opens, below the window's top-left corner.
pixels() {
  convert "$SHOTS/$1.png" -crop 330x420+0+30 +repage -format %c histogram:info:- \
    | awk -v c="$2" 'toupper($0) ~ c { n += $1 } END { print n + 0 }'
}
open_menu() {
  xdotool mousemove --sync 17 19 click 1
}
log_in_risk01
# The instruments' loading notice goes once the market list is in.
sleep 3
open_menu
shot usermenu-online
[ "$(pixels usermenu-online '#00FF00')" -ge 100 ] || fail "the menu shows no green online state"
xdotool key Escape
shot usermenu-closed

wait_server 'drop of every link'
# The notice of the lost link closes by itself after 5 s; the link stays down.
sleep 7
open_menu
shot usermenu-offline
[ "$(pixels usermenu-offline '#B9B9B9')" -ge 100 ] || fail "the menu shows no grey offline state"
[ "$(pixels usermenu-offline '#00FF00')" -eq 0 ] || fail "the menu still shows green"
xdotool key Escape

quit_by_close_button
SESSION

run_desk_session 150 "$work/session.sh"
grep -q 'login of "risk01" on connection [0-9]* accepted' "$work/server.log" \
  || { echo "the server saw no login"; cat "$work/server.log"; exit 1; }
echo "user menu: online and offline states checked"
