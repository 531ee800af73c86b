#!/usr/bin/env bash
# One fill-and-verify loop ("E: y") on a fresh volume of the given type:
# the run passes with the OK picture and no write failure, the files hold
# exactly the test stream, the verify pass read all of it, and the volume is
# left with no more than 1 MiB (plus a little, measured per file system) free.
#
#   fill_verify.sh KORVEL CHECKER FSTYPE SIZE_MIB SLACK_KIB [MODE]
# MODE: plain (the default); fail-fast (spot checks during the fill, which
# on a good drive must never end it early); fail-fast-nearly-full (the same
# with a user file taking all but 450 MiB and 300 KiB of the free space,
# which must come through unchanged).
source "$(dirname "$0")/harness.sh"
fstype="$1" size_mib="$2" slack_kib="$3" mode="${4:-plain}"

vol_require_root
vol_setup "$fstype" "$size_mib"

options=()
case "$mode" in
  plain) ;;
  fail-fast) options=(--fail-fast --report="$VOL_DIR/report.json") ;;
  fail-fast-nearly-full)
    options=(--fail-fast --report="$VOL_DIR/report.json")
    sync
    head -c $(($(vol_free_bytes) - 450 * MIB - 300 * 1024)) /dev/urandom >"$VOL_MNT/photos.bin" ||
      vol_fail "could not write the user's file"
    sync
    user_hash="$(sha256sum <"$VOL_MNT/photos.bin")" ;;
  *) vol_fail "unknown mode $mode" ;;
esac
free_before="$(vol_free_bytes)"

out="$VOL_DIR/run.out"
vol_korvel "$out" "" "${options[@]}" E: y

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

checked=""
if [ "$mode" != plain ]; then
  report_value() {
    python3 -c 'import json, sys; r = json.load(open(sys.argv[1])); print(r["loops"][0]["fill"][sys.argv[2]])' \
      "$VOL_DIR/report.json" "$1"
  }
  reads="$(report_value sample_reads)"
  [ "$(report_value stopped_by_sample)" = False ] || vol_fail "a spot check ended the fill on a good drive"
  [ "$reads" -gt 0 ] || vol_fail "the fill made no spot check"
  checked=" $reads sample reads;"
fi
if [ -n "${user_hash:-}" ]; then
  [ "$(sha256sum <"$VOL_MNT/photos.bin")" = "$user_hash" ] || vol_fail "the user's file changed"
fi

echo "$fstype ${size_mib} MiB, $mode:$checked free before $free_before, after $free_after bytes;" \
  "data set $data_bytes bytes; written $written_mib MB, verified $verified_mib MB; $(vol_elapsed)"
