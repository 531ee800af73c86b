#!/usr/bin/env bash
# A data set cut short between the fill and a later verify: of two data
# files, KRV00001.BIN is truncated to 1000 MiB. The verify must count its
# missing 1048 MiB as damaged, each with its "Error at" line, go on with
# KRV00002.BIN, and say NO.
#
#   shortened_data_set.sh KORVEL CHECKER
source "$(dirname "$0")/harness.sh"

vol_require_root
# Room for one full file and a little more; the image stays sparse.
vol_setup ext4 2400

fill_out="$VOL_DIR/fill.out"
vol_korvel "$fill_out" "" E: n
vol_expect "$fill_out" "$MSG_FILL_ONLY_DONE"
[ -e "$VOL_MNT/KRV00002.BIN" ] || vol_fail "the fill did not reach a second data file"
written="$(vol_closing_mib "$fill_out" Written)"
second_mib=$(( $(stat -c %s "$VOL_MNT/KRV00002.BIN") / MIB ))
truncate -s 1000M "$VOL_MNT/KRV00001.BIN"
vol_remount

verify_out="$VOL_DIR/verify.out"
vol_korvel "$verify_out" "" E: y
errors=""
for position in $(seq 1001 2048); do errors+=$(printf '\rError at  %8u MB\n' "$position"); errors+=$'\n'; done
vol_expect "$verify_out" "$MSG_DATA_PRESENT_VERIFY"
vol_expect "$verify_out" "$errors"
[ "$(vol_count "$verify_out" "Error at")" = 1048 ] || vol_fail "not exactly the 1048 missing MiB were reported"
vol_expect_in_order "$verify_out" "$errors" $'\rVerified  ' \
  $'The content of data file(s) is NOT correct, 1048 MB of data damaged !\n\n' \
  $'All done! Total 1 loop(s), all failed, the drive has some problem!\n\n' "$PICTURE_NO"
[ "$(vol_closing_mib "$verify_out" Verified)" = $((2048 + second_mib)) ] ||
  vol_fail "the verify did not run on to the end of KRV00002.BIN"
echo "filled $written MB, KRV00001.BIN cut to 1000 MiB: 1048 MiB missing, NO; $(vol_elapsed)"
