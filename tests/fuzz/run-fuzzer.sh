#!/usr/bin/env bash
# Runs one fuzzer for a bounded time on a copy of its corpus (new inputs stay
# out of the repository); the corpus's crash cases are replayed first.
#   run-fuzzer.sh FUZZER CORPUS_DIR SECONDS
# Fails when the fuzzer leaves a failing input (crash, leak, timeout, out of
# memory) or ends other than by reaching the time limit, which exits 0.
set -uo pipefail
fuzzer=$1
corpus=$2
seconds=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$corpus"/* "$work"/
cd "$work" || exit 1
"$fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 "$work" >fuzzer.log 2>&1
status=$?
grep -E "^(Done|stat::number_of_executed_units|==[0-9]+==ERROR|SUMMARY|INFO: Seed)|(crash|leak|timeout|oom|slow-unit)-" fuzzer.log
# slow-unit-* is only a warning; the other kinds are failing inputs.
shopt -s nullglob
found=(crash-* leak-* timeout-* oom-*)
if ((${#found[@]} > 0)); then
  echo "The fuzzer found a failing input; add it to $corpus after fixing the fault:"
  printf '  %s\n' "${found[@]}"
  exit 1
fi
if ((status != 0)); then
  echo "The fuzzer ended with status $status; its last lines:"
  tail -n 20 fuzzer.log
  exit 1
fi
