# Sourced by the session scripts of the desktop checks, on their virtual
# screen, once the program runs as $pid in $TREE/bin: the steps they share.
# Screenshots go to $SHOTS, the test server logs to $SERVER_LOG.

fail() { echo "$1"; kill "$pid" 2>/dev/null; exit 1; }
shot() { sleep 0.7; import -window root "$SHOTS/$1.png" || fail "no screenshot $1"; }

# wait_server <text>: until the test server's log shows it (60 s at most: a
# login on a loaded machine took longer than 20 s).
wait_server() {
  for _ in $(seq 600); do
    grep -q -- "$1" "$SERVER_LOG" && return 0
    sleep 0.1
  done
  fail "no server log line: $1"
}

# type_risk01: finds the login dialog ($login) and types risk01's name and
# password into it, not yet sent.
type_risk01() {
  login=$(timeout 20 xdotool search --sync --onlyvisible --name '^Tollen$' | head -1)
  [ -n "$login" ] || fail "no login dialog"
  xdotool windowfocus --sync "$login"
  sleep 0.3
  xdotool type --delay 30 risk01
  xdotool key Tab
  xdotool type --delay 30 pw01
}

# keep_keys <text>: maps each character of the text onto a spare key for the
# rest of the session. xdotool types a character the keyboard map lacks by
# mapping a key for a moment; on a loaded machine the program can read that
# key after it is unmapped again, and gets another character.
keep_keys() {
  local free
  free=($(xmodmap -pke | awk 'NF == 3 && $3 == "=" { print $2 }' | sort -rn))
  local codes
  codes=($(python3 -c 'import sys; print(" ".join("U%04X" % ord(c) for c in sys.argv[1]))' "$1"))
  ((${#free[@]} >= ${#codes[@]})) || fail "no spare keys for $1"
  local i
  for i in "${!codes[@]}"; do
    xmodmap -e "keycode ${free[$i]} = ${codes[$i]}" || fail "cannot map ${codes[$i]}"
  done
}

# find_main_risk01: sets $main (the main window titled risk01, moved to the
# top left corner).
find_main_risk01() {
  main=$(timeout 20 xdotool search --sync --onlyvisible --name '^risk01$' | head -1)
  [ -n "$main" ] || fail "no main window titled risk01"
  xdotool windowmove --sync "$main" 0 0
}

# log_in_risk01: risk01 logs in from the login dialog; sets $login (the
# dialog) and $main (the main window, moved to the top left corner).
log_in_risk01() {
  type_risk01
  xdotool key Return
  find_main_risk01
}

# quit_by_close_button: clicks the main window's close button until the
# program ends (a busy machine may let a click pass), 4 tries at most; the
# program's exit status.
quit_by_close_button() {
  eval "$(xdotool getwindowgeometry --shell "$main")"
  for _ in 1 2 3 4; do
    xdotool mousemove --sync $((X + WIDTH - 15)) $((Y + 15)) click 1
    for _ in $(seq 30); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null || break
    sleep 1
  done
  kill -0 "$pid" 2>/dev/null && fail "program still running"
  wait "$pid"
}
