#!/usr/bin/env bash
# The bash completion: options from the program's own --help (with "=" for
# those that take a value), file names after "--name=", mounted file systems
# in the drive's place, y and n after it. Mount points themselves are tried
# on a real volume in tests/volume/named_by_path.sh.
#   bash_completion.sh KORVEL COMPLETION-FILE
set -uo pipefail
korvel="$1" completion="$2"

failed=0
fail() { echo "FAIL: $*"; failed=1; }

# shellcheck source=/dev/null
source "$completion"
complete -p korvel >/dev/null || fail "the file sets no completion for korvel"

# complete_line LINE: what _korvel offers at the end of LINE, one a line
# (complete_line0: each ended by a NUL byte, for names that may hold a
# newline), with the words split the way bash splits them for completion.
complete_line() {
  complete_line0 "$1" | tr '\0' '\n'
}
complete_line0() {
  COMP_LINE="$1"
  COMP_POINT=${#1}
  local wordbreaks="${COMP_WORDBREAKS//[\"\'@><;|&(]/}"
  local -a words=()
  local word="" c i
  for ((i = 0; i < ${#1}; i++)); do
    c="${1:i:1}"
    if [[ "$c" == " " ]]; then
      [ -n "$word" ] && words+=("$word")
      word=""
    elif [[ "$wordbreaks" == *"$c"* ]]; then
      [ -n "$word" ] && words+=("$word")
      words+=("$c")
      word=""
    else
      word+="$c"
    fi
  done
  words+=("$word")
  COMP_WORDS=("${words[@]}")
  COMP_WORDS[0]="$korvel"
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _korvel
  printf '%s\0' "${COMPREPLY[@]}"
}

expect_offered() {  # LINE WORD...
  local line="$1" offered
  shift
  offered="$(complete_line "$line")"
  for word in "$@"; do
    grep -qxF -- "$word" <<<"$offered" || fail "\"$line\" does not offer $word; offers: $(tr '\n' ' ' <<<"$offered")"
  done
}
expect_exactly() {  # LINE WORDS (space-separated, sorted)
  local offered
  offered="$(complete_line "$1" | sort | tr '\n' ' ')"
  [ "$offered" = "$2 " ] || fail "\"$1\" offers \"$offered\", not \"$2 \""
}

expect_offered "korvel --" --help --version --drives --
expect_offered "korvel -" -h -V --help
expect_exactly "korvel --dri" "--drives"
expect_exactly "korvel --he" "--help"
# Every option --help names is offered, and no word twice.
while read -r option; do
  expect_offered "korvel --" "$option"
done < <(LC_ALL=C "$korvel" --help | grep -oE -- '^ +(-[hV], )?--[a-z-]+(=[A-Z]+)?' | sed -E 's/.*(--[a-z-]+)(=)?[A-Z]*$/\1\2/')
[ -z "$(complete_line "korvel --" | sort | uniq -d)" ] || fail "an option is offered twice"

# After an option with "=", file names.
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
touch "$scratch/report-one.json" "$scratch/report-two.json"
expect_exactly "korvel --report=$scratch/report-" "$scratch/report-one.json $scratch/report-two.json"

# The drive's place offers only mounted file systems, each whole whatever
# its name holds (tests/volume/odd_mount_name.sh runs this beside a mount
# named with quotes, CJK and a newline); then y and n.
# Other mounts on the machine come and go while this runs: a place gone by
# the time it is looked at is no fault when the mount table listed it
# before the completion ran. A piece of a name never was in the table.
mount_table="$(cat /proc/self/mountinfo)"
was_mounted() {  # PLACE: in that table, as a mount point or a source
  local escaped="${1//\\/\\134}"
  escaped="${escaped// /\\040}" escaped="${escaped//$'\t'/\\011}" escaped="${escaped//$'\n'/\\012}"
  grep -qF -- " $escaped " <<<"$mount_table"
}
while IFS= read -r -d '' offered; do
  [ -z "$offered" ] && continue
  [ -d "$offered" ] || [ -b "$offered" ] || { was_mounted "$offered" && ! [ -e "$offered" ]; } ||
    fail "\"korvel \" offers $(printf '%q' "$offered"), neither a folder nor a block device"
done < <(complete_line0 "korvel ")

expect_exactly "korvel /nonexistent/ " "n y"
expect_exactly "korvel --drives -- /x Y" ""
expect_exactly "korvel E: " "n y"
expect_exactly "korvel E: y " ""
expect_exactly "korvel -- E: " "n y"
exit "$failed"
