#!/usr/bin/env bash
# Runs each GoogleTest program of the suite whole, as one process, the way
# ctest runs its cases one by one (same wrapper, environment and folder): a
# case that leans on state an earlier case left behind fails here.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${TOLLEN_BUILD_DIR:-$top/build}
jobs=${TOLLEN_JOBS:-$(nproc)}
[ -f "$build/CTestTestfile.cmake" ] || "$top/scripts/build.sh"

ctest --test-dir "$build" --show-only=json-v1 > "$build/tests-whole.json"
python3 - "$build/tests-whole.json" "$jobs" <<'PY'
import json, os, subprocess, sys, time
from concurrent.futures import ThreadPoolExecutor

tests = json.load(open(sys.argv[1]))["tests"]
programs = {}
for test in tests:
    command = test.get("command") or []
    if not any(arg.startswith("--gtest_filter=") for arg in command):
        continue
    whole = tuple(arg for arg in command if not arg.startswith("--gtest_filter="))
    props = {p["name"]: p["value"] for p in test.get("properties", [])}
    programs.setdefault(whole, props)

def run(item):
    command, props = item
    env = dict(os.environ)
    for entry in props.get("ENVIRONMENT", []):
        name, _, value = entry.partition("=")
        env[name] = value
    started = time.monotonic()
    try:
        done = subprocess.run(list(command), cwd=props.get("WORKING_DIRECTORY"), env=env,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=900)
        return command, done.returncode, done.stdout.decode(errors="replace"), time.monotonic() - started
    except subprocess.TimeoutExpired as timeout:
        output = (timeout.stdout or b"").decode(errors="replace")
        return command, "timeout", output, time.monotonic() - started

failed = 0
with ThreadPoolExecutor(max_workers=int(sys.argv[2])) as pool:
    for command, status, output, seconds in pool.map(run, sorted(programs.items())):
        name = next((os.path.basename(a) for a in command if a.startswith("/") and "/tests/" in a
                     and not a.endswith(".sh")), command[0])
        if status == 0:
            print(f"ok   {name} ({seconds:.0f} s)")
            continue
        failed += 1
        print(f"FAIL {name}: {status} ({seconds:.0f} s)")
        print("\n".join(output.splitlines()[-60:]))
print(f"{len(programs)} programs run whole, {failed} failed")
sys.exit(1 if failed else 0)
PY
