#!/usr/bin/env bash
# Builds the native Debug build, the same with AddressSanitizer and UndefinedBehaviorSanitizer,
# and the Windows cross build; runs the unit tests on all three (the Windows ones under Wine),
# the end-to-end table on all three and, for the native build, under valgrind; then fuzzes each
# fuzz target for a minute (tools/fuzz.sh; its corpus stays in build-fuzz-ci/). Every step adds
# its counts; the last line is the overall "N passed, N failed", and the exit status is 1 when
# anything failed.
#
# To add a step: build NAME DIR [cmake options...], then gtest_step / table_step / check_step
# with the names of the builds it needs (see the end of this file).
set -u
cd "$(dirname "$0")/.."
ROOT=$PWD
WIN_DIR=build-win
export WINEPREFIX="$ROOT/$WIN_DIR/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
# Sanitizer reports go to standard error, which the end-to-end table requires to stay empty.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"

passed=0
failed=0
declare -A built=()
LOG=$(mktemp)
trap 'rm -f "$LOG"' EXIT

note() { printf '== %s\n' "$*"; }

# ready NAME...: true when every named build succeeded; otherwise the step counts one failure.
ready() {
  local b
  for b in "$@"; do
    if [[ "${built[$b]:-}" != ok ]]; then
      note "$label: skipped, build $b is missing"
      failed=$((failed + 1))
      return 1
    fi
  done
}

# build NAME DIR [cmake options...]
build() {
  local name=$1 dir=$2
  shift 2
  note "build $name ($dir)"
  if cmake -S . -B "$dir" -G Ninja "$@" >"$LOG" 2>&1 && ninja -C "$dir" >>"$LOG" 2>&1; then
    built[$name]=ok
  else
    cat "$LOG"
    note "build $name: FAILED"
    failed=$((failed + 1))
  fi
}

# gtest_step LABEL "NEEDS..." COMMAND...: a GoogleTest program; counts its tests.
gtest_step() {
  label=$1
  local needs=$2
  shift 2
  # shellcheck disable=SC2086
  ready $needs || return 0
  note "$label"
  "$@" --gtest_brief=1 </dev/null >"$LOG" 2>&1
  local rc=$? ran p s f
  cat "$LOG"
  ran=$(sed -n 's/^\[==========\] \([0-9]*\) tests\? from .* ran\..*/\1/p' "$LOG" | tail -1)
  p=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\?\..*/\1/p' "$LOG" | tail -1)
  s=$(sed -n 's/^\[  SKIPPED \] \([0-9]*\) tests\?[,.].*/\1/p' "$LOG" | tail -1)
  p=${p:-0}
  # A test that skips itself (and says why) counts neither way.
  f=$((${ran:-0} - p - ${s:-0}))
  # A crash or an abort after the summary still fails the step.
  if [[ $rc -ne 0 && $f -eq 0 ]]; then f=1; fi
  note "$label: $p passed, $f failed"
  passed=$((passed + p))
  failed=$((failed + f))
}

# table_step LABEL "NEEDS..." COMMAND...: a program that ends with "N passed, N failed".
table_step() {
  label=$1
  local needs=$2
  shift 2
  # shellcheck disable=SC2086
  ready $needs || return 0
  note "$label"
  "$@" </dev/null 2>&1 | tee "$LOG"
  local rc=${PIPESTATUS[0]} last p f
  last=$(tail -1 "$LOG")
  if [[ $last =~ ^([0-9]+)\ passed,\ ([0-9]+)\ failed$ ]]; then
    p=${BASH_REMATCH[1]}
    f=${BASH_REMATCH[2]}
  else
    p=0
    f=0
  fi
  if [[ $rc -ne 0 && $f -eq 0 ]]; then f=1; fi
  passed=$((passed + p))
  failed=$((failed + f))
}

# check_step LABEL "NEEDS..." COMMAND...: one pass or one failure by the exit status.
check_step() {
  label=$1
  local needs=$2
  shift 2
  # shellcheck disable=SC2086
  ready $needs || return 0
  note "$label"
  if "$@" </dev/null; then
    passed=$((passed + 1))
  else
    note "$label: FAILED"
    failed=$((failed + 1))
  fi
}

build native build-debug -DCMAKE_BUILD_TYPE=Debug
build windows "$WIN_DIR" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
build sanitize build-sanitize -DCMAKE_BUILD_TYPE=Debug -DDXF2MORVEX_SANITIZE=ON

gtest_step "native unit tests" native build-debug/unit_tests
gtest_step "Windows unit tests under Wine" windows wine "$WIN_DIR/unit_tests.exe"
gtest_step "native unit tests, ASan+UBSan" sanitize build-sanitize/unit_tests
table_step "end-to-end table, native" native \
  python3 tests/e2e/run.py --native build-debug/dxf2morvex
# The fault-injecting library that some cases preload into Wine comes from the native build.
table_step "end-to-end table, Windows under Wine" "windows native" \
  python3 tests/e2e/run.py --windows "$WIN_DIR/dxf2morvex.exe" --faults-library build-debug/liboutput_faults.so

table_step "end-to-end table, native ASan+UBSan" sanitize \
  python3 tests/e2e/run.py --native build-sanitize/dxf2morvex
# Cases of several MB take minutes under memcheck; they run above, natively and sanitized.
table_step "end-to-end table, native under valgrind" native \
  python3 tests/e2e/run.py --native build-debug/dxf2morvex --wrap-limit 4000000 \
  --wrap "valgrind --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect,possible -q"
# Needs clang; replays tests/fuzz/regressions/ first.
check_step "short fuzz run, 60 s per target" "" env FUZZ_BUILD="$ROOT/build-fuzz-ci" tools/fuzz.sh 60

# Let this prefix's Wine server end before we do, so no process outlives the test command.
if [[ "${built[windows]:-}" == ok ]]; then wineserver -w 2>/dev/null || true; fi

echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
