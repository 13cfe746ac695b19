#!/bin/bash
# Measures baselines at a site's size: for each number of lines (1000, 10000
# and 100000 unless given), the generated BOM transfer (make_bom_scenario)
# is run twice, and then, pinned to two cores, measured with /usr/bin/time -v:
# `tcsim accept` of the first run (its baseline written from result.json and
# the states), `tcsim diff` of the two baselines (the comparison alone) and
# `tcsim diff` of the two run folders (both baselines made, then compared).
# One line a size: wall time and peak resident set of each, the size of
# result.json and of the baseline.
#
#   benchmarks/measure_baseline.sh BUILD_DIR WORK_DIR [LINES...]
#
# The scenarios, runs, baselines and measurements stay in WORK_DIR.
set -euo pipefail
build=${1:?usage: measure_baseline.sh BUILD_DIR WORK_DIR [LINES...]}
work=${2:?usage: measure_baseline.sh BUILD_DIR WORK_DIR [LINES...]}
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

size_mb() { du -sb "$1" 2>/dev/null | awk '{ printf "%.1f", $1 / 1048576 }'; }

printf '| Lines | accept: wall | accept: peak RSS | diff of baselines: wall | peak RSS | diff of runs: wall | peak RSS | result.json | baseline |\n'
printf '|---|---|---|---|---|---|---|---|---|\n'
for lines in "${sizes[@]}"; do
  "$build/bin/make_bom_scenario" --lines="$lines" --out="$work" > /dev/null
  for round in one two; do
    taskset -c "$cores" "$tcsim" run "$work/bom-$lines.json" --out "$work/run-$lines-$round" --quiet > /dev/null
  done
  rm -rf "$work/baseline-$lines-one" "$work/baseline-$lines-two"
  "$tcsim" accept "$work/run-$lines-two" --into "$work/baseline-$lines-two" > /dev/null
  read -r accept_wall accept_rss < <(measure "accept-$lines" "$tcsim" accept "$work/run-$lines-one" --into "$work/baseline-$lines-one")
  read -r same_wall same_rss < <(measure "diff-baselines-$lines" "$tcsim" diff "$work/baseline-$lines-one" "$work/baseline-$lines-two")
  read -r runs_wall runs_rss < <(measure "diff-runs-$lines" "$tcsim" diff "$work/run-$lines-one" "$work/run-$lines-two")
  printf '| %s | %s | %s MB | %s | %s MB | %s | %s MB | %s MB | %s MB |\n' "$lines" "$accept_wall" "$accept_rss" \
    "$same_wall" "$same_rss" "$runs_wall" "$runs_rss" "$(size_mb "$work/run-$lines-one/result.json")" \
    "$(size_mb "$work/baseline-$lines-one")"
done
