#!/bin/bash
# Measures a sweep of the ERP demo: `tcsim sweep` of the scenario as shipped
# (its account at the production work factor) and of a copy whose staging
# account asks for the rehearsal work factor ("password_iterations": 1000,
# docs/scenario-format.md), each pinned to two cores with two cases side by
# side, under /usr/bin/time -v. Prints the CPU (user + system) and wall time
# of each, and whether the two tables list the same cases with the same
# verdicts.
#
#   benchmarks/measure_sweep.sh BUILD_DIR WORK_DIR
#
# TCSIM=FILE measures another tcsim program; SCENARIO=FILE another scenario
# (one without files of its own, since the copy is made in WORK_DIR). The
# copy, the sweeps' folders and the measurements stay in WORK_DIR.
set -euo pipefail
build=${1:?usage: measure_sweep.sh BUILD_DIR WORK_DIR}
work=${2:?usage: measure_sweep.sh BUILD_DIR WORK_DIR}
here=$(cd "$(dirname "$0")" && pwd)
tcsim=${TCSIM:-$build/bin/tcsim}
scenario=${SCENARIO:-$here/../examples/demo/08-erp-transfer.json}
cores=${CORES:-2,3}
mkdir -p "$work"

# The copy asks for the rehearsal work factor in every account entry.
rehearsal=$work/$(basename "$scenario" .json)-rehearsal.json
python3 - "$scenario" "$rehearsal" <<'EOF'
import json, sys
with open(sys.argv[1], encoding="utf-8") as f:
    scenario = json.load(f)
for db in scenario.get("site", {}).get("staging_databases", []):
    for account in db.get("accounts", []):
        account["password_iterations"] = 1000
with open(sys.argv[2], "w", encoding="utf-8") as f:
    json.dump(scenario, f, ensure_ascii=False, indent=1)
EOF

# sweep NAME SCENARIO: prints "CPU_S WALL".
sweep() {
  local name=$1 file=$2
  rm -rf "$work/$name"
  /usr/bin/time -v -o "$work/$name.time" taskset -c "$cores" "$tcsim" sweep "$file" --jobs 2 \
    --out "$work/$name" > "$work/$name.out" 2>&1 || true
  awk -F': ' '/User time/ { u = $2 } /System time/ { s = $2 } /Elapsed/ { w = $2 }
              END { printf "%.1f %s\n", u + s, w }' "$work/$name.time"
}

# The table's case lines (number, call, nth, verdict), without its heading,
# which names the scenario's file.
cases() { grep -E '^ +[0-9]+ ' "$1"; }

printf '| Scenario | CPU (user + system) | wall |\n|---|---|---|\n'
read -r cpu wall < <(sweep production "$scenario")
printf '| as shipped (production work factor) | %s s | %s |\n' "$cpu" "$wall"
read -r cpu wall < <(sweep rehearsal "$rehearsal")
printf '| password_iterations 1000 | %s s | %s |\n' "$cpu" "$wall"
if diff <(cases "$work/production/sweep.txt") <(cases "$work/rehearsal/sweep.txt") > "$work/cases.diff"; then
  echo "the two tables list the same cases with the same verdicts"
else
  echo "the tables differ: $work/cases.diff"
  exit 1
fi
