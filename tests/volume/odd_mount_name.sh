#!/usr/bin/env bash
# Beside a mount whose folder name holds quotes, Chinese characters, a
# space and a newline (names like that turn up on real machines: a
# volume label mounted by the desktop):
#   - the bash completion's own test still passes;
#   - the completion offers that mount point whole, as one word;
#   - --drives shows it in one line, as one field;
#   - a run named by that mount point fills the volume.
#
#   odd_mount_name.sh KORVEL CHECKER
source "$(dirname "$0")/harness.sh"

vol_require_root
vol_setup ext4 16

# The same volume, moved to the oddly named folder; vol_cleanup unmounts
# VOL_MNT wherever it points.
odd_name=$'it\'s "\xe4\xb8\xad\xe6\x96\x87" stick\nno. 2'
odd_mount="$VOL_DIR/$odd_name"
mkdir "$odd_mount"
umount "$VOL_MNT"
VOL_MNT="$odd_mount"
mount "$VOL_DEV" "$VOL_MNT"
mountpoint -q "$VOL_MNT" || vol_fail "the volume is not mounted at the odd name"
[ "$(stat -c %d "$VOL_MNT")" != "$(stat -c %d "$VOL_DIR")" ] || vol_fail "the odd folder is no mount"

completion="$(dirname "$0")/../../packaging/korvel.bash-completion"

# ---- the completion's own test, beside this mount
bash "$(dirname "$0")/../packaging/bash_completion.sh" "$KORVEL" "$completion" ||
  vol_fail "the bash completion test fails beside a mount named $(printf '%q' "$odd_name")"

# ---- offered whole, from the start of the name and from a part of it
offers() {  # TYPED: what _korvel offers for "korvel TYPED", one NUL-ended word each
  bash -c '
    source "$1"
    COMP_LINE="korvel $2" COMP_POINT=$((7 + ${#2}))
    COMP_WORDS=(korvel "$2") COMP_CWORD=1
    _korvel
    for word in "${COMPREPLY[@]}"; do printf "%s\0" "$word"; done' _ "$completion" "$1"
}
holds_word() {  # WORD: is WORD one of the NUL-ended words on standard input
  local word
  while IFS= read -r -d '' word; do [ "$word" = "$1" ] && return 0; done
  return 1
}
offers "" | holds_word "$VOL_MNT" || vol_fail "\"korvel \" does not offer $(printf '%q' "$VOL_MNT") whole"
offers "$VOL_DIR/it" | holds_word "$VOL_MNT" ||
  vol_fail "\"korvel $VOL_DIR/it\" does not offer $(printf '%q' "$VOL_MNT") whole"
# No piece of the name is offered on its own: every word offered under
# this test's folder is the mount point itself.
while IFS= read -r -d '' word; do
  [[ "$word" != "$VOL_DIR"/* || "$word" == "$VOL_MNT" ]] ||
    vol_fail "the completion offers $(printf '%q' "$word"), a piece of the odd name"
done < <(offers "")

# ---- --drives: one line for the volume, the name as one quoted field
drives="$("$KORVEL" --drives 2>&1)" || vol_fail "korvel --drives failed: $drives"
line="$(grep -F " $VOL_DEV " <<<"$drives")" || vol_fail "--drives does not list $VOL_DEV:"$'\n'"$drives"
[ "$(wc -l <<<"$line")" -eq 1 ] || vol_fail "--drives lists $VOL_DEV more than once"
grep -qF '"'"$VOL_DIR/it's \\\"\\xe4\\xb8\\xad\\xe6\\x96\\x87\\\" stick\\nno. 2"'"' <<<"$line" ||
  vol_fail "--drives does not show the mount point as one field: $line"

# ---- a run named by that mount point: fill only, the closing prompt
out="$VOL_DIR/fill.out"
printf '\n' | timeout -k 10 300 "$KORVEL" "$VOL_MNT" n >"$out" 2>&1 ||
  { vol_show "$out"; vol_fail "korvel <odd mount point> n failed"; }
vol_expect "$out" "$MSG_FILL_ONLY_DONE"
vol_expect_end "$out" "$MSG_CLOSING"
[ -f "$VOL_MNT/KRV00001.BIN" ] || vol_fail "no data file on the volume"
echo "PASS"
