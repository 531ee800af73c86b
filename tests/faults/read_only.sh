#!/usr/bin/env bash
# A volume mounted read-only. With no data on it ("empty"), the fill cannot
# create its first file: message 118 ends the run. With a data set written
# before the volume went read-only ("data"), the data files open for reading
# but not for verifying, which also asks for write access: message 127.
# Either way nothing is written and the user's files stay as they were.
#
#   read_only.sh KORVEL CHECKER empty|data
source "$(dirname "$0")/../volume/harness.sh"
source "$(dirname "$0")/faults_lib.sh"
mode="${1:?empty or data}"

vol_require_root
vol_setup ext4 64
faults_plant_user_tree

if [ "$mode" = data ]; then
  vol_korvel "$VOL_DIR/fill.out" "" E: n
  vol_expect "$VOL_DIR/fill.out" "$MSG_FILL_ONLY_DONE"
  data_before="$(faults_file_state "$VOL_MNT/KRV00001.BIN")"
fi
mount -o remount,ro "$VOL_MNT"
vol_assert_ours
free_before="$(vol_free_bytes)"

out="$VOL_DIR/run.out"
vol_korvel "$out" "" E: y
case "$mode" in
  empty)
    faults_expect_end "$out" $'\n\nFailed to create file E:\\KRV00001.BIN !\n'
    vol_expect_not "$out" "Written"
    faults_expect_no_data_files
    ;;
  data)
    faults_expect_end "$out" $'\n\nFailed to open file E:\\KRV00001.BIN for reading !\n'
    vol_expect "$out" "$MSG_DATA_PRESENT_VERIFY"
    [ "$(faults_file_state "$VOL_MNT/KRV00001.BIN")" = "$data_before" ] || vol_fail "the data file changed"
    ;;
  *) vol_fail "unknown mode $mode" ;;
esac
for text in "$PICTURE_OK" "$PICTURE_NO" "All done!"; do vol_expect_not "$out" "$text"; done
[ "$(vol_free_bytes)" = "$free_before" ] || vol_fail "free space changed on a read-only volume"
faults_check_user_tree
echo "read-only volume ($mode): the run ended with its message, nothing written; $(vol_elapsed)"
