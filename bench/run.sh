#!/usr/bin/env bash
# Times the Release converter on generated drawings beside the read-and-count floor.
# Usage: bench/run.sh [SIZE_MB ...]   (default: 10 100)   RUNS=5 by default.
# Never part of the test command: absolute times drift, only the ratios of one run count.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
sizes=("$@"); [ ${#sizes[@]} -eq 0 ] && sizes=(10 100)
runs="${RUNS:-5}"
build="$root/build-bench"
data="${BENCH_DATA:-$build/data}"
# The object lists go to memory-backed storage where there is some: on a shared disk one
# write of 55 MB took from 0.01 to 0.8 s, depending on what else was writing.
out="${BENCH_OUT:-$( [ -d /dev/shm ] && [ -w /dev/shm ] && echo /dev/shm || echo "$build")}/dxf2morvex-bench-out.txt"
trap 'rm -f "$out"' EXIT

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDXF2MORVEX_TESTS=OFF > /dev/null
ninja -C "$build" dxf2morvex > /dev/null
g++ -std=c++20 -O2 -o "$build/floor" "$here/floor.cpp"
python3 "$here/gen_drawings.py" "$data" "${sizes[@]}" > /dev/null

# Median wall seconds (from the shell's clock, finer than time's) and the largest peak
# resident set in MB (10^6 bytes) of RUNS runs of a command on a drawing (first argument after
# the program); three times as many below 20 MB, whose runs of some 50 ms vary the most.
measure() {
  local walls=() peak=0 n=$runs
  [ "$(stat -c %s "$2")" -lt 20000000 ] && n=$((3 * runs))
  for _ in $(seq "$n"); do
    local t0=$EPOCHREALTIME
    /usr/bin/time -f "%M" -o "$build/time.txt" "$@" > /dev/null
    local t1=$EPOCHREALTIME
    walls+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.4f", b - a}')")
    local rss
    rss=$(tail -n 1 "$build/time.txt")
    [ "$rss" -gt "$peak" ] && peak=$rss
  done
  local median
  median=$(printf '%s\n' "${walls[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
  echo "$median $(awk -v k="$peak" 'BEGIN {printf "%.1f", k * 1024 / 1e6}')"
}

declare -A conv mem size floor
printf '%-26s %8s %8s %8s %8s %9s %9s\n' drawing "size MB" "conv s" "conv MB" "floor s" "time/flr" "mem/size"
for f in "$data"/*.dxf; do
  name=$(basename "$f" .dxf)
  wanted=0
  for s in "${sizes[@]}"; do [[ "$name" == *-${s}mb || "$name" == *-${s}mb-* ]] && wanted=1; done
  [ $wanted = 1 ] || continue
  mb=$(awk -v b="$(stat -c %s "$f")" 'BEGIN {printf "%.1f", b / 1e6}')
  read -r cs cm < <(measure "$build/dxf2morvex" "$f" "$out")
  read -r fs _ < <(measure "$build/floor" "$f")
  conv[$name]=$cs; mem[$name]=$cm; size[$name]=$mb; floor[$name]=$fs
  printf '%-26s %8.1f %8.3f %8.1f %8.3f %9.2f %9.2f\n' "$name" "$mb" "$cs" "$cm" "$fs" \
    "$(awk -v a="$cs" -v b="$fs" 'BEGIN {print (b > 0 ? a / b : 0)}')" \
    "$(awk -v a="$cm" -v b="$mb" 'BEGIN {print (b > 0 ? a / b : 0)}')"
done

# The ratios the targets are stated in, for every pair this run has both halves of.
ratio() {  # label, numerator drawing, denominator drawing, limit
  [ -n "${conv[$2]:-}" ] && [ -n "${conv[$3]:-}" ] || return 0
  awk -v l="$1" -v a="${conv[$2]}" -v b="${conv[$3]}" -v m="$4" \
    'BEGIN {r = a / b; printf "%-44s %6.2f  (at most %s) %s\n", l, r, m, (r <= m ? "met" : "NOT met")}'
}
echo
# Time / floor is a target for the largest LWPOLYLINE and classic drawings; the layer "0"
# drawing is held to the classic one instead (below).
big=${sizes[${#sizes[@]}-1]}
for name in "${!conv[@]}"; do
  awk -v l="$name" -v a="${conv[$name]}" -v b="${floor[$name]}" -v m="${mem[$name]}" -v z="${size[$name]}" \
    -v big="-${big}mb" 'BEGIN {t = a / b; r = m / z; held = l !~ /layer0/ && index(l, big) > 0
            printf "%-26s time/floor %5.2f %-22s  memory/size %5.2f (at most 5.5) %s\n", l, t,
                   (held ? "(at most 2) " (t <= 2 ? "met" : "NOT met") : ""), r, (r <= 5.5 ? "met" : "NOT met")}'
done | sort
echo
small=${sizes[0]}
for fam in lw classic classic-layer0; do
  [ "$small" != "$big" ] && ratio "$fam: ${big} MB time / ${small} MB time" "$fam-${big}mb" "$fam-${small}mb" $(( big / small + 1 ))
done
for s in "${sizes[@]}"; do
  ratio "classic-layer0-${s}mb / classic-${s}mb" "classic-layer0-${s}mb" "classic-${s}mb" 1.5
  for fam in lw classic; do ratio "$fam-${s}mb: CR LF / LF" "$fam-${s}mb-crlf" "$fam-${s}mb" 1.10; done
done
