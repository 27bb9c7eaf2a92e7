#!/usr/bin/env bash
# Runs one fuzzer for a bounded time on a copy of its corpus (new inputs stay
# out of the repository); the corpus's crash cases are replayed first.
#   run-fuzzer.sh FUZZER CORPUS_DIR SECONDS
set -euo pipefail
fuzzer=$1
corpus=$2
seconds=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$corpus"/* "$work"/
cd "$work"
"$fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 "$work" 2>&1 \
  | grep -E "^(Done|stat::number_of_executed_units|==[0-9]+==ERROR|SUMMARY|INFO: Seed)|crash-|timeout-" || true
# A crash makes libFuzzer write crash-* (or timeout-*) here and exit non-zero.
if ls crash-* timeout-* oom-* >/dev/null 2>&1; then
  echo "The fuzzer found a failing input; add it to $corpus after fixing the fault:"
  ls crash-* timeout-* oom-* 2>/dev/null
  exit 1
fi
