#!/usr/bin/env bash
# Builds everything and runs every test: the main suite with ctest, then each
# extra check under scripts/checks/ (sanitizer builds, fuzzing).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/build.sh"
build=${TOLLEN_BUILD_DIR:-$top/build}

passed=0 failed=0
run_check() {
  local name=$1; shift
  echo "=== $name"
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "=== $name FAILED"; fi
}

# The runnable tree is what a newcomer opens first: no test may write into it.
stamp=$(mktemp)
trap 'rm -f "$stamp"' EXIT
untouched_tree() {
  local written
  written=$(find "$build/tree" -newer "$stamp" -type f)
  [ -z "$written" ] || { echo "written into the runnable tree by a test:"; echo "$written"; return 1; }
}

for check in "$top"/scripts/checks/*.sh; do
  [ -e "$check" ] || continue
  run_check "$(basename "$check" .sh)" bash "$check"
done
run_check ctest ctest --test-dir "$build" --output-on-failure -j"${TOLLEN_JOBS:-$(nproc)}" --timeout 600
run_check untouched-tree untouched_tree

echo "checks: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
