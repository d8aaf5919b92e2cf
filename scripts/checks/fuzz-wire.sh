#!/usr/bin/env bash
# Fuzzes tollen_wire's framer and decoders under AddressSanitizer and
# UndefinedBehaviorSanitizer for a bounded number of runs, starting from the
# seed corpus in tests/wire/fuzz/corpus. Fails on any finding.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$top/build-fuzz-wire
log=$build/fuzz-build.log
runs=${TOLLEN_FUZZ_RUNS:-200000}
sanitize="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"

mkdir -p "$build"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLLEN_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="$sanitize -fsanitize=fuzzer-no-link" \
  -DCMAKE_EXE_LINKER_FLAGS="$sanitize" -DCMAKE_SHARED_LINKER_FLAGS="$sanitize" > "$log" 2>&1 \
  || { cat "$log"; exit 1; }
cmake --build "$build" -j4 --target wire_fuzz wire_fuzz_seeds >> "$log" 2>&1 || { tail -50 "$log"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '[Protocol]\nAcceptUnsigned=1\n' > "$work/unsigned.ini"
mkdir "$work/corpus"
export TOLLEN_WIRE_INI=$work/unsigned.ini TOLLEN_REGISTRY_ROOT=$work/registry
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1
"$build/tests/wire/wire_fuzz" -runs="$runs" -max_total_time=120 -max_len=4096 -rss_limit_mb=3072 \
  -print_final_stats=1 "$work/corpus" "$top/tests/wire/fuzz/corpus" 2>&1 | tail -15
