# Sourced by the desktop checks. start_risk_server <scenario file>: starts the
# test risk server playing the scenario (log in $work/server.log, pid in
# $server) and names its address in the settings of the tree copy $work/tree.
start_risk_server() {
  local address=
  "$build/tests/server/tollen_test_server" --scenario "$1" --seconds 300 > "$work/server.log" & server=$!
  for _ in $(seq 100); do
    address=$(sed -n 's/.*listening on \(127\.0\.0\.1:[0-9]*\),.*/\1/p' "$work/server.log")
    [ -n "$address" ] && break
    sleep 0.1
  done
  [ -n "$address" ] || { echo "no test risk server"; cat "$work/server.log"; return 1; }
  printf '[General]\nIpPort=%s\n' "$address" > "$work/tree/config/guiconfig_se.ini"
}
