#!/usr/bin/env bash
# --report and --chart on a real volume, as a script would use them:
# device nodes and FIFOs stay what they are; a data file of the test, a
# disk, or the other option's file is refused before anything is written;
# no run leaves an earlier run's report in place; a file that cannot be
# written is said on standard error and in the exit status; the report's
# figures are those the console showed; every report follows its schema.
#
#   report_files.sh KORVEL CHECKER ext4|exfat
source "$(dirname "$0")/report_lib.sh"
fstype="$1"

vol_require_root
vol_setup "$fstype" 64
scratch="$VOL_DIR/scratch"
mkdir "$scratch"

# A fill with a report and a chart: the report's figures are the console's,
# the file system is the one on the device (also through FUSE).
report_run "$VOL_DIR/fill.out" "$VOL_DIR/fill.err" --report="$scratch/fill.json" --chart="$scratch/fill.svg" E: n
[ "$RUN_STATUS" = 0 ] || vol_fail "the fill with a report exited $RUN_STATUS: $(cat "$VOL_DIR/fill.err")"
report_valid "$scratch/fill.json"
written="$(vol_closing_mib "$VOL_DIR/fill.out" Written)"
[ "$(report_value "$scratch/fill.json" 'r["loops"][0]["fill"]["mib"]')" = "$written" ] ||
  vol_fail "fill.mib is not the closing line's $written MB"
[ "$(report_value "$scratch/fill.json" 'r["loops"][0]["fill"]["confirmed_mib"] in ('"$written, $written - 1"')')" = True ] ||
  vol_fail "confirmed_mib is neither $written nor one less"
[ "$(report_value "$scratch/fill.json" 'r["drive"]["file_system"]')" = "$fstype" ] ||
  vol_fail "file_system is $(report_value "$scratch/fill.json" 'r["drive"]["file_system"]'), not $fstype"
report_chart_png "$scratch/fill.svg" "$VOL_DIR/fill.png"
rm "$scratch/fill.json" "$scratch/fill.svg"

# The plain console output of a run that finds the data and only fills:
# every run below must show exactly this.
vol_korvel "$VOL_DIR/plain.out" "" E: n
vol_expect "$VOL_DIR/plain.out" "$MSG_DATA_PRESENT_NOTHING"
data="$VOL_MNT/KRV00001.BIN"
data_sum="$(md5sum <"$data")"

