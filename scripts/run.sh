#!/usr/bin/env bash
# Builds everything and starts the desktop program from the runnable tree.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/build.sh"
bin=${TOLLEN_BUILD_DIR:-$top/build}/tree/bin
if [ ! -x "$bin/tollen_desk" ]; then
  echo "Everything is built into $bin; the desktop program tollen_desk is not part of this build yet."
  exit 0
fi
cd "$bin"
exec ./tollen_desk "$@"
