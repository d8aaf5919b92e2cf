#!/usr/bin/env bash
# The close dialog of the real program on a virtual screen refuses to close
# at a price it does not have: the test risk server pushes a long position in
# an instrument whose ticks from the test market front carry no prices (last,
# best and limits absent); "全平" brings the refusal box and its log line, and
# no order reaches the server. Runs on a copy of the runnable tree, bounded
# in time. TOLLEN_SHOT_DIR=<folder> keeps the screenshots.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${TOLLEN_BUILD_DIR:-$top/build}
source "$top/scripts/desk-tree.sh"
desk_tree_with_server "$top/tests/server/scenarios/noprices.json"

desk_session <<'SESSION'
log_in_risk01
# The position, then a few of the front's ticks without prices.
wait_server 'market connection [0-9]*: subscribe'
sleep 2
xdotool mousemove --sync 671 423 click 1   # "持仓汇总"
shot positions
xdotool mousemove --sync 700 293 click --repeat 2 --delay 80 1
dialog=$(timeout 10 xdotool search --sync --onlyvisible --name '^平仓$' | head -1)
[ -n "$dialog" ] || fail "no close-position dialog"
shot close-dialog
eval "$(xdotool getwindowgeometry --shell "$dialog")"
xdotool mousemove --sync $((X + 202)) $((Y + 235)) click 1   # "全平"
refusal=$(timeout 10 xdotool search --sync --onlyvisible --name '^错误$' | head -1)
[ -n "$refusal" ] || fail "no refusal for a close without a price"
shot refusal
xdotool key Return
sleep 0.3
xdotool key Escape
sleep 0.5
quit_by_close_button
SESSION

run_desk_session 120 "$work/session.sh"

cat "$work"/tree/log/*.log | grep -q '无法获取合约IF2512的行情价格,不能平仓' \
  || { echo "the refusal is not in the program's log"; exit 1; }
! grep -q ': reqInputOrder ' "$work/server.log" || { echo "an order without a price reached the server"; exit 1; }
echo "close dialog: a tick without prices refused, no order sent"
