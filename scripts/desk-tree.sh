# Sourced by the checks that run the real desktop program: a copy of the
# runnable tree in a fresh folder $work, and the test risk server playing a
# scenario, named as the default address of the copy's settings.
# Needs $top and $build; sets $work, $server and $address; the exit trap
# stops the server and removes the folder.

# desk_tree_with_server <scenario file>
desk_tree_with_server() {
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  cp -r "$build/tree" "$work/tree"
  "$build/tests/server/tollen_test_server" --scenario "$1" --seconds 300 > "$work/server.log" & server=$!
  trap 'kill $server 2>/dev/null; rm -rf "$work"' EXIT
  address=
  for _ in $(seq 100); do
    address=$(sed -n 's/.*listening on \(127\.0\.0\.1:[0-9]*\),.*/\1/p' "$work/server.log")
    [ -n "$address" ] && break
    sleep 0.1
  done
  [ -n "$address" ] || { echo "no test risk server"; cat "$work/server.log"; exit 1; }
  printf '[General]\nIpPort=%s\n' "$address" > "$work/tree/config/guiconfig_se.ini"
}
