#!/usr/bin/env bash
# One fill-and-verify loop ("E: y") on a fresh volume of the given type:
# the run passes with the OK picture and no write failure, the files hold
# exactly the test stream, the verify pass read all of it, and the volume is
# left with no more than 1 MiB (plus a little, measured per file system) free.
#
#   fill_verify.sh KORVEL CHECKER FSTYPE SIZE_MIB SLACK_KIB
source "$(dirname "$0")/harness.sh"
fstype="$1" size_mib="$2" slack_kib="$3"

vol_require_root
vol_setup "$fstype" "$size_mib"
free_before="$(vol_free_bytes)"

out="$VOL_DIR/run.out"
vol_korvel "$out" "" E: y

vol_expect_not "$out" "$MSG_WRITE_FAILED"
vol_expect_in_order "$out" "$MSG_PASSED" \
  $'All done! Total 1 loop(s), all pass, no problem found!\n\n' "$PICTURE_OK"

vol_remount
free_after="$(vol_free_bytes)"
data_bytes="$(vol_data_bytes)"
verified_mib="$(vol_closing_mib "$out" Verified)"
written_mib="$(vol_closing_mib "$out" Written)"

# The verify pass reads every whole MiB of the data set and nothing more.
[ "$verified_mib" = "$((data_bytes / MIB))" ] ||
  vol_fail "verified $verified_mib MB of a data set of $data_bytes bytes"
# The fill's closing line counts the last write, whether or not the full
# volume took it.
[ "$written_mib" -ge "$verified_mib" ] && [ "$written_mib" -le "$((verified_mib + 1))" ] ||
  vol_fail "written $written_mib MB but $verified_mib MB on the volume"
[ "$free_after" -le "$((MIB + slack_kib * 1024))" ] ||
  vol_fail "the fill left $free_after bytes free (allowed: 1 MiB + $slack_kib KiB)"

echo "$fstype ${size_mib} MiB: free before $free_before, after $free_after bytes;" \
  "data set $data_bytes bytes; written $written_mib MB, verified $verified_mib MB; $(vol_elapsed)"
