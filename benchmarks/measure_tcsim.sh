#!/bin/bash
# Measures tcsim at a site's size: for each number of lines (1000, 10000 and
# 100000 unless given), the generated BOM transfer (make_bom_scenario) is
# checked and run once, pinned to two cores, and one line printed: the wall
# time and peak resident set of `tcsim check` and `tcsim run` (from
# /usr/bin/time -v), and the sizes of result.json and report.html.
#
#   benchmarks/measure_tcsim.sh BUILD_DIR WORK_DIR [LINES...]
#
# BUILD_DIR is a build tree (build/bin/tcsim and build/bin/make_bom_scenario);
# TCSIM=FILE measures another tcsim program with the same scenarios. The
# scenarios, runs and measurements stay in WORK_DIR.
set -euo pipefail
build=${1:?usage: measure_tcsim.sh BUILD_DIR WORK_DIR [LINES...]}
work=${2:?usage: measure_tcsim.sh BUILD_DIR WORK_DIR [LINES...]}
shift 2
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000 10000 100000)
tcsim=${TCSIM:-$build/bin/tcsim}
cores=${CORES:-2,3}
mkdir -p "$work"

# measure NAME COMMAND...: runs it under time -v, prints "WALL RSS_MB".
measure() {
  local name=$1
  shift
  /usr/bin/time -v -o "$work/$name.time" taskset -c "$cores" "$@" > "$work/$name.out" 2>&1 || true
  local wall rss
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/$name.time")
  rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/$name.time")
  echo "$wall $((rss / 1024))"
}

size_mb() { awk -v b="$(stat -c %s "$1" 2>/dev/null || echo 0)" 'BEGIN { printf "%.1f", b / 1048576 }'; }

printf '| Lines | check: wall | check: peak RSS | run: wall | run: peak RSS | result.json | report.html |\n'
printf '|---|---|---|---|---|---|---|\n'
for lines in "${sizes[@]}"; do
  "$build/bin/make_bom_scenario" --lines="$lines" --out="$work" > /dev/null
  read -r check_wall check_rss < <(measure "check-$lines" "$tcsim" check "$work/bom-$lines.json")
  read -r run_wall run_rss < <(measure "run-$lines" "$tcsim" run "$work/bom-$lines.json" --out "$work/run-$lines" --quiet)
  printf '| %s | %s | %s MB | %s | %s MB | %s MB | %s MB |\n' "$lines" "$check_wall" "$check_rss" "$run_wall" "$run_rss" \
    "$(size_mb "$work/run-$lines/result.json")" "$(size_mb "$work/run-$lines/report.html")"
done
