#!/usr/bin/env bash
# Builds the libFuzzer harnesses (the `fuzz` preset) and runs every one of them.
#   fuzz.sh [SECONDS]   each harness for SECONDS (default 60), growing its corpus in build/fuzz/runs
#   fuzz.sh --ci        each harness over its committed seed corpus plus a fixed number of inputs
#                       from a fixed seed, starting fresh in build/fuzz/ci (what scripts/test.sh runs)
# Prints executions and findings per harness; exits 1 when any harness found something.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=time
seconds=60
runs=build/fuzz/runs
case "${1:-}" in
  --ci) mode=ci runs=build/fuzz/ci ;;
  '') ;;
  *[!0-9]* | 0)
    echo "usage: scripts/fuzz.sh [SECONDS] | --ci" >&2
    exit 2
    ;;
  *) seconds=$1 ;;
esac

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz >/dev/null

manifest=build/fuzz/fuzz/harnesses.txt
status=0
while read -r name binary seeds ciRuns maxLen; do
  work="$runs/$name"
  if [ "$mode" = ci ]; then
    rm -rf "$work"
  fi
  mkdir -p "$work/corpus" "$work/findings"
  log="$work/last.log"
  if [ "$mode" = ci ]; then
    limit=(-runs="$ciRuns" -seed=1)
  else
    limit=(-max_total_time="$seconds")
  fi
  started=$(date +%s)
  set +e
  "$binary" "${limit[@]}" -max_len="$maxLen" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$work/findings/" "$work/corpus" "$seeds" </dev/null >"$log" 2>&1
  result=$?
  set -e
  elapsed=$(($(date +%s) - started))
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  findings=$(find "$work/findings" -type f | wc -l)
  if [ "$result" -ne 0 ] && [ "$findings" -eq 0 ]; then
    findings=1 # it stopped without leaving an input behind: the log tells why
  fi
  echo "$name: ${executions:-?} executions in ${elapsed} s, $findings findings"
  if [ "$findings" -ne 0 ]; then
    echo "  log: $log" >&2
    find "$work/findings" -type f -printf '  input: %p\n' >&2
    status=1
  fi
done <"$manifest"
exit $status
