#!/usr/bin/env bash
# The volume goes away while a fill-only run ("E: n") writes to it:
#   lazy    the mount is detached (umount -l) and the loop device released
#           (losetup -d); the open file keeps the file system alive until
#           the program lets go, so the fill may well end normally;
#   shrink  the medium itself shrinks under the file system (the image is
#           cut to nothing and the loop device told so): the drive refuses
#           the writes, which message 119 tells before the fill ends as at
#           a full drive.
# Either way the run must end on its own within a minute, with message 119
# or 118 (each may be followed by the end of the fill) or with the normal
# end of a fill-only run, then the closing prompt, and exit 0. After "lazy" the image is attached and mounted again:
# it is a sound file system, the data written is the test stream, and the
# user's files are there as they were.
#
#   volume_vanishes.sh KORVEL CHECKER lazy|shrink
source "$(dirname "$0")/../volume/harness.sh"
source "$(dirname "$0")/faults_lib.sh"
mode="${1:?lazy or shrink}"

vol_require_root
# A sparse 1200 MiB volume: large enough that the fill is still running
# when the poll below sees the first 32 MiB, also on a fast disk.
vol_setup ext4 1200
faults_plant_user_tree

out="$VOL_DIR/fill.out"
data_file="$VOL_MNT/KRV00001.BIN"
threshold=$((32 * MIB))
VOL_RUN_TIMEOUT=60 faults_start_korvel "$out" "" E: n
size=0
while kill -0 "$FAULTS_PID" 2>/dev/null; do
  size="$(stat -c %s "$data_file" 2>/dev/null || echo 0)"
  [ "$size" -ge "$threshold" ] && break
done
[ "$size" -ge "$threshold" ] || { vol_show "$out"; vol_fail "the fill ended before the volume could go ($size bytes)"; }
# Held still while its volume goes, so that it meets the change mid-fill.
kill -STOP "$FAULTS_KORVEL_PID"
vol_assert_ours
case "$mode" in
  lazy)
    umount -l "$VOL_MNT"
    losetup -d "$VOL_DEV"
    ;;
  shrink)
    truncate -s 0 "$VOL_IMG"
    losetup -c "$VOL_DEV"
    ;;
  *) vol_fail "unknown mode $mode" ;;
esac
kill -CONT "$FAULTS_KORVEL_PID"
started=$SECONDS
faults_wait_korvel
status="$FAULTS_STATUS"
took=$((SECONDS - started))
[ "$status" != 124 ] && [ "$status" != 137 ] || { vol_show "$out"; vol_fail "korvel hung after the volume went away"; }
[ "$status" = 0 ] || { vol_show "$out"; vol_fail "korvel exited with status $status"; }

write_failed=$'\n\nCan\'t write data to file E:\\KRV00001.BIN !\n'
content="$(vol_contents "$out"; printf x)"
content="${content%x}"
fill_end=$'\rWritten   '*" MB  --:--:--    "$'\n'"$MSG_FILL_ONLY_DONE$CLOSING_LINE"
if [[ "$content" == *"$write_failed"$fill_end ]]; then
  ending="message 119, then the end of the fill"
elif [[ "$content" == *$'\n\nFailed to create file E:\\KRV0000'?$'.BIN !\n'$fill_end ]]; then
  ending="message 118, then the end of the fill"
elif [[ "$content" == *"$write_failed$CLOSING_LINE" ]]; then
  ending="message 119"
elif [[ "$content" == *$'\n\nFailed to create file E:\\KRV0000'?$'.BIN !\n'"$CLOSING_LINE" ]]; then
  ending="message 118"
elif [[ "$content" == *$'\rWritten   '*" MB  --:--:--    "$'\n'"$MSG_FILL_ONLY_DONE$CLOSING_LINE" ]]; then
  ending="a normal end"
else
  vol_show "$out"
  vol_fail "the run did not end with 118, 119 or the end of a fill-only run"
fi
[ "$mode" != shrink ] || [ "$ending" = "message 119, then the end of the fill" ] ||
  { vol_show "$out"; vol_fail "writes to a shrunk device went on ($ending)"; }

if [ "$mode" = lazy ]; then
  # The mount point is a plain folder of this machine now: nothing may
  # have been written there.
  [ -z "$(ls -A "$VOL_MNT")" ] || vol_fail "files appeared in the bare mount point: $(ls -A "$VOL_MNT")"
  VOL_DEV="$(losetup --find --show "$VOL_IMG")"
  e2fsck -f -n "$VOL_DEV" >"$VOL_DIR/fsck.out" 2>&1 || { cat "$VOL_DIR/fsck.out" >&2; vol_fail "the file system is damaged"; }
  vol_mount
  vol_assert_ours
  data_bytes="$(vol_data_bytes)"
  faults_check_user_tree
  ending="$ending, $data_bytes bytes of test stream kept"
fi
echo "$mode: went away at $size bytes; the run ended after ${took}s with $ending; $(vol_elapsed)"
