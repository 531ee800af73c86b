#!/usr/bin/env bash
# A volume that refuses writes as full while its free count still shows
# room (btrfs keeps space back for its own trees). The refused write ends
# the fill like a full drive: no write failure is reported, and the verify
# pass reads what was written and passes. With strace at hand, the run is
# traced to show that a write really was refused with ENOSPC and that the
# fill stopped at it rather than at its own free-space test.
#
#   fills_early.sh KORVEL CHECKER btrfs|btrfs-mixed SIZE_MIB
source "$(dirname "$0")/../volume/harness.sh"
source "$(dirname "$0")/faults_lib.sh"
fstype="${1:?file system}" size_mib="${2:?size in MiB}"

vol_require_root
vol_setup "$fstype" "$size_mib"
faults_plant_user_tree

out="$VOL_DIR/run.out"
trace="$VOL_DIR/trace"
if command -v strace >/dev/null; then
  # Only the failed writes: the trace stays small.
  vol_assert_ours
  status=0
  # LeakSanitizer cannot work under ptrace; the other volume tests run the
  # same binary with it.
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" KORVEL_DRIVES="E=$VOL_MNT" timeout -k 10 600 \
    strace -f -qq -e trace=write,pwrite64,fdatasync -e status=failed -o "$trace" \
    "$KORVEL" E: y </dev/null >"$out" 2>&1 || status=$?
  [ "$status" -eq 0 ] || { vol_show "$out"; vol_fail "korvel exited with status $status"; }
else
  vol_note "strace is not installed: the refused write is not traced"
  vol_korvel "$out" "" E: y
fi

faults_expect_end "$out" "$MSG_PASSED"$'All done! Total 1 loop(s), all pass, no problem found!\n\n'"$PICTURE_OK"
vol_expect_not "$out" "$MSG_WRITE_FAILED"
vol_remount
data_bytes="$(vol_data_bytes)"
written_mib="$(vol_closing_mib "$out" Written)"
verified_mib="$(vol_closing_mib "$out" Verified)"
[ "$verified_mib" = "$((data_bytes / MIB))" ] ||
  vol_fail "verified $verified_mib MB of a data set of $data_bytes bytes"

how="not traced"
if [ -f "$trace" ]; then
  refused="$(grep -c 'ENOSPC' "$trace" || true)"
  [ "$refused" -ge 1 ] || { cat "$trace" >&2; vol_fail "no write was refused with ENOSPC"; }
  # Stopped by the refused write itself, the closing line shows just the
  # whole MiB the file holds. Whether the volume refuses a write while the
  # fill still runs, or only the last one awaited after the free-space test
  # (which the closing line counts on top), depends on when btrfs gives up
  # its reserve: either way the count is at most one past the data.
  data_mib=$((data_bytes / MIB))
  [ "$written_mib" = "$data_mib" ] || [ "$written_mib" = "$((data_mib + 1))" ] ||
    vol_fail "written $written_mib MB, $data_bytes bytes on the volume: the fill did not stop at the refused write"
  how="$refused write(s) refused with ENOSPC"
fi
faults_check_user_tree
echo "$fstype $size_mib MiB: written $written_mib MB, verified $verified_mib MB, $how; $(vol_elapsed)"
