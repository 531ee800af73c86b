#!/usr/bin/env bash
# The manual page must format without a single warning under both manual
# formatters and under man(1), and must carry the sections a reader looks
# for. Skips (77) where the formatters are not installed.
set -uo pipefail
page="$1"

for tool in groff mandoc man col; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed"
    exit 77
  fi
done

failed=0
fail() { echo "FAIL: $*"; failed=1; }

if grep -n '@[A-Za-z_]*@' "$page"; then
  fail "placeholders left unfilled in $page"
fi

warnings="$(groff -man -ww -z "$page" 2>&1)"
[ -z "$warnings" ] || fail "groff -man -ww -z warns:"$'\n'"$warnings"

warnings="$(mandoc -T lint -W warning "$page" 2>&1)"
status=$?
[ -z "$warnings" ] && [ "$status" -eq 0 ] ||
  fail "mandoc -T lint -W warning (status $status):"$'\n'"$warnings"

errors="$(mktemp)"
trap 'rm -f "$errors"' EXIT
rendered="$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l -P cat "$page" 2>"$errors")"
[ -s "$errors" ] && fail "man -l complains:"$'\n'"$(cat "$errors")"

# Terms are looked for in mandoc's rendering, which neither hyphenates nor
# pads lines, with runs of spaces squeezed.
plain="$(mandoc -T ascii "$page" | col -b | tr -s ' ')"
for heading in NAME SYNOPSIS DESCRIPTION "DRIVE LETTERS ON LINUX" "EXIT STATUS" \
               ENVIRONMENT FILES NOTES EXAMPLES; do
  grep -qx "$heading" <<<"$rendered" || fail "section $heading is missing from man's rendering"
  grep -qx "$heading" <<<"$plain" || fail "section $heading is missing from mandoc's rendering"
done
# The things a user comes to the page for.
for term in KORVEL_DRIVES LC_MESSAGES KRVnnnnn.BIN "0 for a run" "asked for could"; do
  grep -qF "$term" <<<"$plain" || fail "the page never mentions $term"
done

exit "$failed"
