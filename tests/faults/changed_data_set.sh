#!/usr/bin/env bash
# A data set written by a fill-only run ("E: n") and changed before the next
# run verifies it:
#   truncated   the file cut to N MiB + 1000 bytes: with the record of the
#               fill, the MiB it lost are damaged and the run says NO; once
#               the record is gone (another computer), N MiB are verified,
#               the partial MiB is not, and the run passes;
#   gap         files 1 and 3 with 2 missing (two files need a volume over
#               2 GiB: a sparse image): with the record, file 2's MiB are
#               damaged and the run says NO; without it, only file 1 is
#               verified; file 3, beyond the gap, is neither changed nor
#               removed, also through a two-loop run whose cleanup and fresh
#               fill come before it;
#   dir-first   a directory in place of file 1: message 127 names it;
#   dir-second  a directory as file 2 after the real file 1: message 127
#               names file 2;
#   link-first  file 1 replaced by a symbolic link to a file outside the
#               volume, in a three-loop run: message 127 ends the run;
#   link-second a link as file 2 on a volume without file 1, three loops:
#               loop 1 fills file 1, then its verify names file 2 (127).
# Links are never followed: the link and its target come out unchanged. The
# user's own files come out unchanged in every case.
#
#   changed_data_set.sh KORVEL CHECKER CASE
source "$(dirname "$0")/../volume/harness.sh"
source "$(dirname "$0")/faults_lib.sh"
case_name="${1:?case}"

vol_require_root
size_mib=160
[ "$case_name" = gap ] && size_mib=2400
vol_setup ext4 "$size_mib"
faults_plant_user_tree

if [ "$case_name" != link-second ]; then
  vol_korvel "$VOL_DIR/fill.out" "" E: n
  vol_expect "$VOL_DIR/fill.out" "$MSG_FILL_ONLY_DONE"
fi
file1="$VOL_MNT/KRV00001.BIN"
file2="$VOL_MNT/KRV00002.BIN"
file3="$VOL_MNT/KRV00003.BIN"
outside="$VOL_DIR/outside.bin"  # on the host's temp dir, not on the volume
head -c $((3 * MIB + 5)) /dev/urandom >"$outside"
outside_before="$(faults_file_state "$outside")"

