#!/usr/bin/env bash
# The record of a fill, kept in the user's state folder (here the test's
# own), on a real volume:
#   - it is named after the file system's identity as blkid tells it (UUID,
#     exFAT serial) and its size, and nothing but the data files is written
#     to the drive;
#   - KRV00001.BIN removed, or renamed to KRV00002.BIN, after a fill-only
#     run: the next run tells the data set as lost and says NO before
#     anything is written; the record goes, and the run after that fills
#     afresh and passes;
#   - a damaged record: one line on standard error, and the run is the one
#     without a record;
#   - a run of two loops keeps only the record of its last fill.
#
#   fill_record.sh KORVEL CHECKER FSTYPE SIZE_MIB [all]
source "$(dirname "$0")/harness.sh"
fstype="${1:?file system}" size_mib="${2:?size}" cases="${3:-}"

vol_require_root
vol_setup "$fstype" "$size_mib"
records="$XDG_STATE_HOME/korvel"
fresh_listing="$(ls -A "$VOL_MNT")"

vol_korvel "$VOL_DIR/fill.out" "" E: n
vol_expect "$VOL_DIR/fill.out" "$MSG_FILL_ONLY_DONE"
written="$(vol_closing_mib "$VOL_DIR/fill.out" Written)"
uuid="$(blkid -o value -s UUID "$VOL_DEV")"
[ -n "$uuid" ] || vol_fail "blkid tells no identity for $VOL_DEV"
total="$(vol_total_bytes)"
record="$records/fill-$uuid-$total.rec"
[ "$(ls -A "$records")" = "${record##*/}" ] || vol_fail "the records are $(ls -A "$records"), not ${record##*/}"
# The closing line counts a write still in flight at the end, which a full
# drive may refuse; the record holds what the drive took.
grep -qx "files 1 MiB \($written\|$((written - 1))\)" "$record" ||
  vol_fail "the record does not hold the $written MiB written: $(cat "$record")"
[ "$(ls -A "$VOL_MNT" | grep -v '^KRV00001.BIN$')" = "$fresh_listing" ] ||
  vol_fail "the drive holds more than the data file: $(ls -A "$VOL_MNT")"

passed_one="$MSG_PASSED"$'All done! Total 1 loop(s), all pass, no problem found!\n\n'"$PICTURE_OK"

# expect_lost CHANGE [again]: after the change the data set is lost;
# nothing is written and the record goes; "again": a fresh fill follows in
# the next run.
expect_lost() {
  local out="$VOL_DIR/lost-$1.out" before mib lost
  mib="$(sed -n 's/^files 1 MiB \([0-9]*\)$/\1/p' "$record")"
  lost=$'\rThe test data written to this drive earlier is gone: '"$mib MB in 1 file(s) lost!"$'\n\n'
  lost+="The content of data file(s) is NOT correct, $mib MB of data damaged !"$'\n\n'
  lost+=$'All done! Total 1 loop(s), all failed, the drive has some problem!\n\n'"$PICTURE_NO"
  before="$(ls -l --time-style=+%s "$VOL_MNT")"
  vol_remount
  vol_korvel "$out" "" E: y
  vol_expect_in_order "$out" $'\n *** Testing in progress, loop 1 of 1 ***\n\n'"$lost"
  vol_expect_not "$out" $'\rWritten   '
  [ "$(ls -l --time-style=+%s "$VOL_MNT")" = "$before" ] || vol_fail "$1: the lost set's run changed the drive"
  [ -z "$(ls -A "$records")" ] || vol_fail "$1: the record outlived the loss: $(ls -A "$records")"
  [ "${2:-}" = again ] || return 0
  vol_korvel "$out.again" "" E: y
  vol_expect_in_order "$out.again" $'\rWritten   ' "$passed_one"
}

rm "$VOL_MNT/KRV00001.BIN"
expect_lost removed again
what="removed: lost, NO"

if [ "$cases" = all ]; then
  mv "$VOL_MNT/KRV00001.BIN" "$VOL_MNT/KRV00002.BIN"
  renamed_state="$(stat -c '%s %Y' "$VOL_MNT/KRV00002.BIN")"
  expect_lost renamed
  [ "$(stat -c '%s %Y' "$VOL_MNT/KRV00002.BIN")" = "$renamed_state" ] || vol_fail "the renamed file changed"
  rm "$VOL_MNT"/KRV*.BIN
  rm -rf "$records"

  # A damaged record is told and ignored.
  vol_korvel "$VOL_DIR/refill.out" "" E: n
  printf 'korvel fill record 1\nfile sys' >"$records/$(ls -A "$records")"
  rm "$VOL_MNT/KRV00001.BIN"
  VOL_STDERR="$VOL_DIR/damaged.err" vol_korvel "$VOL_DIR/damaged.out" "" E: y
  [ "$(cat "$VOL_DIR/damaged.err")" = "korvel: the record of an earlier fill, ${record##*/} in the state folder, is damaged and is ignored" ] ||
    vol_fail "standard error: $(cat "$VOL_DIR/damaged.err")"
  vol_expect_in_order "$VOL_DIR/damaged.out" $'\rWritten   ' "$passed_one"
  grep -qx "files 1 MiB [0-9]*" "$record" || vol_fail "the fill did not replace the damaged record"

  # Two loops: the first loop's record goes with its data, the second's stays.
  vol_korvel "$VOL_DIR/loops.out" $'e\ny\n2\ny\n\n'
  vol_expect_in_order "$VOL_DIR/loops.out" "$MSG_PASSED" "$MSG_REMOVING" $'\rWritten   ' "$MSG_PASSED"
  [ "$(ls -A "$records")" = "${record##*/}" ] || vol_fail "after two loops the records are $(ls -A "$records")"
  rm "$VOL_MNT/KRV00001.BIN"
  expect_lost after-loops again
  what+="; renamed: lost, NO; damaged record told and ignored; two loops keep one record"
fi
echo "$fstype: record fill-$uuid-$total.rec of $written MiB; $what; $(vol_elapsed)"
