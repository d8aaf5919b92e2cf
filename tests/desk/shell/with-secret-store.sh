#!/bin/sh
# Runs a test program inside a D-Bus session of its own, with an unlocked
# keyring serving the secret store and a fresh, empty home folder. The keyring
# daemon ends with the session.
set -u
home=$(mktemp -d "${TMPDIR:-/tmp}/tollen-secrets.XXXXXX")
mkdir -m 700 "$home/run"
HOME=$home XDG_RUNTIME_DIR=$home/run XDG_DATA_HOME=$home/share XDG_CONFIG_HOME=$home/config \
  dbus-run-session -- sh -c 'printf test | gnome-keyring-daemon --unlock --components=secrets >/dev/null; "$@"' sh "$@"
status=$?
rm -rf "$home"
exit $status
