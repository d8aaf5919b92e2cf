#!/usr/bin/env bash
# The desktop program on a virtual screen against the test risk server playing
# the tree scenario: the accounts arrive children first, the login answer
# comes late, the link drops once. The program logs in, builds the account
# tree, finds accounts through the search box, reconnects, ignores the login
# its reconnect makes, and shuts down when its window closes. Screenshots go
# to build/shots/desk-tree for a person to look at. Bounded in time.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${TOLLEN_BUILD_DIR:-$top/build}
shots=$build/shots/desk-tree
rm -rf "$shots"
mkdir -p "$shots"

source "$top/scripts/desk-tree.sh"
desk_tree_with_server "$top/tests/server/scenarios/tree.json"
trap 'kill $server 2>/dev/null; cp "$work"/tree/log/*.log "$work/server.log" "$shots"/ 2>/dev/null; rm -rf "$work"' EXIT

cat > "$work/session.sh" <<'SESSION'
#!/usr/bin/env bash
set -u
cd "$TREE/bin"
rm -f ../log/*.log
./tollen_desk & pid=$!
source "$DESK_SESSION"
# Its own shot and wait_server: of one window, and of the n-th line.
shot() { import -window "$1" "$SHOTS/$2.png" || fail "no screenshot $2"; }
# Waits up to 20 seconds for the n-th server log line holding the text (the
# desk's own log is written in batches).
wait_server() {
  for _ in $(seq 200); do
    [ "$(grep -c -- "$1" "$SERVER_LOG")" -ge "$2" ] && return 0
    sleep 0.1
  done
  fail "no server log line: $1"
}
type_risk01
sleep 0.3
shot "$login" login_input
xdotool key Return
# The server answers the login 1.5 seconds late.
sleep 0.6
shot "$login" login_busy
find_main_risk01
# The accounts, then the change of one account's name.
wait_server 'push onSubscribeChildAcct' 1
sleep 0.5
# Finding an account in the search box (top left of the tree's dock) opens
# its branch.
eval "$(xdotool getwindowgeometry --shell "$main")"
xdotool mousemove --sync $((X + 120)) $((Y + 67)) click 1
for account in 800101 900102; do
  xdotool type --delay 30 "$account"
  xdotool key Return
  sleep 0.2
  xdotool key ctrl+a BackSpace
done
sleep 0.5
shot "$main" main_tree
wait_server 'drop of every link' 1
sleep 1.5
shot "$main" main_link_down
# Logged in again by itself, and the accounts sent again: the login dialog
# is not the one that asked, and no account gets a second row.
wait_server 'on connection 2 accepted' 1
wait_server 'push onSubscribeChildAcct' 2
sleep 1
shot "$main" main_relogin
# A notice of the reconnect may still be up (it closes by itself after 5 s and
# takes the clicks while it is): click the close button until the program ends.
quit_by_close_button
SESSION
chmod +x "$work/session.sh"

run_desk_session 150 "$work/session.sh"
grep -q '登录对话框未发起登录,忽略登录结果 code=0' "$work"/tree/log/*.log \
  || { echo "the login dialog took the login of the reconnect"; exit 1; }
# Every account of the scenario reached the tree, twice (before and after the
# drop), and the modify once.
received=$(cat "$work"/tree/log/*.log | grep -c '收到账号 Account:' || true)
[ "$received" -ge 23 ] || { echo "the tree received $received account pushes"; exit 1; }
ls "$shots"
