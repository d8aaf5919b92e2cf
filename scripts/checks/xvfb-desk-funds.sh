#!/usr/bin/env bash
# The funds panel of the real program on a virtual screen, logged in to the
# test risk server, which sends the funds of a small tree and, six seconds
# after the login, a position of its first account, which the test market
# front's ticks then value: the rows (market value "--" drawn 0.00), the
# market value after the ticks, the panel's menu, the statistics dialog with
# its totals row, and the panel's export read back. Runs on a copy of the
# runnable tree, bounded in time. TOLLEN_SHOT_DIR=<folder> keeps the
# screenshots.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${TOLLEN_BUILD_DIR:-$top/build}
source "$top/scripts/desk-tree.sh"
desk_tree_with_server "$top/tests/server/scenarios/funds.json"

desk_session <<'SESSION'
log_in_risk01
sleep 1.5
eval "$(xdotool getwindowgeometry --shell "$main")"
# The funds dock sits top right in the default arrangement; its first row,
# then the market value column, scrolled into sight.
row_x=$((X + 690)) row_y=$((Y + 90))
shot funds-panel
xdotool mousemove --sync "$row_x" "$row_y" click 1
xdotool key End Left Left Left Left Left Left Left
shot funds-panel-right
wait_server 'push onSubscribeInvestorPosition'
# The next tick values it within a second.
sleep 2
shot funds-panel-ticked
xdotool key Home

xdotool mousemove --sync "$row_x" "$row_y" click 3
shot funds-menu
xdotool key Down Return
dialog=$(timeout 10 xdotool search --sync --onlyvisible --name '^账号统计$' | head -1)
[ -n "$dialog" ] || fail "no statistics dialog"
shot funds-dialog
xdotool key Escape
sleep 0.5

xdotool mousemove --sync "$row_x" "$row_y" click 3
sleep 0.3
xdotool key Down Down Down Return
files=$(timeout 10 xdotool search --sync --onlyvisible --name '^Excel file$' | head -1)
[ -n "$files" ] || fail "no file dialog"
sleep 0.5
xdotool type --delay 20 "$EXPORT"
shot funds-file-dialog
xdotool key Return
shot funds-exported
for _ in $(seq 100); do [ -s "$EXPORT.xlsx" ] && break; sleep 0.1; done
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
exit 0
SESSION

EXPORT=$work/funds run_desk_session 120 "$work/session.sh"

# The export, read back: the three accounts under the panel's headers, the
# first one's market value from the ticks, the others' still "--" as text,
# the money as numbers.
/usr/bin/python3 - "$work/funds.xlsx" <<'READ'
import sys
import openpyxl
sheet = openpyxl.load_workbook(sys.argv[1])["TradingAccount"]
rows = list(sheet.iter_rows(values_only=True))
assert rows[0][:4] == ("账号", "账号名称", "昨日结存", "动态权益"), rows[0]
assert len(rows[0]) == 20, rows[0]
# In the order the records arrived.
funds = {r[0]: r for r in rows[1:]}
assert sorted(funds) == ["200001", "200002", "200003"], rows
assert isinstance(funds["200001"][12], (int, float)) and funds["200001"][12] > 0, funds["200001"]
assert funds["200002"][12] == "--" and funds["200003"][12] == "--", rows
assert abs(funds["200002"][3] - 734790) < 1e-6, funds["200002"]
print("export read back:", len(rows) - 1, "rows")
READ
echo "funds panel: rows, market value from the ticks, menu, statistics dialog and the export checked"
