#!/usr/bin/env bash
# The drive report at the head of a run shows the volume's own size and free
# space as statvfs gives them (f_blocks and f_bavail times f_frsize), in the
# unit the figure calls for. The volume already holds a small data set, so
# the run ("E: n") stops after the report and writes nothing.
#
#   drive_report.sh KORVEL CHECKER FSTYPE SIZE_MIB BALLAST
# BALLAST: none, leave:KIB (a user file takes all but KIB of the free space)
# or all (a user file takes every block that root may write).
source "$(dirname "$0")/harness.sh"
fstype="$1" size_mib="$2" ballast="$3"

vol_require_root
vol_setup "$fstype" "$size_mib"

"$CHECKER" --emit "$MIB" >"$VOL_MNT/KRV00001.BIN"
case "$ballast" in
  none) ;;
  leave:*)
    sync
    fallocate -l $(($(vol_free_bytes) - ${ballast#leave:} * 1024)) "$VOL_MNT/ballast" ;;
  all)
    dd if=/dev/zero of="$VOL_MNT/ballast" bs=1M status=none 2>/dev/null || true ;;
  *) vol_fail "unknown ballast $ballast" ;;
esac
sync

# The size text of the report: units of 1024 for the first figure and of
# 1000 for the one in brackets; the 1024 unit chooses for both.
size_text() {
  awk -v v="$1" 'BEGIN {
    if (v > 1073741824)   printf "%4.2f GB (%4.2f gB)", v / 1073741824, v * 0.001 * 0.001 * 0.001
    else if (v > 1048576) printf "%4.2f MB (%4.2f mB)", v / 1048576, v * 0.001 * 0.001
    else if (v > 1024)    printf "%4.2f KB (%4.2f kB)", v / 1024, v * 0.001
    else                  printf "%d Bytes", v
  }'
}
total="$(vol_total_bytes)"
free="$(vol_free_bytes)"

out="$VOL_DIR/run.out"
vol_korvel "$out" "" E: n
vol_expect_in_order "$out" \
  $'\nDrive [E:] detailed information\n===========================================\n' \
  "Model     : " \
  "Drive Type: " \
  "Capacity  : $(size_text "$total")"$'\n' \
  "Free Space: $(size_text "$free")"$'\n===========================================\n' \
  "$MSG_DATA_PRESENT_NOTHING"
[ "$(vol_free_bytes)" = "$free" ] || vol_fail "the run changed the free space"
echo "$fstype ${size_mib} MiB, ballast $ballast: Capacity $(size_text "$total"), Free $(size_text "$free")"
