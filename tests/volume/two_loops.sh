#!/usr/bin/env bash
# Two loops asked for interactively (drive e, verify, 2 loops, continue):
# loop 1 fills and verifies, its data is removed, loop 2 fills afresh and
# verifies, and the run ends with the two-loop verdict and the OK picture.
# With "user-files", the volume also holds the user's own files, which must
# come out byte for byte unchanged.
#
#   two_loops.sh KORVEL CHECKER [user-files]
source "$(dirname "$0")/harness.sh"
with_user_files="${1:-}"

vol_require_root
vol_setup ext4 160

if [ "$with_user_files" = user-files ]; then
  mkdir "$VOL_MNT/docs"
  : >"$VOL_MNT/empty.txt"
  printf 'x' >"$VOL_MNT/one-byte"
  head -c 4095 /dev/urandom >"$VOL_MNT/almost-a-page.bin"
  head -c $((MIB + 3)) /dev/urandom >"$VOL_MNT/just-over-a-mib.bin"
  head -c $((5 * MIB)) /dev/urandom >"$VOL_MNT/photo.jpg"
  head -c 70000 /dev/urandom >"$VOL_MNT/docs/report.odt"
  sync
  user_sums="$(cd "$VOL_MNT" && find . -path ./lost+found -prune -o -type f -print0 |
    sort -z | xargs -0 sha256sum)"
fi

out="$VOL_DIR/run.out"
vol_korvel "$out" $'e\ny\n2\ny\n\n'
vol_expect_in_order "$out" \
  $'\n Command line usage:\n' \
  $'Local drive list (removable ones marked with "*")\n\n' \
  "[E:] " \
  "Input drive letter (letter ONLY, press Enter to continue, Ctrl-C to exit): " \
  $'\n *** Testing in progress, loop 1 of 2 ***\n\n' \
  $'\rWritten   ' $'\rVerified  ' "$MSG_PASSED" \
  "$MSG_REMOVING" \
  $'\n *** Testing in progress, loop 2 of 2 ***\n\n' \
  $'\rWritten   ' $'\rVerified  ' "$MSG_PASSED" \
  $'All done! Total 2 loop(s), all pass, no problem found!\n\n' "$PICTURE_OK"
[ "$(vol_count "$out" "$MSG_REMOVING")" = 1 ] || vol_fail "the data should be removed once, between the loops"
vol_expect_not "$out" "$MSG_DATA_PRESENT_VERIFY"
vol_expect_not "$out" "$MSG_WRITE_FAILED"

# The last loop's data set stays on the volume.
vol_remount
data_bytes="$(vol_data_bytes)"
[ "$data_bytes" -gt 0 ] || vol_fail "no data set left after the run"

if [ "$with_user_files" = user-files ]; then
  now="$(cd "$VOL_MNT" && find . -path ./lost+found -prune -o -type f ! -name 'KRV?????.BIN' -print0 |
    sort -z | xargs -0 sha256sum)"
  [ "$now" = "$user_sums" ] || { diff <(echo "$user_sums") <(echo "$now") >&2; vol_fail "user files changed"; }
fi
echo "two loops passed, $data_bytes bytes left; $(vol_elapsed)"
