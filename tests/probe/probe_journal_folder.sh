#!/usr/bin/env bash
# The journal's folder is checked before the probe writes: a folder with
# less room than the whole journal, a read-only one, and one that is missing
# and cannot be made where it goes, which is read-only, refuse the probe
# with exit status 2 and one line that names the folder and why; the drive
# is not touched.
#
#   probe_journal_folder.sh KORVEL CHECKER COUNTERFEIT_DRIVE
source "$(dirname "$0")/probe_lib.sh"

cf_raw_setup drop 512 512 zeros
before="$(cf_cells_hash)"
state="$VOL_DIR/small-state"
mkdir -p "$state"
mount -t tmpfs -o size=64m,mode=0700 korvel-journal-test "$state" || vol_skip "no tmpfs can be mounted"
VOL_MNT="$state"
out="$VOL_DIR/out" err="$VOL_DIR/err"
for case in small read-only missing-read-only; do
  [ "$case" = read-only ] && mount -o remount,ro "$state"
  if [ "$case" = missing-read-only ]; then
    mount -o remount,rw "$state" && rm -rf "$state/korvel" && mount -o remount,ro "$state"
    [ ! -e "$state/korvel" ] || vol_fail "the journal's folder is still there"
  fi
  PR_STATUS=0
  XDG_STATE_HOME="$state" timeout -k 10 120 "$KORVEL" --probe "$VOL_DEV" </dev/null >"$out" 2>"$err" || PR_STATUS=$?
  pr_expect_status 2 "$out" "$err"
  case "$case" in
    small) grep -q "MiB free, and the journal needs up to 300 MiB" "$err" || { pr_show "$out" "$err"; vol_fail "no word of the room"; } ;;
    read-only | missing-read-only) grep -q "is read-only" "$err" || { pr_show "$out" "$err"; vol_fail "no word of the read-only folder"; } ;;
  esac
  grep -q -F "$state/korvel" "$err" || { pr_show "$out" "$err"; vol_fail "the folder is not named"; }
  [ "$(cf_cells_hash)" = "$before" ] || vol_fail "the drive's bytes changed"
  echo "$case: $(cat "$err")"
done
echo "journal folder checked before any write; $(vol_elapsed)"
