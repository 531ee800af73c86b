#!/usr/bin/env bash
# A volume with room for data but no file entry left for the second data
# file: the fill writes file 1 in full (2048 MiB), the creation of file 2 is
# refused for want of room, and that ends the fill as a full drive does. The
# verify of the 2048 MiB follows and passes.
#
#   no_inode_left.sh KORVEL CHECKER
source "$(dirname "$0")/../volume/harness.sh"
source "$(dirname "$0")/faults_lib.sh"

vol_require_root
# Sparse: only what the fill writes takes room on this machine's disk.
vol_setup ext4 2200
umount "$VOL_MNT"
mkfs.ext4 -q -F -b 4096 -m 0 -N 16 "$VOL_DEV"
vol_mount
vol_assert_fresh
# The user's empty files take every inode but one.
mkdir "$VOL_MNT/notes"
n=0
while touch "$VOL_MNT/notes/note$n" 2>/dev/null; do n=$((n + 1)); done
rm "$VOL_MNT/notes/note0"
[ "$(stat -f -c %d "$VOL_MNT")" = 1 ] || vol_fail "$(stat -f -c %d "$VOL_MNT") inodes are free, not 1"
sync
faults_user_state >"$VOL_DIR/user.before"
[ "$(vol_free_bytes)" -gt $((2060 * MIB)) ] || vol_fail "only $(vol_free_bytes) bytes are free"

out="$VOL_DIR/run.out"
vol_korvel "$out" "" E: y
vol_expect_not "$out" "Failed to create file"
vol_expect_in_order "$out" $'\rWritten       2048 MB' $'\rVerified      2048 MB' "$MSG_PASSED" \
  $'All done! Total 1 loop(s), all pass, no problem found!\n\n' "$PICTURE_OK"
[ ! -e "$VOL_MNT/KRV00002.BIN" ] || vol_fail "a second data file was made"
[ "$(vol_check_stream)" = "files 1 bytes $((2048 * MIB))" ] || vol_fail "file 1 does not hold 2048 MiB of the stream"
faults_check_user_tree
echo "$n user files took the inodes; 2048 MiB written and verified; $(vol_elapsed)"