out="$VOL_DIR/run.out"
three_loops=$'e\ny\n3\ny\n\n'
passed_one="$MSG_PASSED"$'All done! Total 1 loop(s), all pass, no problem found!\n\n'"$PICTURE_OK"
case "$case_name" in
  truncated)
    filled_mib=$(($(stat -c %s "$file1") / MIB))
    whole_mib=$((filled_mib / 2))
    truncate -s $((whole_mib * MIB + 1000)) "$file1"
    vol_remount
    vol_korvel "$VOL_DIR/recorded.out" "" E: y
    faults_expect_missing "$VOL_DIR/recorded.out" $((whole_mib + 1)) "$filled_mib" "$filled_mib"
    faults_forget_fills
    vol_korvel "$out" "" E: y
    faults_expect_end "$out" "$passed_one"
    vol_expect "$out" "$MSG_DATA_PRESENT_VERIFY"
    [ "$(vol_closing_mib "$out" Verified)" = "$whole_mib" ] || vol_fail "did not verify the $whole_mib whole MiB left"
    [ "$(stat -c %s "$file1")" = $((whole_mib * MIB + 1000)) ] || vol_fail "the data file's size changed"
    vol_check_stream >/dev/null
    what="recorded: $((filled_mib - whole_mib)) MiB missing, NO; unrecorded: verified $whole_mib MiB of $((whole_mib * MIB + 1000)) bytes"
    ;;
  gap)
    [ -f "$file2" ] && [ ! -e "$file3" ] || vol_fail "the fill did not write exactly two files"
    [ "$(stat -c %s "$file1")" = $((2048 * MIB)) ] || vol_fail "file 1 does not hold 2048 MiB"
    second_mib=$(($(stat -c %s "$file2") / MIB))
    mv "$file2" "$file3"
    beyond_before="$(faults_file_state "$file3")"
    vol_remount
    vol_korvel "$VOL_DIR/recorded.out" "" E: y
    faults_expect_missing "$VOL_DIR/recorded.out" 2049 $((2048 + second_mib)) $((2048 + second_mib))
    [ "$(faults_file_state "$file3")" = "$beyond_before" ] || vol_fail "the file beyond the gap changed"
    faults_forget_fills
    vol_korvel "$out" "" E: y
    faults_expect_end "$out" "$passed_one"
    [ "$(vol_closing_mib "$out" Verified)" = 2048 ] || vol_fail "did not verify exactly file 1"
    [ "$(faults_file_state "$file3")" = "$beyond_before" ] || vol_fail "the file beyond the gap changed"
    # Loop 1 verifies file 1 and removes it; file 2 is missing, so the
    # removal stops there. Loop 2 fills anew and may write file 2 again,
    # but never reaches file 3.
    out2="$VOL_DIR/loops.out"
    vol_korvel "$out2" $'e\ny\n2\ny\n\n'
    faults_expect_end "$out2" "$MSG_PASSED"$'All done! Total 2 loop(s), all pass, no problem found!\n\n'"$PICTURE_OK"
    vol_expect_in_order "$out2" "$MSG_DATA_PRESENT_VERIFY" "$MSG_PASSED" "$MSG_REMOVING" $'\rWritten   '
    [ "$(faults_file_state "$file3")" = "$beyond_before" ] || vol_fail "the file beyond the gap changed in the loops"
    what="recorded: file 2's $second_mib MiB missing, NO; unrecorded: verified file 1 only; file 3 kept through two more loops"
    ;;
  dir-first | dir-second)
    target="$file1"
    [ "$case_name" = dir-second ] && target="$file2"
    data_before="$(faults_file_state "$file1")"
    rm -f "$target"
    mkdir "$target"
    printf 'kept' >"$target/inside.txt"
    faults_user_state >"$VOL_DIR/user.before"  # what is inside is the user's now
    vol_korvel "$out" "" E: y
    faults_expect_end "$out" $'\n\nFailed to open file E:\\'"${target##*/}"$' for reading !\n'
    [ -d "$target" ] && [ "$(cat "$target/inside.txt")" = kept ] || vol_fail "the directory changed"
    [ "$case_name" = dir-first ] || [ "$(faults_file_state "$file1")" = "$data_before" ] ||
      vol_fail "file 1 changed"
    what="message 127 names ${target##*/}"
    ;;
  link-first)
    rm -f "$file1"
    ln -s "$outside" "$file1"
    link_before="$(faults_file_state "$file1")"
    vol_korvel "$out" "$three_loops"
    faults_expect_end "$out" $'\n\nFailed to open file E:\\KRV00001.BIN for reading !\n'
    vol_expect "$out" "$MSG_DATA_PRESENT_VERIFY"
    [ "$(faults_file_state "$file1")" = "$link_before" ] || vol_fail "the link changed"
    what="message 127 names the link"
    ;;
  link-second)
    ln -s "$outside" "$file2"
    link_before="$(faults_file_state "$file2")"
    vol_korvel "$out" "$three_loops"
    faults_expect_end "$out" $'\n\nFailed to open file E:\\KRV00002.BIN for reading !\n'
    vol_expect "$out" $'\rWritten   '
    [ "$(faults_file_state "$file2")" = "$link_before" ] || vol_fail "the link changed"
    what="loop 1 filled file 1, message 127 names the link"
    ;;
  *) vol_fail "unknown case $case_name" ;;
esac
for text in "$MSG_WRITE_FAILED" "Can't read" "Can't delete"; do vol_expect_not "$out" "$text"; done
[ "$(faults_file_state "$outside")" = "$outside_before" ] || vol_fail "the file outside the volume changed"
faults_check_user_tree
echo "$case_name: $what; $(vol_elapsed)"
