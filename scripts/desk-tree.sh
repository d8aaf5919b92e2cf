# Sourced by the checks that run the real desktop program and by run.sh's
# demo: a copy of the runnable tree in a fresh folder, and the test risk
# server playing a scenario (with its market front), named as the default
# address of the copy's settings; for the checks, the session that drives
# the program on a virtual screen. Needs $build ($top for the sessions).

# start_test_server <scenario file> <log file> <seconds, 0: until stopped>
# Sets $server (its process id) and $address (its host:port).
start_test_server() {
  "$build/tests/server/tollen_test_server" --scenario "$1" --seconds "$3" > "$2" & server=$!
  address=
  for _ in $(seq 100); do
    address=$(sed -n 's/.*listening on \(127\.0\.0\.1:[0-9]*\),.*/\1/p' "$2")
    [ -n "$address" ] && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$address" ] || { echo "no test risk server"; cat "$2"; return 1; }
}

# point_tree_at <tree folder> <host:port>: the program of that tree logs in there.
point_tree_at() {
  printf '[General]\nIpPort=%s\n' "$2" > "$1/config/guiconfig_se.ini"
}

# desk_tree_with_server <scenario file>
# For checks: sets $work (removed at exit), $server and $address; the copy is
# $work/tree, the server's log $work/server.log. Screenshots go to $shots:
# kept if the check set it, else TOLLEN_SHOT_DIR, else a folder in $work.
desk_tree_with_server() {
  work=$(mktemp -d)
  server=
  trap 'kill $server 2>/dev/null; rm -rf "$work"' EXIT
  cp -r "$build/tree" "$work/tree"
  start_test_server "$1" "$work/server.log" 300 || exit 1
  point_tree_at "$work/tree" "$address"
  # The scenario's forced-close message raises the reminder, whose popup would
  # take the clicks and keys meant for the windows under test: no alerts.
  sqlite3 "$work/tree/config/localdb.db" \
    "update cfgsystem set paramvalue='5' where groupname='RiskRemind' and paramname='Type'"
  shots=${shots:-${TOLLEN_SHOT_DIR:-$work/shots}}
  mkdir -p "$shots"
}

# desk_session <<'SESSION' ... SESSION: writes $work/session.sh, its input
# after the start the sessions share: the program runs from the copy's bin
# folder as $pid, and the steps of desk-session.sh are at hand.
desk_session() {
  printf '%s\n' '#!/usr/bin/env bash' 'set -u' 'cd "$TREE/bin"' './tollen_desk & pid=$!' 'source "$DESK_SESSION"' \
    > "$work/session.sh"
  cat >> "$work/session.sh"
  chmod +x "$work/session.sh"
}

# run_desk_session <seconds> <session script> [its arguments]: runs it on a
# virtual screen, bounded in time, with a secret store of its own (the login
# dialog remembers the password, and without an unlocked store the keyring's
# prompt would take the input). The session gets DESK_SESSION, TREE, SHOTS
# and SERVER_LOG ($work/server.log unless the caller sets it).
run_desk_session() {
  local seconds=$1
  shift
  DESK_SESSION=$top/scripts/desk-session.sh TREE=$work/tree SHOTS=$shots SERVER_LOG=${SERVER_LOG:-$work/server.log} \
    timeout "$seconds" xvfb-run -a -s '-screen 0 1600x900x24' "$top/tests/desk/shell/with-secret-store.sh" "$@"
}
