#!/usr/bin/env bash
# Runs run-fuzzer.sh against stand-in fuzzers that end in each way libFuzzer
# can end, and checks which of them the test command reports as failures.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus"
echo seed >"$work/corpus/seed"

# name | what the stand-in does | expected exit status of run-fuzzer.sh (0 or 1)
cases=(
  "time-limit|echo 'Done 100 runs in 1 second(s)'; exit 0|0"
  "slow-unit warning only|touch slow-unit-1; echo 'Done 5 runs'; exit 0|0"
  "crash|touch crash-1; echo '==1==ERROR: AddressSanitizer'; exit 1|1"
  "leak|touch leak-1; echo '==1==ERROR: LeakSanitizer'; exit 1|1"
  "leak file, zero exit|touch leak-1; exit 0|1"
  "timeout|touch timeout-1; exit 70|1"
  "out of memory|touch oom-1; exit 71|1"
  "non-zero exit, no file|echo 'INFO: something went wrong'; exit 1|1"
  "killed by a signal|kill -SEGV \$\$|1"
)

failed=0
for c in "${cases[@]}"; do
  IFS='|' read -r name body expected <<<"$c"
  printf '#!/usr/bin/env bash\n%s\n' "$body" >"$work/fuzzer"
  chmod +x "$work/fuzzer"
  "$here/run-fuzzer.sh" "$work/fuzzer" "$work/corpus" 1 >"$work/out" 2>&1
  status=$?
  [[ $status -ne 0 ]] && status=1
  if [[ $status -ne $expected ]]; then
    echo "FAIL: $name: run-fuzzer.sh exited $status, expected $expected"
    sed 's/^/    /' "$work/out"
    failed=1
  else
    echo "ok: $name"
  fi
done
exit $failed
