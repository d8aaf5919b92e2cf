#!/usr/bin/env bash
# Every GoogleTest case carries the lock of its program (cases of one program
# share its folder and must not run at the same time) and every label its
# program was given. Reads ctest's listing only; runs nothing.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${TOLLEN_BUILD_DIR:-$top/build}
ctest --test-dir "$build" --show-only=json-v1 | python3 -c '
import json, sys
bad = []
for test in json.load(sys.stdin)["tests"]:
    props = {p["name"]: p["value"] for p in test.get("properties", [])}
    if "SKIP_REGULAR_EXPRESSION" not in props:
        continue  # not a GoogleTest case
    if not props.get("RESOURCE_LOCK"):
        bad.append(test["name"] + ": no lock")
    labels = props.get("LABELS", [])
    if any(label in ("RESOURCE_LOCK", "WORKING_DIRECTORY", "ENVIRONMENT") for label in labels):
        bad.append(test["name"] + ": labels out of step")
for line in bad:
    print(line)
print("test locks: %d problems" % len(bad))
sys.exit(1 if bad else 0)
'
