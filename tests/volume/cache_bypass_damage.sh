#!/usr/bin/env bash
# Damage that a reader going through the page cache cannot see. After a
# fill-only run, the data files are read once through the cache; then a few
# KiB of three chosen MiB are overwritten on the loop device underneath the
# mounted ext4, where the file system's cached pages do not notice. A verify
# run must read from the medium and report exactly those three MiB.
#
# With data=journal, ext4 quietly serves direct reads through the page
# cache, so the data files' own cached pages must go before the verify too.
#
#   cache_bypass_damage.sh KORVEL CHECKER [MOUNT_OPTIONS]
source "$(dirname "$0")/harness.sh"
VOL_MOUNT_OPTIONS="${1-}"

vol_require_root
command -v filefrag >/dev/null || vol_skip "filefrag is not installed"
vol_setup ext4 256

fill_out="$VOL_DIR/fill.out"
vol_korvel "$fill_out" "" E: n
vol_expect "$fill_out" "$MSG_FILL_ONLY_DONE"
data_file="$VOL_MNT/KRV00001.BIN"
[ ! -e "$VOL_MNT/KRV00002.BIN" ] || vol_fail "a 256 MiB volume got a second data file"
data_mib=$(($(stat -c %s "$data_file") / MIB))
[ "$data_mib" -ge 100 ] || vol_fail "only $data_mib MiB were written"

sync
cat "$data_file" >/dev/null

# The device block that holds byte OFFSET of the data file, from the file's
# extent map. Prints "BLOCK_BYTES BLOCK".
physical_block() {
  local offset="$1"
  filefrag -v "$data_file" | awk -v offset="$offset" '
    /blocks of [0-9]+ bytes/ { for (i = 1; i < NF; i++) if ($(i + 1) == "bytes)") bs = $i }
    {
      line = $0
      gsub(/\.\./, " ", line); gsub(/:/, " ", line)
      n = split(line, f, " ")
      if (n < 6 || f[1] !~ /^[0-9]+$/ || bs == "") next
      want = int(offset / bs)
      if (want >= f[2] && want <= f[3]) {
        if (line ~ /unwritten/) { print "unwritten"; exit }
        print bs, f[4] + (want - f[2]); exit
      }
    }'
}

# Three MiB: the first (damaged at its very start), one in the middle, and the
# last whole one (damaged in its last 8 KiB). 8 KiB of random bytes each.
damage_len=8192
chosen=(0 $((data_mib / 2)) $((data_mib - 1)))
inner=(0 $((300 * 1024)) $((MIB - damage_len)))
head -c $((3 * damage_len)) /dev/urandom >"$VOL_DIR/garbage"
for k in 0 1 2; do
  offset=$((chosen[k] * MIB + inner[k]))
  read -r bs block <<<"$(physical_block "$offset")"
  [ -n "${block:-}" ] || vol_fail "no extent maps byte $offset of $data_file (${bs:-})"
  count=$((damage_len / bs))
  # Straight to the medium, past the file system and its page cache.
  dd if="$VOL_DIR/garbage" of="$VOL_IMG" bs="$bs" skip=$((k * count)) seek="$block" \
    count="$count" oflag=direct conv=notrunc status=none ||
    vol_fail "cannot write to $VOL_IMG under the mounted file system"
  # The bytes really are on the medium at that place.
  cmp <(dd if="$VOL_DEV" bs="$bs" skip="$block" count="$count" iflag=direct status=none) \
    <(dd if="$VOL_DIR/garbage" bs="$bs" skip=$((k * count)) count="$count" status=none) ||
    vol_fail "the damage did not reach block $block of $VOL_DEV"
done

# A reader through the cache still sees the old, good data, as long as the
# kernel kept the pages; the test itself does not depend on it.
if "$CHECKER" "$VOL_MNT" >/dev/null; then
  vol_note "the cached copy still reads as the good stream"
else
  vol_note "the page cache let go of the file; the damage is visible to any reader now"
fi

out="$VOL_DIR/verify.out"
vol_korvel "$out" "" E: y
vol_expect_in_order "$out" "$MSG_DATA_PRESENT_VERIFY" \
  $'\rError at  ' \
  $'The content of data file(s) is NOT correct, 3 MB of data damaged !\n\n' \
  $'All done! Total 1 loop(s), all failed, the drive has some problem!\n\n' "$PICTURE_NO"
vol_expect_not "$out" "$MSG_PASSED"
[ "$(vol_count "$out" "Error at")" = 3 ] || vol_fail "expected exactly three error lines"

# The error line may name a MiB by its offset from 0 or by its ordinal from
# 1; either way all three must name the chosen MiB on the same scale.
error_lines() {
  local base="$1" m
  for m in "${chosen[@]}"; do printf '\rError at  %8u MB\n' $((m + base)); done
}
matches_scale() {
  local line content
  content="$(vol_contents "$out"; printf x)"
  while IFS= read -r -d $'\n' line; do
    [[ "$content" == *"$line"$'\n'* ]] || return 1
  done < <(error_lines "$1")
}
if matches_scale 0; then
  scale="offset from 0"
elif matches_scale 1; then
  scale="ordinal from 1"
else
  vol_show "$out"
  vol_fail "the error lines do not name MiB ${chosen[*]}"
fi
[ "$(vol_closing_mib "$out" Verified)" = "$data_mib" ] || vol_fail "the verify pass did not read all $data_mib MiB"
echo "damaged MiB ${chosen[*]} of $data_mib reported ($scale); $(vol_elapsed)"
