#!/usr/bin/env bash
# A fill stopped by Ctrl-C (SIGINT) in the middle leaves a shorter data set
# that is still the test stream, and a later run verifies it as passing.
#
#   interrupted_fill.sh KORVEL CHECKER
source "$(dirname "$0")/harness.sh"

vol_require_root
# Sparse and large enough that a fast fill is still running when the poll
# below sees its first 16 MiB.
vol_setup ext4 1200

fill_out="$VOL_DIR/fill.out"
data_file="$VOL_MNT/KRV00001.BIN"
threshold=$((16 * MIB))
vol_assert_ours
# A background job of a script starts with SIGINT ignored; give it back the
# default action, as an interactive Ctrl-C would find it.
env --default-signal=INT KORVEL_DRIVES="E=$VOL_MNT" "$KORVEL" E: n </dev/null >"$fill_out" 2>&1 &
pid=$!
VOL_PIDS+=("$pid")

size=0
while kill -0 "$pid" 2>/dev/null; do
  size="$(stat -c %s "$data_file" 2>/dev/null || echo 0)"
  [ "$size" -ge "$threshold" ] && break
done
kill -INT "$pid" 2>/dev/null || true
status=0
wait "$pid" || status=$?
VOL_PIDS=()

if [[ "$(vol_contents "$fill_out")" == *"$MSG_FILL_ONLY_DONE"* ]]; then
  vol_fail "the fill finished before it could be interrupted (at $size bytes)"
fi
[ "$status" -ne 0 ] || vol_fail "korvel exited 0 after SIGINT"
# Cut at some point of the file, but not at the end of the volume.
size="$(stat -c %s "$data_file")"
[ "$size" -ge "$threshold" ] && [ "$size" -lt $((1000 * MIB)) ] ||
  vol_fail "the interrupted file holds $size bytes"

vol_remount
data_bytes="$(vol_data_bytes)"

out="$VOL_DIR/verify.out"
vol_korvel "$out" "" E: y
vol_expect_in_order "$out" "$MSG_DATA_PRESENT_VERIFY" "$MSG_PASSED" \
  $'All done! Total 1 loop(s), all pass, no problem found!\n\n' "$PICTURE_OK"
[ "$(vol_closing_mib "$out" Verified)" = "$((data_bytes / MIB))" ] ||
  vol_fail "the verify pass did not read the $data_bytes bytes left"
echo "interrupted at $size bytes (status $status), verified $((data_bytes / MIB)) MiB; $(vol_elapsed)"
