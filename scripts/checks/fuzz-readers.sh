#!/usr/bin/env bash
# Fuzzes the two other readers of outside bytes under AddressSanitizer and
# UndefinedBehaviorSanitizer, each for a bounded time: the JSON adapter with
# the instrument list and the four history reports behind it, and the market
# front's frame reader. Seeded with the test scenarios' answers (risk server
# and market front). Shares the sanitizer build folder of fuzz-wire.sh. Fails
# on any finding.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$top/build-fuzz-wire
log=$build/fuzz-readers-build.log
runs=${TOLLEN_FUZZ_RUNS:-200000}
seconds=${TOLLEN_FUZZ_SECONDS:-120}
sanitize="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"

mkdir -p "$build"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLLEN_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="$sanitize -fsanitize=fuzzer-no-link" \
  -DCMAKE_EXE_LINKER_FLAGS="$sanitize" -DCMAKE_SHARED_LINKER_FLAGS="$sanitize" > "$log" 2>&1 \
  || { cat "$log"; exit 1; }
cmake --build "$build" -j"${TOLLEN_JOBS:-4}" --target json_report_fuzz md_fuzz md_fuzz_seeds >> "$log" 2>&1 \
  || { tail -50 "$log"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/json-seeds" "$work/json-corpus" "$work/md-seeds" "$work/md-corpus" "$work/bin"

# The risk server's history answers as they go out (a text as it stands,
# other JSON written out), each section of an object answer on its own, and
# the instrument list the market entry implies, also merged into the trade
# rows so that the reports meet instruments with their price ticks.
python3 - "$work/json-seeds" "$top"/tests/server/scenarios/*.json <<'PY'
import json, os, sys
folder, files = sys.argv[1], sys.argv[2:]
def write(name, text):
    with open(os.path.join(folder, name), "w", encoding="gbk", errors="replace") as out:
        out.write(text)
for path in files:
    base = os.path.splitext(os.path.basename(path))[0]
    scenario = json.load(open(path, encoding="utf-8"))
    stream = scenario.get("market", {}).get("stream", {})
    prices = stream.get("prices", {})
    instruments = [{"InstrumentID": i, "InstrumentName": i, "VolumeMultiple": 10, "IsTrading": 1,
                    "PriceTick": float(prices.get(i, {}).get("step", 1)), "LongMarginRatio": 0.1,
                    "ShortMarginRatio": 0.1, "StrikePrice": 0.0} for i in stream.get("instruments", [])]
    if instruments:
        write(f"{base}-instruments", json.dumps(instruments, ensure_ascii=False))
    ticks = {i["InstrumentID"]: i["PriceTick"] for i in instruments}
    for number, answer in scenario.get("history", {}).items():
        text = answer if isinstance(answer, str) else json.dumps(answer, ensure_ascii=False)
        write(f"{base}-{number}", text)
        parts = answer.items() if isinstance(answer, dict) else [("rows", answer)]
        for key, part in parts:
            if isinstance(answer, dict):
                write(f"{base}-{number}-{key}", json.dumps(part, ensure_ascii=False))
            if isinstance(part, list):
                merged = [dict(row, PriceTick=ticks.get(row.get("InstrumentID"), 0.01))
                          for row in part if isinstance(row, dict) and "InstrumentID" in row]
                if merged:
                    write(f"{base}-{number}-{key}-ticks", json.dumps(merged, ensure_ascii=False))
PY
"$build/tests/platform/ctp/md_fuzz_seeds" "$work/md-seeds" "$top"/tests/market/scenarios/*.json \
  "$top"/tests/server/scenarios/*.json

# The instrument list logs into ../log beside the program: keep that in the work folder.
cd "$work/bin"
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 QT_QPA_PLATFORM=offscreen
status=0
echo "--- json_report_fuzz ($(ls "$work/json-seeds" | wc -l) seeds)"
"$build/tests/desk/history/json_report_fuzz" -runs="$runs" -max_total_time="$seconds" -max_len=16384 \
  -rss_limit_mb=3072 -artifact_prefix="$build/json-fuzz-" -print_final_stats=1 "$work/json-corpus" "$work/json-seeds" > "$work/json.log" 2>&1 || status=1
tail -15 "$work/json.log"
echo "--- md_fuzz ($(ls "$work/md-seeds" | wc -l) seeds)"
"$build/tests/platform/ctp/md_fuzz" -runs="$runs" -max_total_time="$seconds" -max_len=8192 \
  -rss_limit_mb=3072 -artifact_prefix="$build/md-fuzz-" -print_final_stats=1 "$work/md-corpus" "$work/md-seeds" > "$work/md.log" 2>&1 || status=1
tail -15 "$work/md.log"
if [ "$status" -ne 0 ]; then
  grep -h -A40 "ERROR:\|runtime error\|deadly signal" "$work/json.log" "$work/md.log" | head -80 || true
fi
exit "$status"
