#!/usr/bin/env bash
# Damage that only the medium knows of, on exFAT served by exfat-fuse. The
# FUSE file system reads the loop device through the kernel's cache of that
# device, so opening the data file with O_DIRECT is not enough: after the
# data set has been read once, its blocks sit in the device's cache. Three
# chosen MiB are then changed in the loop device's backing image, under the
# device and its cache. A verify run must drop that cache and report exactly
# those three MiB.
#
#   fuse_cache_damage.sh KORVEL CHECKER FINDER
source "$(dirname "$0")/../volume/harness.sh"
FINDER="$(realpath "${1:?korvel_find_bytes binary}")"

vol_require_root
command -v mount.exfat-fuse >/dev/null || vol_skip "exfat-fuse is not installed"
command -v mkfs.exfat >/dev/null || vol_skip "exfatprogs or exfat-utils is not installed"
vol_setup exfat 128

fill_out="$VOL_DIR/fill.out"
vol_korvel "$fill_out" "" E: n
vol_expect "$fill_out" "$MSG_FILL_ONLY_DONE"
data_file="$VOL_MNT/KRV00001.BIN"
[ ! -e "$VOL_MNT/KRV00002.BIN" ] || vol_fail "a 128 MiB volume got a second data file"
data_mib=$(($(stat -c %s "$data_file") / MIB))
[ "$data_mib" -ge 100 ] || vol_fail "only $data_mib MiB were written"

# What the fill wrote reaches the image; reading the data set through the
# FUSE file system then leaves its blocks in the loop device's cache.
sync
cat "$data_file" >/dev/null

# Three MiB: the first (damaged in its first page), one in the middle, and
# the last whole one (damaged in its last page). exFAT may split a MiB over
# clusters that are not next to each other, so each page is looked up in the
# image on its own, by its content: every page of the stream is unique.
page=4096
chosen=(0 $((data_mib / 2)) $((data_mib - 1)))
inner=(0 $((300 * 1024)) $((MIB - page)))
for k in 0 1 2; do
  offset=$((chosen[k] * MIB + inner[k]))
  needle="$VOL_DIR/needle$k"
  garbage="$VOL_DIR/garbage$k"
  "$CHECKER" --emit $((offset + page)) | tail -c "$page" >"$needle"
  hits="$("$FINDER" "$VOL_IMG" "$needle")" || vol_fail "byte $offset of the data set is not in the image"
  [ "$(wc -l <<<"$hits")" = 1 ] || vol_fail "byte $offset of the data set is in the image more than once: $hits"
  at="$hits"
  [ $((at % 512)) = 0 ] || vol_fail "the page at byte $offset lies at $at in the image, not on a sector"

  head -c "$page" /dev/urandom >"$garbage"
  # Into the image file, not through the loop device: the device's cache
  # keeps the old page. With O_DIRECT where the host file system allows it,
  # so the image on disk is what the loop device will read.
  dd if="$garbage" of="$VOL_IMG" bs=512 seek=$((at / 512)) oflag=direct conv=notrunc status=none 2>/dev/null ||
    dd if="$garbage" of="$VOL_IMG" bs=512 seek=$((at / 512)) conv=notrunc,fsync status=none ||
    vol_fail "cannot write to the image at $at"
  cmp -s <(dd if="$VOL_IMG" bs="$page" count=1 skip="$at" iflag=skip_bytes status=none) "$garbage" ||
    vol_fail "the damage did not reach byte $at of the image"

  # Whether the trap is armed: the device's cache still answers with the old
  # page. Should the kernel have let go of every one of them (memory
  # pressure), any reader would see the damage and the run proves nothing.
  if cmp -s <(dd if="$VOL_DEV" bs="$page" skip=$((at / page)) count=1 status=none) "$needle"; then
    armed[k]=yes
  else
    armed[k]=no
  fi
done
vol_note "the loop device's cache still held the good page: ${armed[*]}"
[[ " ${armed[*]} " == *" yes "* ]] ||
  vol_skip "the kernel let go of the cached pages before the verify; nothing to catch"

out="$VOL_DIR/verify.out"
vol_korvel "$out" "" E: y
# The program numbers a damaged MiB from 1.
error_lines=()
for k in 0 1 2; do
  printf -v line '\rError at  %8u MB\n' $((chosen[k] + 1))
  error_lines+=("$line")
done
vol_expect_in_order "$out" "$MSG_DATA_PRESENT_VERIFY" "${error_lines[@]}" \
  $'The content of data file(s) is NOT correct, 3 MB of data damaged !\n\n' \
  $'All done! Total 1 loop(s), all failed, the drive has some problem!\n\n' "$PICTURE_NO"
[ "$(vol_count "$out" "Error at")" = 3 ] || { vol_show "$out"; vol_fail "expected exactly three error lines"; }
[ "$(vol_closing_mib "$out" Verified)" = "$data_mib" ] || vol_fail "the verify pass did not read all $data_mib MiB"
echo "damaged MiB ${chosen[*]} of $data_mib (numbered from 1 in the output) reported; $(vol_elapsed)"
