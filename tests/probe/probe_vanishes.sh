#!/usr/bin/env bash
# A drive that stops answering in the middle of a probe: the probe stops
# writing, keeps its journal, exits with status 4 and says how to restore.
# Once the drive answers again, `korvel --restore DEVICE` puts every byte
# back and removes the journal.
#   after-writes N  the stand-in stops answering after N write requests
#                   (its cache lost with it);
#   disconnect      it is made to stop answering (SIGUSR1) once the probe
#                   has journaled 8 MiB, as a card pulled out of its reader.
#
#   probe_vanishes.sh KORVEL CHECKER COUNTERFEIT_DRIVE after-writes N | disconnect
source "$(dirname "$0")/probe_lib.sh"
how="$1"

out="$VOL_DIR/out" err="$VOL_DIR/err"
case "$how" in
  after-writes)
    cf_raw_setup wrap-realistic 4096 1500 random --cache=16 "--die-after-writes=${2:?N}"
    before="$(cf_cells_hash)"
    out="$VOL_DIR/out" err="$VOL_DIR/err"
    pr_probe "$out" "$err" --probe "$VOL_DEV"
    ;;
  disconnect)
    cf_raw_setup drop 4096 1000 random --cache=64 --write-mbps=20 --read-mbps=40
    before="$(cf_cells_hash)"
    out="$VOL_DIR/out" err="$VOL_DIR/err"
    pr_probe_background "$out" "$err" --probe "$VOL_DEV"
    pr_wait_written 8
    kill -USR1 "$CF_PID"
    PR_STATUS=0
    wait "$PR_PID" || PR_STATUS=$?
    VOL_PIDS=()
    ;;
  *) vol_fail "after-writes N or disconnect" ;;
esac
pr_expect_status 4 "$out" "$err"
grep -q -- "korvel --restore $VOL_DEV" "$out" "$err" || { pr_show "$out" "$err"; vol_fail "no line says how to restore"; }
[ -n "$(pr_journals)" ] || vol_fail "the journal was not kept"

cf_answer_again
pr_probe "$out" "$err" --restore "$VOL_DEV"
pr_expect_status 0 "$out" "$err"
[ -z "$(pr_journals)" ] || vol_fail "the journal was left after the restore"
[ "$(cf_cells_hash)" = "$before" ] || vol_fail "the drive's bytes changed"
echo "drive vanished ($how ${2:-}): status 4, restored afterwards, every byte as it was; $(vol_elapsed)"
