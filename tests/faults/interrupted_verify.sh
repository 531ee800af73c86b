#!/usr/bin/env bash
# Ctrl-C (SIGINT) in the middle of a verify pass: the run stops without a
# verdict, the data set is left as it was, and a later run verifies all of
# it as passing. The program is frozen (SIGSTOP) once its data file's read
# position is well inside the file, so the interrupt is known to land in
# the middle of the pass however fast the machine reads.
#
#   interrupted_verify.sh KORVEL CHECKER
source "$(dirname "$0")/../volume/harness.sh"
source "$(dirname "$0")/faults_lib.sh"

vol_require_root
# Sparse and large enough that a fast verify is still reading when the
# poll below sees its read position pass 64 MiB.
vol_setup ext4 1200
faults_plant_user_tree

vol_korvel "$VOL_DIR/fill.out" "" E: n
vol_expect "$VOL_DIR/fill.out" "$MSG_FILL_ONLY_DONE"
vol_remount
data_bytes="$(vol_data_bytes)"
data_state="$(faults_file_state "$VOL_MNT/KRV00001.BIN")"

# The read position of PID's open data file, or nothing while none is open.
read_position() {
  local pid="$1" fd
  for fd in /proc/"$pid"/fd/*; do
    [ "$(readlink "$fd" 2>/dev/null)" = "$VOL_MNT/KRV00001.BIN" ] || continue
    awk '$1 == "pos:" { print $2 }' "/proc/$pid/fdinfo/${fd##*/}" 2>/dev/null
    return 0
  done
}

out="$VOL_DIR/verify.out"
faults_start_korvel "$out" "" E: y
pid="$FAULTS_KORVEL_PID"
[ -n "$pid" ] || vol_fail "the verify ended before it could be interrupted"
threshold=$((64 * MIB))
position=""
while kill -0 "$pid" 2>/dev/null; do
  position="$(read_position "$pid")"
  [ -n "$position" ] && [ "$position" -ge "$threshold" ] && break
done
kill -STOP "$pid" 2>/dev/null || vol_fail "the verify ended before it could be interrupted"
position="$(read_position "$pid")"
[ -n "$position" ] && [ "$position" -lt "$data_bytes" ] || {
  kill -CONT "$pid"
  vol_fail "the verify was not in the middle of the data (position ${position:-none} of $data_bytes)"
}
vol_expect_not "$out" $'\rVerified  '
kill -INT "$pid"
kill -CONT "$pid"
faults_wait_korvel
[ "$FAULTS_STATUS" -ne 0 ] || vol_fail "korvel exited 0 after SIGINT"
vol_expect "$out" "$MSG_DATA_PRESENT_VERIFY"
for text in $'\rVerified  ' "$MSG_PASSED" "All done!" "$PICTURE_OK" "$PICTURE_NO"; do
  vol_expect_not "$out" "$text"
done
[ "$(faults_file_state "$VOL_MNT/KRV00001.BIN")" = "$data_state" ] || vol_fail "the interrupted verify changed the data file"

vol_remount
again="$VOL_DIR/again.out"
vol_korvel "$again" "" E: y
faults_expect_end "$again" "$MSG_PASSED"$'All done! Total 1 loop(s), all pass, no problem found!\n\n'"$PICTURE_OK"
[ "$(vol_closing_mib "$again" Verified)" = "$((data_bytes / MIB))" ] ||
  vol_fail "the later run did not verify the whole data set of $data_bytes bytes"
faults_check_user_tree
echo "interrupted at read position $position of $data_bytes (status $FAULTS_STATUS); verified in full later; $(vol_elapsed)"
