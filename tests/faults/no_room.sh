#!/usr/bin/env bash
# No room at the start: the user's own files leave no more than 1 MiB free.
# The fill writes nothing and says "Written 0 MB"; with verify on, the verify
# pass then finds no data file and names index 0 (message 127); with verify
# off the run ends as a fill-only run does. The user's files stay as they were.
#
#   no_room.sh KORVEL CHECKER y|n
source "$(dirname "$0")/../volume/harness.sh"
source "$(dirname "$0")/faults_lib.sh"
verify="${1:?y or n}"

vol_require_root
vol_setup ext4 64
# No blocks kept back for root: what statvfs shows free is all there is.
# Unmounted: a kernel may refuse writes to a mounted block device.
umount "$VOL_MNT"
tune2fs -m 0 "$VOL_DEV" >/dev/null
vol_mount
vol_assert_fresh
faults_plant_user_tree
# The user's big file takes everything there is, then gives back 512 KiB.
dd if=/dev/urandom of="$VOL_MNT/backup.tar" bs=1M status=none 2>/dev/null || true
truncate -s $(($(stat -c %s "$VOL_MNT/backup.tar") - 512 * 1024)) "$VOL_MNT/backup.tar"
sync
faults_user_state >"$VOL_DIR/user.before"
free_before="$(vol_free_bytes)"
[ "$free_before" -gt 0 ] && [ "$free_before" -le "$MIB" ] ||
  vol_fail "$free_before bytes are free, not some but at most 1 MiB"

zero_written=$'\rWritten          0 MB        - MB/s     0.00 MB/s        - MB  --:--:--    \n'
out="$VOL_DIR/run.out"
vol_korvel "$out" "" E: "$verify"
case "$verify" in
  y) faults_expect_end "$out" "$zero_written"$'\n\nFailed to open file E:\\KRV00000.BIN for reading !\n' ;;
  n) faults_expect_end "$out" "$zero_written$MSG_FILL_ONLY_DONE" ;;
  *) vol_fail "unknown answer $verify" ;;
esac
vol_expect_not "$out" "Writing"
vol_expect_not "$out" "$MSG_WRITE_FAILED"
faults_expect_no_data_files
faults_check_user_tree
echo "no room ($free_before bytes free), verify $verify: nothing written; $(vol_elapsed)"
