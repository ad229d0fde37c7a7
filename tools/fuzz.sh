#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan+UBSan), replays the kept regression inputs, then
# fuzzes each target for SECONDS (default 60). Long runs: tools/fuzz.sh 3600
# The corpus grows under build-fuzz/corpus/<target> (FUZZ_BUILD=DIR: under DIR) and is kept.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
build="${FUZZ_BUILD:-$root/build-fuzz}"
jobs="${FUZZ_JOBS:-1}"
only="${FUZZ_TARGETS:-utf8 paths number loader convert}"

CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDXF2MORVEX_FUZZ=ON -DDXF2MORVEX_TESTS=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all" > /dev/null
ninja -C "$build" > /dev/null

seed_dirs=("$root/tests/e2e" "$root/examples" "$root/../shared/samples")
status=0
for target in $only; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  if [ -z "$(ls -A "$corpus")" ]; then
    for d in "${seed_dirs[@]}"; do
      [ -d "$d" ] && find "$d" -type f \( -name '*.dxf' -o -name '*.txt' \) -size -200k -exec cp {} "$corpus/" \; 2>/dev/null || true
    done
  fi
  regress="$root/tests/fuzz/regressions/$target"
  if [ -d "$regress" ] && [ -n "$(ls -A "$regress")" ]; then
    "$build/tests/fuzz/fuzz_$target" "$regress"/* > "$build/regress-$target.log" 2>&1 || { echo "fuzz_$target: a kept regression input fails"; status=1; }
  fi
  parallel=()
  if [ "$jobs" -gt 1 ]; then parallel=(-fork="$jobs"); fi
  if "$build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len=65536 -timeout=20 -rss_limit_mb=4096 \
      "${parallel[@]}" -artifact_prefix="$build/crash-$target-" "$corpus" > "$build/fuzz-$target.log" 2>&1; then
    echo "fuzz_$target: passed ($(grep -aEo 'Done [0-9]+ runs in [0-9]+ second' "$build/fuzz-$target.log" | tail -1 || true))"
  else
    echo "fuzz_$target: FAILED, see $build/fuzz-$target.log"
    status=1
  fi
done
exit $status
