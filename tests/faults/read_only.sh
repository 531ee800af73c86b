#!/usr/bin/env bash
# A write-protected drive. With no data on it ("empty"), the fill cannot
# create its first file: message 118 ends the run. With a data set written
# before the drive went read-only, the data files are opened for reading
# only and the verify reads them all and passes:
#   data         the volume remounted read-only;
#   data-device  the volume on a read-only loop device (as a card with its
#                lock switch on, or a stick that turned itself read-only);
#   data-loops   read-only remount and two loops: loop 1 passes, then the
#                removal between loops is refused and reported (message
#                131 and the NO picture), as on any drive that refuses it.
# Either way nothing is written and the user's files stay as they were.
#
#   read_only.sh KORVEL CHECKER empty|data|data-device|data-loops
source "$(dirname "$0")/../volume/harness.sh"
source "$(dirname "$0")/faults_lib.sh"
mode="${1:?empty, data, data-device or data-loops}"

vol_require_root
vol_setup ext4 64
faults_plant_user_tree

if [ "$mode" != empty ]; then
  vol_korvel "$VOL_DIR/fill.out" "" E: n
  vol_expect "$VOL_DIR/fill.out" "$MSG_FILL_ONLY_DONE"
  data_before="$(faults_file_state "$VOL_MNT/KRV00001.BIN")"
  data_mib=$(($(stat -c %s "$VOL_MNT/KRV00001.BIN") / MIB))
fi
if [ "$mode" = data-device ]; then
  # The same image again, on a loop device that refuses every write.
  umount "$VOL_MNT"
  losetup -d "$VOL_DEV"
  VOL_DEV=""
  VOL_DEV="$(losetup --find --show --read-only "$VOL_IMG")"
  [ "$(blockdev --getro "$VOL_DEV")" = 1 ] || vol_fail "$VOL_DEV is not read-only"
  mount -o ro "$VOL_DEV" "$VOL_MNT"
else
  mount -o remount,ro "$VOL_MNT"
fi
vol_assert_ours
free_before="$(vol_free_bytes)"

out="$VOL_DIR/run.out"
case "$mode" in
  empty)
    vol_korvel "$out" "" E: y
    faults_expect_end "$out" $'\n\nFailed to create file E:\\KRV00001.BIN !\n'
    vol_expect_not "$out" "Written"
    faults_expect_no_data_files
    for text in "$PICTURE_OK" "$PICTURE_NO" "All done!"; do vol_expect_not "$out" "$text"; done
    ;;
  data | data-device)
    vol_korvel "$out" "" E: y
    printf -v verified '\rVerified  %8u MB' "$data_mib"
    vol_expect_in_order "$out" "$MSG_DATA_PRESENT_VERIFY" "$verified" "$MSG_PASSED" \
      $'All done! Total 1 loop(s), all pass, no problem found!\n\n' "$PICTURE_OK"
    faults_expect_end "$out" "$PICTURE_OK"
    vol_expect_not "$out" "Failed"
    ;;
  data-loops)
    vol_korvel "$out" $'e\ny\n2\nn\n\n'
    vol_expect_in_order "$out" "$MSG_DATA_PRESENT_VERIFY" "$MSG_PASSED" "$MSG_REMOVING"
    faults_expect_end "$out" $'Can\'t delete test file E:\\KRV00001.BIN !\n\n'"$PICTURE_NO"
    vol_expect_not "$out" "loop 2 of 2"
    ;;
  *) vol_fail "unknown mode $mode" ;;
esac
if [ "$mode" != empty ]; then
  [ "$(faults_file_state "$VOL_MNT/KRV00001.BIN")" = "$data_before" ] || vol_fail "the data file changed"
fi
[ "$(vol_free_bytes)" = "$free_before" ] || vol_fail "free space changed on a read-only volume"
faults_check_user_tree
echo "read-only volume ($mode): $(tail -c 300 "$out" | tr '\r\n' '  ' | sed 's/  */ /g' | cut -c1-120); $(vol_elapsed)"
