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
limit=20  # seconds; a run that waits for input that never comes hits it

# Runs the program with the given arguments through every kind of output and
# input in the table, checks each run, and leaves the pipe's output in
# $scratch/reference.
run_everywhere() {
  local name command out status label="${*:-no arguments}"
  # name | command whose standard output is the program's output
  local cases=(
    "pipe|timeout $limit \"\$korvel\" \"\$@\" </dev/null | cat"
    "file|timeout $limit \"\$korvel\" \"\$@\" </dev/null >\"\$scratch/file.raw\"; status=\$?; cat \"\$scratch/file.raw\"; exit \$status"
    "closed input|timeout $limit \"\$korvel\" \"\$@\" <&- | cat"
  )
  if command -v script >/dev/null; then
    # script(1) gives the program a terminal as its output; the terminal
    # turns every line feed into CR LF, which is undone before comparing.
    cases+=("terminal|script -qefc \"timeout $limit \$(printf '%q ' \"\$korvel\" \"\$@\") </dev/null\" /dev/null </dev/null | sed 's/\r\$//'")
  fi
  rm -f "$scratch/reference"
  for entry in "${cases[@]}"; do
    name="${entry%%|*}" command="${entry#*|}"
    out="$scratch/${name// /_}.out"
    korvel="$korvel" scratch="$scratch" bash -o pipefail -c "$command" _ "$@" >"$out" 2>"$scratch/stderr"
    status=$?
    [ "$status" -eq 124 ] && fail "$label, $name: still waiting after ${limit}s"
    [ "$status" -eq 0 ] || fail "$label, $name: exit status $status, expected 0"
    [ -s "$scratch/stderr" ] && fail "$label, $name: wrote to standard error:"$'\n'"$(cat "$scratch/stderr")"
    if [ ! -e "$scratch/reference" ]; then
      cp "$out" "$scratch/reference"
    elif ! cmp -s "$scratch/reference" "$out"; then
      fail "$label, $name: output differs from the pipe's:"$'\n'"$(diff <(od -c "$scratch/reference") <(od -c "$out") | head -20)"
    fi
  done
}

# Each text must appear exactly once, in the order given, and the output must
# end with the closing prompt.
expect_in_order() {
  local previous=-1 text offsets count
  for text in "$@"; do
    offsets="$(grep -obaF "$text" "$scratch/reference" | cut -d: -f1)"
    count="$(grep -c . <<<"$offsets")"
    if [ "$count" -ne 1 ]; then
      fail "\"$text\" appears $count times, expected once"
      continue
    fi
    [ "$offsets" -gt "$previous" ] || fail "\"$text\" comes out of order"
    previous="$offsets"
  done
  local ending="All operation finished, press Enter to exit..."
  [ "$(tail -c ${#ending} "$scratch/reference")" = "$ending" ] ||
    fail "the output does not end with the closing prompt"
  if [ "$failed" -ne 0 ]; then
    echo "--- output through the pipe:"
    cat -A "$scratch/reference" | head -40; echo
  fi
}

# No arguments: the questions, of which only the first is asked.
run_everywhere
expect_in_order "Korvel v1.7" "Command line usage:" "Local drive list" \
                "Input drive letter (letter ONLY" "All operation finished, press Enter to exit..."

# The command-line form naming a drive that is not in the table: the run ends
# at once after the drive report fails.
run_everywhere Q:
expect_in_order "Korvel v1.7" "Unable to get drive information" \
                "All operation finished, press Enter to exit..."
grep -qF "Command line usage:" "$scratch/reference" && fail "Q: printed the usage text"

[ -z "$(ls -A "$drive")" ] || fail "the runs wrote into the drive's folder: $(ls -A "$drive")"

exit "$failed"
