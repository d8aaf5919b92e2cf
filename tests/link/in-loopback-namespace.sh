#!/bin/sh
# Runs a test program in a network namespace of its own, where loopback is the
# only interface. Where the machine allows no such namespace (no user
# namespaces), the program runs as it is and is told so, to skip.
if unshare -rn true 2>/dev/null; then
  exec unshare -rn "$@"
fi
TOLLEN_NO_NETNS=1 exec "$@"