# 1. Refused before anything is written: status 2, one line on standard
# error, no output, nothing new anywhere, the data untouched.
ln -s "$data" "$scratch/data-link.json"
ln -s "$VOL_MNT" "$scratch/drive-link"
loop_numbers="$(stat -c '%t %T' "$VOL_DEV")"
mknod "$scratch/disk" b $((16#${loop_numbers% *})) $((16#${loop_numbers#* }))
refusals=(
  "--report=$data"
  "--chart=$VOL_MNT/lost+found/../KRV00001.BIN"
  "--report=$VOL_MNT/./KRV00002.BIN"
  "--report=$scratch/data-link.json"
  "--chart=$scratch/drive-link/KRV00001.BIN"
  "--report=$scratch/drive-link/krv00003.bin"
  "--report=$scratch/disk"
  "--report=$scratch/r.json --chart=$scratch/./r.json"
  "--report=$scratch/data-link.json --chart=$scratch/c.svg"
)
[ "$fstype" = ext4 ] && mkdir -p "$VOL_MNT/lost+found"
before_drive="$(listing "$VOL_MNT")" before_scratch="$(listing "$scratch")"
for arguments in "${refusals[@]}"; do
  # shellcheck disable=SC2086  # the options are split on purpose
  report_run "$VOL_DIR/refused.out" "$VOL_DIR/refused.err" $arguments E: y
  [ "$RUN_STATUS" = 2 ] || vol_fail "$arguments: status $RUN_STATUS, not 2"
  [ ! -s "$VOL_DIR/refused.out" ] || vol_fail "$arguments: printed $(cat "$VOL_DIR/refused.out")"
  [ "$(wc -l <"$VOL_DIR/refused.err")" = 1 ] && grep -q '^korvel: .*; give ' "$VOL_DIR/refused.err" ||
    vol_fail "$arguments: standard error $(cat "$VOL_DIR/refused.err")"
  [ "$(listing "$VOL_MNT")" = "$before_drive" ] && [ "$(listing "$scratch")" = "$before_scratch" ] ||
    vol_fail "$arguments: a file was written"
  [ "$(md5sum <"$data")" = "$data_sum" ] || vol_fail "$arguments: the data file changed"
  [ -b "$scratch/disk" ] || vol_fail "$arguments: the disk node was replaced"
done

# 2. Device nodes and FIFOs stay what they are and are written in place;
# a FIFO's reader gets one whole document, that of the ended run.
mknod "$scratch/null" c 1 3
mknod "$scratch/full" c 1 7
ln -s null "$scratch/null-link"
mkfifo "$scratch/fifo"
cat "$scratch/fifo" >"$VOL_DIR/fifo.json" &
reader=$!
VOL_PIDS+=("$reader")
report_run "$VOL_DIR/stream.out" "$VOL_DIR/stream.err" --report="$scratch/fifo" --chart="$scratch/null-link" E: n
wait "$reader"
VOL_PIDS=()
[ "$RUN_STATUS" = 0 ] || vol_fail "the run into a FIFO and a device exited $RUN_STATUS: $(cat "$VOL_DIR/stream.err")"
report_same_console "$VOL_DIR/plain.out" "$VOL_DIR/stream.out" || vol_fail "the console output changed"
[ -p "$scratch/fifo" ] && [ -c "$scratch/null" ] && [ -L "$scratch/null-link" ] ||
  vol_fail "a device node or FIFO was replaced: $(ls -l "$scratch")"
report_valid "$VOL_DIR/fifo.json"
[ "$(report_value "$VOL_DIR/fifo.json" '(r["complete"], r["verdict"])')" = "(True, 'stopped')" ] ||
  vol_fail "the FIFO's reader got $(cat "$VOL_DIR/fifo.json")"

# Standard output redirected to a file takes the one document after the
# console's text.
report_run "$VOL_DIR/both.out" "$VOL_DIR/both.err" --report=/dev/stdout E: n
[ "$RUN_STATUS" = 0 ] || vol_fail "--report=/dev/stdout: status $RUN_STATUS: $(cat "$VOL_DIR/both.err")"
python3 - "$VOL_DIR/both.out" "$VOL_DIR/plain.out" "$VOL_DIR/both.json" <<'PY' || vol_fail "--report=/dev/stdout into a file"
import sys
both, plain = open(sys.argv[1], "rb").read(), open(sys.argv[2], "rb").read()
start = both.index(b'{\n  "schema": 1,')
end = both.index(b"\n}\n", start) + 3
open(sys.argv[3], "wb").write(both[start:end])
strip = lambda text: b"\n".join(l for l in text.split(b"\n") if not l.startswith(b"Free Space:"))
assert strip(both[:start] + both[end:]) == strip(plain), "the console's text changed"
PY
report_valid "$VOL_DIR/both.json"

# 3. Never silent: a file that cannot be written is named on standard error
# with the system's reason, the run goes on as without it, status 3.
long_name="$(printf 'r%.0s' {1..300})"
cannot=(
  "$scratch/full|No space left on device"
  "$scratch/fifo|No such device or address"
  "$scratch/missing/r.json|No such file or directory"
  "$scratch/$long_name|File name too long"
)
if [ "$fstype" = ext4 ]; then
  mkdir "$VOL_MNT/locked"
  chattr +i "$VOL_MNT/locked"
  cannot+=("$VOL_MNT/locked/r.json|Operation not permitted")
fi
for entry in "${cannot[@]}"; do
  path="${entry%%|*}" reason="${entry#*|}"
  report_run "$VOL_DIR/cannot.out" "$VOL_DIR/cannot.err" --report="$path" E: n
  [ "$RUN_STATUS" = 3 ] || vol_fail "$path: status $RUN_STATUS, not 3"
  report_same_console "$VOL_DIR/plain.out" "$VOL_DIR/cannot.out" || vol_fail "$path: the console output changed"
  [ "$(cat "$VOL_DIR/cannot.err")" = "korvel: cannot write the report $path: $reason" ] ||
    vol_fail "$path: standard error $(cat "$VOL_DIR/cannot.err")"
done
[ "$fstype" = ext4 ] && { chattr -i "$VOL_MNT/locked"; rmdir "$VOL_MNT/locked"; }
# A long name that fits leaves nothing but itself.
report_run "$VOL_DIR/long.out" "$VOL_DIR/long.err" --report="$scratch/${long_name:0:250}" E: n
[ "$RUN_STATUS" = 0 ] || vol_fail "a 250-byte name: status $RUN_STATUS: $(cat "$VOL_DIR/long.err")"
report_valid "$scratch/${long_name:0:250}"
[ -z "$(find "$scratch" -name '*.tmp*')" ] || vol_fail "temporary files left: $(ls -a "$scratch")"

# 4. Never stale: an earlier run's passing report gives way to one that
# says why this run ended, whether it was refused or stopped.
stale='{"schema": 1, "complete": true, "verdict": "pass"}'
printf '%s\n' "$stale" >"$scratch/r.json"
report_run "$VOL_DIR/refused-drive.out" "$VOL_DIR/refused-drive.err" --report="$scratch/r.json" "$scratch"
[ "$RUN_STATUS" = 0 ] || vol_fail "a refused drive: status $RUN_STATUS"
report_valid "$scratch/r.json"
[ "$(report_value "$scratch/r.json" '(r["complete"], r["verdict"], r["error"]["message"])')" = "(True, 'error', 0)" ] ||
  vol_fail "a refused drive's report: $(cat "$scratch/r.json")"
grep -qF "$(report_value "$scratch/r.json" 'r["error"]["reason"]')" "$VOL_DIR/refused-drive.err" ||
  vol_fail "the report's reason is not the line shown: $(cat "$scratch/r.json")"
printf '%s\n' "$stale" >"$scratch/r.json"
report_run "$VOL_DIR/nothing.out" "$VOL_DIR/nothing.err" --report="$scratch/r.json" E: n
report_valid "$scratch/r.json"
[ "$(report_value "$scratch/r.json" '(r["complete"], r["verdict"], r["drive"]["mount_point"])')" = \
  "(True, 'stopped', '$VOL_MNT')" ] || vol_fail "a fill-only run's report: $(cat "$scratch/r.json")"
printf '%s\n' "$stale" >"$scratch/r.json"
report_run "$VOL_DIR/nodrive.out" "$VOL_DIR/nodrive.err" --report="$scratch/r.json" Q: y
report_valid "$scratch/r.json"
[ "$(report_value "$scratch/r.json" '(r["verdict"], r["error"]["message"], r["error"]["file"])')" = \
  "('error', 108, 'Q:')" ] || vol_fail "a drive that cannot be opened: $(cat "$scratch/r.json")"
# Written first thing: while the run waits at its first question, the
# report already says this run is going on; when the input ends there, the
# report says so.
printf '%s\n' "$stale" >"$scratch/r.json"
mkfifo "$VOL_DIR/answers"
KORVEL_DRIVES="E=$VOL_MNT" timeout -k 10 60 "$KORVEL" --report="$scratch/r.json" <"$VOL_DIR/answers" \
  >"$VOL_DIR/asking.out" 2>&1 &
asking=$!
VOL_PIDS+=("$asking")
exec 3>"$VOL_DIR/answers"
for ((tries = 0; tries < 500; tries++)); do
  grep -q "Input drive letter" "$VOL_DIR/asking.out" && break
  sleep 0.02
done
grep -q "Input drive letter" "$VOL_DIR/asking.out" || vol_fail "the run did not reach its first question"
report_valid "$scratch/r.json"
[ "$(report_value "$scratch/r.json" '(r["complete"], r["verdict"], r["finished"])')" = "(False, 'stopped', None)" ] ||
  vol_fail "the report while the run waits: $(cat "$scratch/r.json")"
exec 3>&-
wait "$asking" || vol_fail "the run that lost its input exited $?"
VOL_PIDS=()
report_valid "$scratch/r.json"
[ "$(report_value "$scratch/r.json" '(r["complete"], r["verdict"], r["error"]["reason"])')" = \
  "(True, 'error', 'the input ended before the questions were answered')" ] ||
  vol_fail "the report of a run whose input ended: $(cat "$scratch/r.json")"

echo "$fstype: fill $written MiB as shown, ${#refusals[@]} refusals, ${#cannot[@]} unwritable places; $(vol_elapsed)"
