#!/usr/bin/env bash
# With its input at an end, korvel must print the banner, the usage, the
# drive list and the first question once, go to its closing prompt and exit
# 0 at once, writing the same bytes whether its output is a pipe, a file or
# a terminal, and whether its input is empty or closed.
#   output_not_a_terminal.sh <korvel>
set -uo pipefail
korvel="$1"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# A fixed one-drive table on an empty folder: the output must not depend on
# what else is mounted right now, and nothing may be written into the folder.
drive="$scratch/drive"
mkdir "$drive"
export KORVEL_DRIVES="T=$drive" LC_ALL=C LANG=C
unset LC_MESSAGES
limit=30  # seconds; a run that waits for input that never comes hits it

# name | command whose standard output is the program's output
cases=(
  "pipe|timeout $limit \"\$korvel\" </dev/null | cat"
  "file|timeout $limit \"\$korvel\" </dev/null >\"\$scratch/file.raw\"; status=\$?; cat \"\$scratch/file.raw\"; exit \$status"
  "closed input|timeout $limit \"\$korvel\" <&- | cat"
)
if command -v script >/dev/null; then
  # script(1) gives the program a terminal as its output; the terminal turns
  # every line feed into CR LF, which is undone before comparing.
  cases+=("terminal|script -qefc 'timeout $limit \"\$korvel\" </dev/null' /dev/null </dev/null | sed 's/\r\$//'")
fi

reference=""
for entry in "${cases[@]}"; do
  name="${entry%%|*}" command="${entry#*|}"
  out="$scratch/${name// /_}.out"
  korvel="$korvel" scratch="$scratch" bash -o pipefail -c "$command" >"$out" 2>"$scratch/stderr"
  status=$?
  [ "$status" -eq 124 ] && fail "$name: still waiting after ${limit}s"
  [ "$status" -eq 0 ] || fail "$name: exit status $status, expected 0"
  [ -s "$scratch/stderr" ] && fail "$name: wrote to standard error:"$'\n'"$(cat "$scratch/stderr")"
  if [ -z "$reference" ]; then
    reference="$out"
  elif ! cmp -s "$reference" "$out"; then
    fail "$name: output differs from the pipe's:"$'\n'"$(diff <(od -c "$reference") <(od -c "$out") | head -20)"
  fi
done

# What the run must show, in this order, each exactly once.
previous=-1
for text in "Korvel v1.7" "Command line usage:" "Local drive list" \
            "Input drive letter (letter ONLY" "All operation finished, press Enter to exit..."; do
  offsets="$(grep -obaF "$text" "$reference" | cut -d: -f1)"
  count="$(grep -c . <<<"$offsets")"
  if [ "$count" -ne 1 ]; then
    fail "\"$text\" appears $count times, expected once"
    continue
  fi
  [ "$offsets" -gt "$previous" ] || fail "\"$text\" comes out of order"
  previous="$offsets"
done
ending="All operation finished, press Enter to exit..."
[ "$(tail -c ${#ending} "$reference")" = "$ending" ] ||
  fail "the output does not end with the closing prompt"

[ -z "$(ls -A "$drive")" ] && [ ! -e "$scratch/drive/KRV00001.BIN" ] ||
  fail "the run wrote into the drive's folder: $(ls -A "$drive")"

if [ "$failed" -ne 0 ]; then
  echo "--- output through the pipe:"
  cat -A "$reference" | head -40
fi
exit "$failed"
