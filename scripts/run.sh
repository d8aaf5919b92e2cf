#!/usr/bin/env bash
# Builds what is missing and starts the desktop program.
#
#   ./scripts/run.sh                                      the demo, unless servers are set up
#   ./scripts/run.sh --demo                               the demo
#   ./scripts/run.sh --servers host:port[,host:port...]   real risk servers
#
# The demo: the test risk server plays tests/server/scenarios/demo.json on
# loopback, with its market front ticking, and tollen_desk runs from a copy
# of the runnable tree whose settings name that server, so the runnable
# tree's own settings are never touched. Log in as risk01, password pw01.
# The servers stop when the program exits.
#
# --servers points the runnable tree's settings at those risk servers (one:
# the default address "IpPort"; several: the enabled rows of the server list,
# tried in the order given) and starts the program from the runnable tree.
# Without options a runnable tree whose settings already name a server starts
# the same way.
#
# TOLLEN_DEMO_DIR=<folder> keeps the demo's copy there (a copy already there
# is used as it stands); TOLLEN_DEMO_SCENARIO=<file> plays another scenario;
# TOLLEN_NO_BUILD=1 skips the build.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${TOLLEN_BUILD_DIR:-$top/build}

usage() {
  echo "usage: $0 [--demo | --servers host:port[,host:port...]]" >&2
  exit 2
}
mode=auto servers=
case "${1:-}" in
  "") ;;
  --demo) mode=demo; [ $# -eq 1 ] || usage ;;
  --servers) mode=servers; [ $# -eq 2 ] || usage; servers=$2 ;;
  *) usage ;;
esac

[ "${TOLLEN_NO_BUILD:-0}" = 1 ] || "$top/scripts/build.sh"
tree=$build/tree
[ -x "$tree/bin/tollen_desk" ] || { echo "no $tree/bin/tollen_desk: the build did not make it"; exit 1; }

gui_ini=$tree/config/guiconfig_se.ini
local_db=$tree/config/localdb.db

# set_general <ini file> <key> <value>: one key of the [General] group.
set_general() {
  local text=
  [ -f "$1" ] && text=$(cat "$1")
  printf '%s\n' "$text" | awk -v key="$2" -v value="$3" '
    $0 == "[General]" { print; if (!done) print key "=" value; done = 1; next }
    index($0, key "=") == 1 { next }
    NF { print }
    END { if (!done) { print "[General]"; print key "=" value } }' > "$1.new"
  mv "$1.new" "$1"
}

servers_set_up() {
  grep -q '^IpPort=..*' "$gui_ini" 2>/dev/null && return 0
  [ "$(sqlite3 "$local_db" 'select count(*) from cfgconnect where status = 1' 2>/dev/null || echo 0)" -gt 0 ]
}

if [ "$mode" = servers ]; then
  IFS=, read -r -a entries <<< "$servers"
  [ "${#entries[@]}" -gt 0 ] || usage
  for entry in "${entries[@]}"; do
    [[ $entry =~ ^[A-Za-z0-9._-]+:[0-9]{1,5}$ ]] || { echo "not a host:port: $entry" >&2; exit 2; }
  done
  set_general "$gui_ini" IpPorts "$(IFS='|'; echo "${entries[*]}")"
  if [ "${#entries[@]}" -eq 1 ]; then
    set_general "$gui_ini" IpPort "${entries[0]}"
  else
    # The login tries the enabled rows fastest first: the order given, as speeds.
    set_general "$gui_ini" IpPort ""
    sql="update cfgconnect set status = 0;"
    speed=${#entries[@]}
    for entry in "${entries[@]}"; do
      host=${entry%:*} port=${entry##*:}
      sql+="delete from cfgconnect where address = '$host' and port = $port;"
      sql+="insert into cfgconnect values ('$entry', '$host', $port, $speed, 0, 1, '');"
      speed=$((speed - 1))
    done
    sqlite3 "$local_db" "$sql"
  fi
  echo "the runnable tree's settings name ${servers//,/, }"
elif [ "$mode" = auto ] && ! servers_set_up; then
  mode=demo
fi

if [ "$mode" != demo ]; then
  cd "$tree/bin"
  exec ./tollen_desk
fi

source "$top/scripts/desk-tree.sh"
demo=${TOLLEN_DEMO_DIR:-}
if [ -z "$demo" ]; then
  demo=$(mktemp -d "${TMPDIR:-/tmp}/tollen-demo.XXXXXX")
  keep=0
else
  mkdir -p "$demo"
  keep=1
fi
server= desk=
# stop <pid>...: asks, then after five seconds forces.
stop() {
  kill "$@" 2>/dev/null || true
  for _ in $(seq 50); do
    local alive=0
    for pid in "$@"; do kill -0 "$pid" 2>/dev/null && alive=1; done
    [ $alive = 1 ] || return 0
    sleep 0.1
  done
  kill -9 "$@" 2>/dev/null || true
}
trap 'stop $desk $server; [ $keep = 1 ] || rm -rf "$demo"' EXIT
trap 'exit 130' INT TERM
[ -d "$demo/tree" ] || cp -r "$tree" "$demo/tree"
start_test_server "${TOLLEN_DEMO_SCENARIO:-$top/tests/server/scenarios/demo.json}" "$demo/server.log" 0
point_tree_at "$demo/tree" "$address"
echo "demo: test risk server and market front on $address (log: $demo/server.log); log in as risk01, password pw01"
cd "$demo/tree/bin"
# In the background, so that a signal to this script ends the program too.
./tollen_desk & desk=$!
wait $desk
