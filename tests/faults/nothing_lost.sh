#!/usr/bin/env bash
# Three loops with cleanup between them on a volume that holds the user's
# own files, among them names close to the data files' and a KRV00005.BIN
# beyond a gap in the sequence (3 and 4 missing). The program writes,
# truncates and removes only its own files 1, 2, …: everything else comes
# out byte for byte, and the last loop's data set stays.
#
#   nothing_lost.sh KORVEL CHECKER
source "$(dirname "$0")/../volume/harness.sh"
source "$(dirname "$0")/faults_lib.sh"

vol_require_root
vol_setup ext4 128
faults_plant_user_tree
head -c $((2 * MIB + 17)) /dev/urandom >"$VOL_MNT/KRV00005.BIN"
sync
beyond_before="$(faults_file_state "$VOL_MNT/KRV00005.BIN")"

out="$VOL_DIR/run.out"
vol_korvel "$out" $'e\ny\n3\ny\n\n'
faults_expect_end "$out" "$MSG_PASSED"$'All done! Total 3 loop(s), all pass, no problem found!\n\n'"$PICTURE_OK"
vol_expect_in_order "$out" \
  $'\n *** Testing in progress, loop 1 of 3 ***\n\n' $'\rWritten   ' "$MSG_PASSED" "$MSG_REMOVING" \
  $'\n *** Testing in progress, loop 2 of 3 ***\n\n' $'\rWritten   ' "$MSG_PASSED" "$MSG_REMOVING" \
  $'\n *** Testing in progress, loop 3 of 3 ***\n\n' $'\rWritten   ' "$MSG_PASSED"
[ "$(vol_count "$out" "$MSG_REMOVING")" = 2 ] || vol_fail "the data should be removed twice, between the loops"

[ "$(faults_file_state "$VOL_MNT/KRV00005.BIN")" = "$beyond_before" ] || vol_fail "KRV00005.BIN changed"
vol_remount
faults_check_user_tree
data_bytes="$(vol_data_bytes)"
[ "$data_bytes" -gt 0 ] || vol_fail "the last loop's data set is gone"
echo "three loops passed; user files and KRV00005.BIN unchanged; $data_bytes bytes of data left; $(vol_elapsed)"
