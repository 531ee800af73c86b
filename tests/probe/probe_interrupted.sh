#!/usr/bin/env bash
# A probe stopped halfway, on a slow counterfeit (20 MB/s writes, 40 MB/s
# reads, a 64 MiB cache) with random cells:
#   INT, TERM, HUP   it stops, puts every byte back, removes its journal
#                    and exits with status 3;
#   KILL restore     the journal stays; `korvel --restore DEVICE` puts the
#                    bytes back and removes it;
#   KILL probe       the journal stays; the next `korvel --probe DEVICE`
#                    puts the bytes back first, then probes to its verdict;
#   KILL renamed     the journal stays and the drive comes back under
#                    another name (another loop device): `korvel --restore`
#                    lists the journal as the old name's, and
#                    `korvel --restore NEW-NAME` finds it by the drive and
#                    puts the bytes back.
# Every case ends with every byte of the drive as it was.
#
#   probe_interrupted.sh KORVEL CHECKER COUNTERFEIT_DRIVE SIGNAL [restore|probe|renamed]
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
    renamed)
      old_name="$VOL_DEV"
      # The second device on the same stand-in is made before the first
      # goes, so that it gets another number.
      VOL_DEV="$(losetup --find --show "$CF_FUSE/drive")"
      losetup -d "$old_name"
      [ "$VOL_DEV" != "$old_name" ] || vol_fail "the drive came back under its old name"
      pr_probe "$out" "$err" --restore
      pr_expect_status 0 "$out" "$err"
      grep -q -F -- "left by a probe of $old_name" "$out" || { pr_show "$out" "$err"; vol_fail "the journal is not listed"; }
      pr_probe "$out" "$err" --restore "$VOL_DEV"
      pr_expect_status 0 "$out" "$err"
      grep -q "^Put back" "$out" || { pr_show "$out" "$err"; vol_fail "nothing was put back"; }
      ;;
    *) vol_fail "after KILL: restore, probe or renamed" ;;
  esac
else
  pr_expect_status 3 "$out" "$err"
fi
[ -z "$(pr_journals)" ] || vol_fail "a journal was left: $(pr_journals)"
[ "$(cf_cells_hash)" = "$before" ] || vol_fail "the drive's bytes changed"
echo "probe stopped by SIG$signal${after:+, then --$after}: every byte as it was; $(vol_elapsed)"
