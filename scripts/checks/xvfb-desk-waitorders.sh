#!/usr/bin/env bash
# The waiting orders panel of the real program on a virtual screen, logged in
# to the test risk server, which answers the first order query with three
# orders (two accounts sharing a local order number, one order all traded)
# and pushes a fourth: the rows with their direction, offset and status
# labels; "撤销当前" on a row reaches the server as a cancel whose 152 bytes
# match the row, and an order query follows about 3 seconds later; "撤销所有"
# sends one cancel per shown row, and the program quits at once, with the
# refresh still queued, cleanly. The message boxes are answered with the
# keyboard (frameless boxes may draw black without a compositor): what
# counts is what the server recorded. Runs on a copy of the runnable tree,
# bounded in time. TOLLEN_SHOT_DIR=<folder> keeps the screenshots.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${TOLLEN_BUILD_DIR:-$top/build}
source "$top/scripts/desk-tree.sh"
desk_tree_with_server "$top/tests/server/scenarios/waitorders.json"

desk_session <<'SESSION'
count() { grep -c ": $1 " "$SERVER_LOG"; }
# Answers the question box with its default button, "是".
confirm() {
  box=$(timeout 10 xdotool search --sync --onlyvisible --name '^问询$' | head -1)
  [ -n "$box" ] || fail "no question box"
  xdotool windowfocus --sync "$box"
  sleep 0.3
  shot "$1"
  xdotool key Return
}
type_risk01
# A risk-control user, not a futures account (which may not cancel): the
# box "期货账号" left of the user field, ticked for a new user, cleared.
eval "$(xdotool getwindowgeometry --shell "$login")"
xdotool mousemove --sync $((X + (WIDTH - 240) / 2 - 32)) $((Y + 2 * HEIGHT / 5 + 20)) click 1
sleep 0.3
xdotool key Return
find_main_risk01
# The pushed order comes 2.5 s after the login; the start-up dialog goes
# once the market login is under way.
for _ in $(seq 100); do
  grep -q 'push onRtnOrder' "$SERVER_LOG" && grep -q 'market connection [0-9]*: login' "$SERVER_LOG" && break
  sleep 0.1
done
sleep 2
# The waiting orders dock sits right of the account tree, below the funds.
row_x=770 row_y=293
shot waitorders-panel
xdotool mousemove --sync "$row_x" "$row_y" click 1
xdotool key End
shot waitorders-panel-right
xdotool key Home

# "撤销当前" on the first row, confirmed with the default button.
xdotool mousemove --sync "$row_x" "$row_y" click 3
sleep 0.5
shot waitorders-menu
xdotool key Down Down Down Return
confirm waitorders-question
for _ in $(seq 100); do [ "$(count reqOrderAction)" -ge 1 ] && break; sleep 0.1; done
[ "$(count reqOrderAction)" = 1 ] || fail "no cancel at the server"
# The delayed refresh, and its answers back in the table.
for _ in $(seq 80); do [ "$(count reqQryOrder)" -ge 2 ] && break; sleep 0.1; done
[ "$(count reqQryOrder)" = 2 ] || fail "no order query after the cancel"
sleep 1.5
shot waitorders-refreshed

# "撤销所有": one cancel per shown row, then quit within the 3 seconds.
xdotool mousemove --sync "$row_x" "$row_y" click 3
sleep 0.5
xdotool key Down Down Return
confirm waitorders-question-all
for _ in $(seq 50); do [ "$(count reqOrderAction)" -ge 4 ] && break; sleep 0.1; done
shot waitorders-cancelled-all
xdotool mousemove --sync 1335 15 click 1
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "program still running"
wait "$pid" || fail "the program ended with $?"
SESSION

run_desk_session 120 "$work/session.sh"

# The server's record of the requests: every cancel's bytes against the
# order it names, the query about 3 s after the first cancel, none after the
# cancel of all (the program had quit).
/usr/bin/python3 - "$work/server.log" <<'READ'
import re
import struct
import sys

orders = {  # (account, order reference): broker, front, session, instrument
    ("300002", "11"): ("9999", 1, 21, "rb2605"),
    ("300003", "12"): ("9999", 2, 22, "au2606"),
    ("300003", "14"): ("9999", 2, 22, "MA609"),
}

def field(text, width):
    data = text.encode("gbk")
    assert len(data) < width, text
    return data + bytes(width - len(data))

def expected(account, ref):
    broker, front, session, instrument = orders[(account, ref)]
    record = (field(broker, 11) + field(account, 13) + bytes(4) + field(ref, 13) + bytes(7)
              + struct.pack("<ii", front, session) + bytes(60) + field(instrument, 31) + bytes(5))
    assert len(record) == 152
    return record

def seconds(line):
    h, m, s = line.split()[0].split(":")
    return int(h) * 3600 + int(m) * 60 + float(s)

lines = open(sys.argv[1], encoding="utf-8").read().splitlines()
cancels = [l for l in lines if ": reqOrderAction " in l]
queries = [l for l in lines if ": reqQryOrder " in l]
assert len(cancels) == 4, cancels
named = []
for line in cancels:
    record = bytes.fromhex(re.search(r"record=([0-9a-f]+)", line).group(1))
    account = record[11:24].split(b"\0")[0].decode()
    ref = record[28:41].split(b"\0")[0].decode()
    assert record == expected(account, ref), (account, ref, record.hex())
    named.append((account, ref))
assert sorted(named[1:]) == sorted(orders), named
# A machine slow enough to take over 3 s to quit lets the queued refresh go
# first: it may come, but only as that refresh.
assert len(queries) in (2, 3), queries
delay = seconds(queries[1]) - seconds(cancels[0])
assert 2.5 <= delay <= 5.5, delay
if len(queries) == 3:
    late = seconds(queries[2]) - seconds(cancels[-1])
    assert late >= 2.5, late
    print("the quit came after the queued refresh:", round(late, 1), "s")
print("cancelled", named[0], "then", len(named) - 1, "rows; query", round(delay, 1), "s after the first cancel")
READ
echo "waiting orders panel: rows, cancel one, delayed query, cancel all and the quit with a query queued checked"
