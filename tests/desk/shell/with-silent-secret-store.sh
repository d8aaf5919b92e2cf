#!/bin/sh
# Runs a test program inside a D-Bus session of its own whose secret store
# never answers (the program given first owns its name), with a fresh, empty
# home folder. The store ends with the session.
set -u
store=$1
shift
home=$(mktemp -d "${TMPDIR:-/tmp}/tollen-silent.XXXXXX")
mkdir -m 700 "$home/run"
HOME=$home XDG_RUNTIME_DIR=$home/run XDG_DATA_HOME=$home/share XDG_CONFIG_HOME=$home/config \
  dbus-run-session -- sh -c '
    store=$1; ready=$2; shift 2
    "$store" "$ready" &
    tries=0
    while [ ! -e "$ready" ] && [ $tries -lt 100 ]; do sleep 0.1; tries=$((tries + 1)); done
    [ -e "$ready" ] || { echo "the silent secret store did not start" >&2; exit 1; }
    "$@"
    status=$?
    kill $! 2>/dev/null
    exit $status' sh "$store" "$home/ready" "$@"
status=$?
rm -rf "$home"
exit $status
