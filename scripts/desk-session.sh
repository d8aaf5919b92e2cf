# Sourced by the session scripts of the desktop checks, on their virtual
# screen, once the program runs as $pid in $TREE/bin: the steps they share.
# Screenshots go to $SHOTS, the test server logs to $SERVER_LOG.

fail() { echo "$1"; kill "$pid" 2>/dev/null; exit 1; }
shot() { sleep 0.7; import -window root "$SHOTS/$1.png" || fail "no screenshot $1"; }

# wait_server <text>: until the test server's log shows it (20 s at most).
wait_server() {
  for _ in $(seq 200); do
    grep -q -- "$1" "$SERVER_LOG" && return 0
    sleep 0.1
  done
  fail "no server log line: $1"
}

# log_in_risk01: risk01 logs in from the login dialog; sets $login (the
# dialog) and $main (the main window, moved to the top left corner).
log_in_risk01() {
  login=$(timeout 20 xdotool search --sync --onlyvisible --name '^Tollen$' | head -1)
  [ -n "$login" ] || fail "no login dialog"
  xdotool windowfocus --sync "$login"
  sleep 0.3
  xdotool type --delay 30 risk01
  xdotool key Tab
  xdotool type --delay 30 pw01
  xdotool key Return
  main=$(timeout 20 xdotool search --sync --onlyvisible --name '^risk01$' | head -1)
  [ -n "$main" ] || fail "no main window titled risk01"
  xdotool windowmove --sync "$main" 0 0
}
