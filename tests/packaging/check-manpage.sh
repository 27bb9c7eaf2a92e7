#!/usr/bin/env bash
# Checks the built manual page: man reads it without a warning, and the
# compressed copy that is installed holds the same page, its gzip header
# without a file name or time stamp.
#   check-manpage.sh PAGE
set -euo pipefail
page=$1
[[ -s $page && -s $page.gz ]] || { echo "$page or $page.gz was not built"; exit 1; }
warnings=$(mktemp)
trap 'rm -f "$warnings"' EXIT
text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>"$warnings")
if [[ -s $warnings ]]; then
  echo "man warns about $page:"
  cat "$warnings"
  exit 1
fi
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "THE COUNT COMMAND" OUTPUT "EXIT STATUS" ENVIRONMENT FILES EXAMPLES; do
  grep -qx "$section" <<<"$text" || { echo "the page has no section $section:"; echo "$text"; exit 1; }
done
cmp -s "$page" <(gzip -dc "$page.gz") || { echo "$page.gz does not hold $page"; exit 1; }
# Bytes 3 to 7 of the header: the flags (8 is FNAME) and the time stamp.
header=$(od -An -tx1 -j3 -N5 "$page.gz" | tr -d ' \n')
[[ $header == 0000000000 ]] || { echo "$page.gz has a name or a time stamp in its header: $header"; exit 1; }
echo "the manual page reads without warnings"
