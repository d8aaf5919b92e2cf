# Sourced by the checks that run the real desktop program and by run.sh's
# demo: a copy of the runnable tree in a fresh folder, and the test risk
# server playing a scenario (with its market front), named as the default
# address of the copy's settings. Needs $build.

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
# $work/tree, the server's log $work/server.log.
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
}
