#!/usr/bin/env bash
# SIGINT, SIGTERM or SIGHUP while a report is being written: the process
# ends as the signal ends it and leaves no temporary file beside the
# report. The report's flush is held back (strace delays fsync) so that the
# signal reliably arrives while the temporary file exists; the test waits
# for that file to appear before it sends the signal.
#
#   report_signals.sh KORVEL CHECKER INT|TERM|HUP
source "$(dirname "$0")/report_lib.sh"
signal="$1"

vol_require_root
vol_require_strace
vol_setup ext4 64
scratch="$VOL_DIR/scratch"
mkdir "$scratch"
vol_korvel "$VOL_DIR/fill.out" "" E: n

# A background job starts with SIGINT ignored: the run gets the default
# action back, as an interactive Ctrl-C would find it.
vol_assert_ours
strace -f -qq -o /dev/null -e trace=fsync -e inject=fsync:delay_exit=400000 \
  env --default-signal=INT KORVEL_DRIVES="E=$VOL_MNT" "$KORVEL" --report="$scratch/r.json" E: n \
  </dev/null >"$VOL_DIR/run.out" 2>&1 &
tracer=$!
VOL_PIDS+=("$tracer")
# The temporary file is named after the process that writes it.
korvel_pid=""
for ((tries = 0; tries < 2000; tries++)); do
  temporary="$(find "$scratch" -name '.r.json.tmp*' -printf '%f\n' | head -n 1)"
  korvel_pid="${temporary#.r.json.tmp}"
  [ -n "$korvel_pid" ] && break
  kill -0 "$tracer" 2>/dev/null || break
  sleep 0.005
done
[[ "$korvel_pid" =~ ^[0-9]+$ ]] || vol_fail "no temporary report file seen while the run went on"
kill -"$signal" "$korvel_pid"
status=0
wait "$tracer" || status=$?
VOL_PIDS=()

left="$(find "$scratch" -mindepth 1 ! -name r.json)"
[ -z "$left" ] || vol_fail "SIG$signal left $left"
[ "$status" -ne 0 ] || vol_fail "the run went on to status 0 after SIG$signal"
grep -q "press Enter" "$VOL_DIR/run.out" && vol_fail "the run was not ended by SIG$signal"
# What is there is whole: the report the run had written before, or none.
[ ! -e "$scratch/r.json" ] || report_valid "$scratch/r.json"
echo "SIG$signal during a report write: status $status, nothing left; $(vol_elapsed)"
