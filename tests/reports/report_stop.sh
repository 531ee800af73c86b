#!/usr/bin/env bash
# SIGTERM or SIGINT in the middle of a fill with --report and --chart: the
# run ends as the signal ends it, and its last files say it stopped, by
# which signal and how far it came, instead of "running". The data writes
# are slowed (strace delays each write) so that the signal finds the fill
# under way; it is sent once the first data file has grown. Then SIGKILL,
# which nothing can catch: the report stays unfinished, and the next run
# with the same report on the same drive tells that the earlier one was
# cut short.
#
#   report_stop.sh KORVEL CHECKER
source "$(dirname "$0")/report_lib.sh"

vol_require_root
vol_require_strace
vol_setup ext4 64
scratch="$VOL_DIR/scratch"
mkdir "$scratch"

# signal_slowed_fill SIGNAL ARGS...: a fill with ARGS, its data writes
# slowed, gets SIGSIGNAL once its first data file has grown to 4 MiB; sets
# STOP_STATUS to the status it ends with. A background job starts with
# SIGINT ignored: the run gets the default action back, as an interactive
# Ctrl-C would find it.
signal_slowed_fill() {
  local signal="$1" tracer korvel_pid tries
  shift
  vol_assert_ours
  strace -f -qq -o /dev/null -e trace=write -e inject=write:delay_exit=20000 \
    env --default-signal=INT KORVEL_DRIVES="E=$VOL_MNT" "$KORVEL" "$@" E: n </dev/null >"$VOL_DIR/run.out" 2>&1 &
  tracer=$!
  VOL_PIDS+=("$tracer")
  for ((tries = 0; tries < 2000; tries++)); do
    [ "$(stat -c %s "$VOL_MNT/KRV00001.BIN" 2>/dev/null || echo 0)" -ge $((4 << 20)) ] && break
    kill -0 "$tracer" 2>/dev/null || break
    sleep 0.01
  done
  korvel_pid="$(pgrep -P "$tracer" | head -n 1)"
  [[ "$korvel_pid" =~ ^[0-9]+$ ]] || vol_fail "the run was not seen filling"
  kill -"$signal" "$korvel_pid"
  STOP_STATUS=0
  wait "$tracer" || STOP_STATUS=$?
  VOL_PIDS=()
}

# stopped_fill_told SIGNAL: SIGTERM or SIGINT in the fill ends the run, and
# its report and chart say it stopped, by that signal, how far it came.
stopped_fill_told() {
  local signal="$1" written
  rm -f "$scratch"/*
  signal_slowed_fill "$signal" --report="$scratch/r.json" --chart="$scratch/c.svg"
  [ "$STOP_STATUS" -ne 0 ] || vol_fail "the run went on to status 0 after SIG$signal"
  grep -q "press Enter" "$VOL_DIR/run.out" && vol_fail "the run was not ended by SIG$signal"
  [ "$(listing "$scratch")" = "$(printf './c.svg\n./r.json')" ] || vol_fail "SIG$signal left $(listing "$scratch")"
  report_valid "$scratch/r.json"
  [ "$(report_value "$scratch/r.json" 'r["complete"], r["verdict"], r.get("stopped_by")')" = \
    "(True, 'stopped', 'SIG$signal')" ] || vol_fail "the report after SIG$signal: $(cat "$scratch/r.json")"
  written="$(report_value "$scratch/r.json" 'r["loops"][-1]["fill"]["mib"]')"
  [ "$(report_value "$scratch/r.json" 'r["loops"][-1]["fill"]["complete"]')" = False ] ||
    vol_fail "the fill stopped by SIG$signal is told complete"
  ((written >= 4 && written < 64)) || vol_fail "the report says $written MiB were written before SIG$signal"
  grep -q ">STOPPED</tspan>" "$scratch/c.svg" || vol_fail "the chart after SIG$signal does not say STOPPED"
  grep -q "stopped by SIG$signal in loop 1 of 1, during the fill: $written MiB written" "$scratch/c.svg" ||
    vol_fail "the chart after SIG$signal does not say how far the fill came: $(grep -o 'class="subtitle"[^<]*' "$scratch/c.svg")"
  grep -q "RUNNING\|no data yet" "$scratch/c.svg" && vol_fail "the chart after SIG$signal still says running"
  report_chart_png "$scratch/c.svg" "$VOL_DIR/c-$signal.png"
  rm -f "$VOL_MNT"/KRV*.BIN
  echo "SIG$signal in the fill: status $STOP_STATUS, $written MiB told"
}

stopped_fill_told TERM
stopped_fill_told INT
# SIGKILL: the report stays as the run last wrote it, unfinished.
rm -f "$scratch"/*
signal_slowed_fill KILL --report="$scratch/r.json"
report_valid "$scratch/r.json"
[ "$(report_value "$scratch/r.json" 'r["complete"]')" = False ] || vol_fail "the killed run's report says complete"
killed_start="$(report_value "$scratch/r.json" 'r["started"]')"
rm -f "$VOL_MNT"/KRV*.BIN
report_run "$VOL_DIR/next.out" "$VOL_DIR/next.err" --report="$scratch/r.json" E: n
[ "$RUN_STATUS" = 0 ] || vol_fail "the run after SIGKILL ended with status $RUN_STATUS"
report_valid "$scratch/r.json"
[ "$(report_value "$scratch/r.json" 'r["complete"], r.get("earlier_run_cut_short")')" = \
  "(True, {'started': '$killed_start'})" ] || vol_fail "the run after SIGKILL does not tell: $(cat "$scratch/r.json")"
# Once told, it is not told again: the report now left is finished.
rm -f "$VOL_MNT"/KRV*.BIN
report_run "$VOL_DIR/next.out" "$VOL_DIR/next.err" --report="$scratch/r.json" E: n
[ "$(report_value "$scratch/r.json" 'r.get("earlier_run_cut_short")')" = None ] ||
  vol_fail "a finished report was taken for one cut short"
rm -f "$VOL_MNT"/KRV*.BIN
echo "SIGKILL: the next run told that the run started $killed_start was cut short"
echo "$(vol_elapsed)"
