#!/bin/sh
# Runs a test program inside a D-Bus session of its own, with an unlocked
# keyring serving the secret store and a fresh, empty home folder. The keyring
# daemon runs in the foreground of the session's shell, which ends it after
# the program: left to itself it can outlive the session.
set -u
home=$(mktemp -d "${TMPDIR:-/tmp}/tollen-secrets.XXXXXX")
mkdir -m 700 "$home/run"
HOME=$home XDG_RUNTIME_DIR=$home/run XDG_DATA_HOME=$home/share XDG_CONFIG_HOME=$home/config \
  dbus-run-session -- sh -c '
    printf test | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null &
    daemon=$!
    # Up to 10 s for the store to show on the bus.
    tries=0
    until dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q true; do
      tries=$((tries + 1))
      if [ "$tries" -ge 200 ] || ! kill -0 "$daemon" 2>/dev/null; then
        echo "with-secret-store: the keyring did not start" >&2
        break
      fi
      sleep 0.05
    done
    "$@"
    status=$?
    kill "$daemon" 2>/dev/null
    wait "$daemon" 2>/dev/null
    exit $status' sh "$@"
status=$?
rm -rf "$home"
exit $status
