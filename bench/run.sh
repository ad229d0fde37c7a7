#!/usr/bin/env bash
# Times the Release converter on generated drawings beside the read-and-count floor.
# Usage: bench/run.sh [SIZE_MB ...]   (default: 10 100)   RUNS=5 by default.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
sizes=("$@"); [ ${#sizes[@]} -eq 0 ] && sizes=(10 100)
runs="${RUNS:-5}"
data="${BENCH_DATA:-$root/build-bench/data}"
build="$root/build-bench"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDXF2MORVEX_TESTS=OFF > /dev/null
ninja -C "$build" dxf2morvex > /dev/null
g++ -std=c++20 -O2 -o "$build/floor" "$here/floor.cpp"
python3 "$here/gen_drawings.py" "$data" "${sizes[@]}" > /dev/null

# median wall seconds and max peak RSS (MB) of RUNS runs of a command
measure() {
  local walls=() peak=0
  for _ in $(seq "$runs"); do
    /usr/bin/time -f "%e %M" -o "$build/time.txt" "$@" > /dev/null
    read -r wall rss < "$build/time.txt"
    walls+=("$wall")
    [ "$rss" -gt "$peak" ] && peak=$rss
  done
  local median
  median=$(printf '%s\n' "${walls[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
  echo "$median $((peak / 1024))"
}

printf '%-28s %9s %8s %9s %8s %10s %9s\n' drawing "size MB" "conv s" "conv MB" "floor s" "time/flr" "mem/size"
for f in "$data"/*.dxf; do
  size_mb=$(( $(stat -c %s "$f") / 1000000 ))
  read -r cs cm < <(measure "$build/dxf2morvex" "$f" "$build/out.txt")
  read -r fs _ < <(measure "$build/floor" "$f")
  printf '%-28s %9d %8.2f %9d %8.2f %10.2f %9.2f\n' "$(basename "$f")" "$size_mb" "$cs" "$cm" "$fs" \
    "$(awk -v a="$cs" -v b="$fs" 'BEGIN {print (b > 0 ? a / b : 0)}')" \
    "$(awk -v a="$cm" -v b="$size_mb" 'BEGIN {print (b > 0 ? a / b : 0)}')"
done
