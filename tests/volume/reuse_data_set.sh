#!/usr/bin/env bash
# A data set outlives the run that wrote it: a fill-only run ("E: n") leaves
# it, a second fill-only run finds it and does nothing, and a verify run
# ("E: y") verifies it directly without filling and passes.
#
#   reuse_data_set.sh KORVEL CHECKER
source "$(dirname "$0")/harness.sh"

vol_require_root
vol_setup ext4 160

fill_out="$VOL_DIR/fill.out"
vol_korvel "$fill_out" "" E: n
vol_expect_in_order "$fill_out" $'\rWritten   ' "$MSG_FILL_ONLY_DONE"
for text in "Verifying" "$MSG_PASSED" "All done!" "$PICTURE_OK" "$PICTURE_NO"; do
  vol_expect_not "$fill_out" "$text"
done
vol_remount
data_bytes="$(vol_data_bytes)"
sums="$(cd "$VOL_MNT" && sha256sum KRV*.BIN)"
free_before="$(vol_free_bytes)"

again_out="$VOL_DIR/again.out"
vol_korvel "$again_out" "" E: n
vol_expect "$again_out" "$MSG_DATA_PRESENT_NOTHING"
for text in "Writing" "Written" "Verifying" "All done!" "$PICTURE_OK" "$PICTURE_NO"; do
  vol_expect_not "$again_out" "$text"
done
[ "$(cd "$VOL_MNT" && sha256sum KRV*.BIN)" = "$sums" ] || vol_fail "the data set changed"
[ "$(vol_free_bytes)" = "$free_before" ] || vol_fail "free space changed in a run with nothing to do"

verify_out="$VOL_DIR/verify.out"
vol_korvel "$verify_out" "" E: y
vol_expect_in_order "$verify_out" "$MSG_DATA_PRESENT_VERIFY" \
  "             Position     Cur.Speed     Avg.Speed   Remaining  Rem.Time"$'\n' \
  $'\rVerified  ' "$MSG_PASSED" \
  $'All done! Total 1 loop(s), all pass, no problem found!\n\n' "$PICTURE_OK"
vol_expect_not "$verify_out" "Writing"
vol_expect_not "$verify_out" "Written"
[ "$(vol_closing_mib "$verify_out" Verified)" = "$((data_bytes / MIB))" ] ||
  vol_fail "the verify pass did not read the whole data set of $data_bytes bytes"
# The data stays for the next run.
[ "$(cd "$VOL_MNT" && sha256sum KRV*.BIN)" = "$sums" ] || vol_fail "the data set changed"
echo "data set of $data_bytes bytes filled, left alone, verified; $(vol_elapsed)"
