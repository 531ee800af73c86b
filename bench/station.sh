#!/bin/bash
# Many drives at once against the slowest of them alone: eight small sticks
# (FUSE stand-ins of tests/damage/counterfeit_drive.cpp, each under its own
# loop device, transfers limited as a slow stick's), 256 to 512 MiB, ext4
# and exFAT. First the largest one alone (korvel MOUNT-POINT), then, on
# fresh file systems, all eight with korvel --batch; both times, and their
# ratio, are printed. Goal: all eight within 1.3 times the slowest alone,
# every drive OK.
#
#   bench/station.sh <korvel binary> <korvel_counterfeit_drive binary> [write MB/s, default 20] [read MB/s, default 40]
#
# Needs root (losetup, mkfs, mount), /dev/fuse, fuse3 and exfatprogs with
# exfat-fuse. Everything it makes is taken down at its end, also on failure.
set -euo pipefail
usage="usage: station.sh <korvel binary> <korvel_counterfeit_drive binary> [write MB/s] [read MB/s]"
korvel="${1:?$usage}" standin="${2:?$usage}"
write_mbps="${3:-20}" read_mbps="${4:-40}"
here="$(dirname "$0")"
set -- "$korvel" /bin/true "$standin"
source "$here/../tests/volume/harness.sh"
source "$here/../tests/station/station_lib.sh"

st_begin
sizes=(256 320 384 448 512 288 416 480)
slowest=4  # the largest, at the same speed as the others
for i in "${!sizes[@]}"; do
  ST_STANDIN_FS=ext4-standin
  [ $((i % 2)) = 1 ] && ST_STANDIN_FS=exfat
  st_standin drop "${sizes[$i]}" "${sizes[$i]}" --write-mbps="$write_mbps" --read-mbps="$read_mbps"
done

# seconds COMMAND...: runs it, stdout and stderr into $VOL_DIR/run.out, and
# prints how long it took.
seconds() {
  local start end
  start="$(date +%s.%N)"
  "$@" </dev/null >"$VOL_DIR/run.out" 2>&1 || { vol_show "$VOL_DIR/run.out"; vol_fail "$* failed"; }
  end="$(date +%s.%N)"
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.1f\n", e - s }'
}

alone="$(seconds "$KORVEL" "${ST_MNTS[$slowest]}")"
vol_expect "$VOL_DIR/run.out" "$PICTURE_OK"
# The volume as fresh as the others: its data set and the record of its fill gone.
rm -f "${ST_MNTS[$slowest]}"/KRV*.BIN "$XDG_STATE_HOME"/korvel/fill-*.rec

together="$(seconds "$KORVEL" --batch "${ST_MNTS[@]}")"
vol_expect "$VOL_DIR/run.out" $'\n8 passed, 0 failed, 0 refused, 0 ended on an error\n'

echo "sticks: 8 of 256-512 MiB (ext4, exFAT), writes $write_mbps MB/s, reads $read_mbps MB/s each"
echo "the slowest alone (${sizes[$slowest]} MiB): $alone s"
echo "all 8 at once: $together s"
awk -v a="$alone" -v t="$together" 'BEGIN { printf "ratio: %.2f (goal <= 1.30)\n", t / a }'
