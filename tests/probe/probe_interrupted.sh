#!/usr/bin/env bash
# A probe stopped halfway, on a slow counterfeit (20 MB/s writes, 40 MB/s
# reads, a 64 MiB cache) with random cells:
#   INT, TERM, HUP   it stops, puts every byte back, removes its journal
#                    and exits with status 3;
#   KILL restore     the journal stays; `korvel --restore DEVICE` puts the
#                    bytes back and removes it;
#   KILL probe       the journal stays; the next `korvel --probe DEVICE`
#                    puts the bytes back first, then probes to its verdict.
# Every case ends with every byte of the drive as it was.
#
#   probe_interrupted.sh KORVEL CHECKER COUNTERFEIT_DRIVE SIGNAL [restore|probe]
source "$(dirname "$0")/probe_lib.sh"
signal="$1" after="${2:-}"

cf_raw_setup drop-stale 4096 1000 random --cache=64 --write-mbps=20 --read-mbps=40
before="$(cf_cells_hash)"
out="$VOL_DIR/out" err="$VOL_DIR/err"
pr_probe_background "$out" "$err" --probe "$VOL_DEV"
# Halfway: once it has kept 4 MiB of the drive's bytes in its journal.
pr_wait_written 4
kill -"$signal" "$PR_PID"
PR_STATUS=0
wait "$PR_PID" || PR_STATUS=$?
VOL_PIDS=()

if [ "$signal" = KILL ]; then
  [ "$PR_STATUS" -eq 137 ] || vol_fail "the killed probe exited with $PR_STATUS"
  [ -n "$(pr_journals)" ] || vol_fail "no journal was left by the killed probe"
  case "$after" in
    restore)
      pr_probe "$out" "$err" --restore "$VOL_DEV"
      pr_expect_status 0 "$out" "$err"
      ;;
    probe)
      pr_probe "$out" "$err" --report="$VOL_DIR/report.json" --probe "$VOL_DEV"
      pr_expect_status 1 "$out" "$err"
      [ "$(cf_json "$VOL_DIR/report.json" 'r["probe"]["verdict"]')" = counterfeit ] || vol_fail "no counterfeit verdict"
      ;;
    *) vol_fail "after KILL: restore or probe" ;;
  esac
else
  pr_expect_status 3 "$out" "$err"
fi
[ -z "$(pr_journals)" ] || vol_fail "a journal was left: $(pr_journals)"
[ "$(cf_cells_hash)" = "$before" ] || vol_fail "the drive's bytes changed"
echo "probe stopped by SIG$signal${after:+, then --$after}: every byte as it was; $(vol_elapsed)"
