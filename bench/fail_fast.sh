#!/bin/bash
# Measures what --fail-fast's spot checks cost a fill: the time spent in the
# sample reads, and in the flushes made before them, as a share of the
# fill's time. Wall-clock comparisons of whole fills with and without the
# option cannot show a share of 1% on a shared machine (fills of the same
# volume differ by 20% from run to run), so the program runs once per round
# under strace, which times the sample reads (pread64, used by nothing else
# in a fill) and the flushes (syncfs, fdatasync, fadvise64) one by one.
# strace stops the program only at those calls.
#
#   bench/fail_fast.sh <korvel binary> [file system, default ext4] [GiB, default 3] [rounds, default 3]
#
# Environment: IMAGE_DIR=<directory> for the volume's image (default /tmp;
# /dev/shm gives a drive far faster than any stick, the worst case for the
# share). exfat is mounted through FUSE.
# Goal: sample reads <= 1% of the fill's time.
set -euo pipefail

usage="usage: fail_fast.sh <korvel binary> [ext4|xfs|btrfs|exfat] [GiB] [rounds]"
KORVEL="$(realpath "${1:?$usage}")"
FS="${2:-ext4}"
VOLUME_GIB="${3:-3}"
ROUNDS="${4:-3}"

[ "$(id -u)" -eq 0 ] || { echo "fail_fast.sh: needs root for the loop volume" >&2; exit 1; }
for tool in strace losetup findmnt; do
  command -v "$tool" >/dev/null || { echo "fail_fast.sh: $tool is missing" >&2; exit 1; }
done

WORK="$(mktemp -d /tmp/korvel-fail-fast.XXXXXX)"
IMAGE="$(mktemp "${IMAGE_DIR:-$WORK}/korvel-fail-fast-volume.XXXXXX")"
MOUNT="$WORK/mnt"
DEVICE=""

cleanup() {
  local status=$?
  set +e
  if mountpoint -q "$MOUNT"; then
    umount "$MOUNT" || { sleep 1; umount "$MOUNT"; } || umount -l "$MOUNT"
  fi
  [ -n "$DEVICE" ] && losetup -d "$DEVICE"
  rm -f "$IMAGE"
  # --one-file-system: should the volume still be mounted, never reach into it.
  rm -rf --one-file-system "$WORK"
  exit "$status"
}
trap cleanup EXIT INT TERM

fallocate -l "${VOLUME_GIB}G" "$IMAGE"
DEVICE="$(losetup --find --show --direct-io=on "$IMAGE")"
mkdir "$MOUNT"
case "$FS" in
  ext4) mkfs.ext4 -q -F -E lazy_itable_init=0,lazy_journal_init=0 "$DEVICE"; mount "$DEVICE" "$MOUNT" ;;
  xfs) mkfs.xfs -q -f "$DEVICE"; mount "$DEVICE" "$MOUNT" ;;
  btrfs) mkfs.btrfs -q -f "$DEVICE"; mount "$DEVICE" "$MOUNT" ;;
  exfat) mkfs.exfat "$DEVICE" >/dev/null; mount.exfat-fuse "$DEVICE" "$MOUNT" >/dev/null ;;
  *) echo "$usage" >&2; exit 1 ;;
esac

# A fill aimed at anything but this fresh mount would fill this machine's
# own disk: make sure the target is the volume just made, and empty.
source_of_mount="$(findmnt -n -o SOURCE --mountpoint "$MOUNT")"
[ "$source_of_mount" = "$DEVICE" ] || [ "$FS" = exfat ] ||
  { echo "fail_fast.sh: $MOUNT is not the mount of $DEVICE" >&2; exit 1; }
mountpoint -q "$MOUNT" || { echo "fail_fast.sh: nothing is mounted at $MOUNT" >&2; exit 1; }
[ "$(losetup -n -O BACK-FILE "$DEVICE" | sed 's/ *$//')" = "$IMAGE" ] ||
  { echo "fail_fast.sh: $DEVICE is not backed by $IMAGE" >&2; exit 1; }
[ -z "$(ls -A "$MOUNT" | grep -v '^lost+found$')" ] ||
  { echo "fail_fast.sh: $MOUNT is not empty" >&2; exit 1; }

echo "$FS, ${VOLUME_GIB} GiB on $DEVICE (image in ${IMAGE_DIR:-/tmp}), $ROUNDS rounds"
printf '| round | fill MiB | fill s | sample reads | reads s | reads %% | flushes s | flushes %% |\n'
printf '|---|---|---|---|---|---|---|---|\n'
for round in $(seq "$ROUNDS"); do
  trace="$WORK/trace" output="$WORK/output" report="$WORK/report.json"
  LC_ALL=C KORVEL_DRIVES="E=$MOUNT" strace -f -T -e trace=pread64,fdatasync,syncfs,fadvise64 -o "$trace" \
    "$KORVEL" --fail-fast --report="$report" E: y </dev/null >"$output" 2>&1 ||
    { echo "fail_fast.sh: the run failed:" >&2; tail -n 5 "$output" >&2; exit 1; }
  fill_mib="$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["loops"][0]["fill"]["mib"])' "$report")"
  fill_s="$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["loops"][0]["fill"]["seconds"])' "$report")"
  # The flushes before the verify pass come after the last sample read:
  # only those before it are the checks' own.
  awk -v mib="$fill_mib" -v seconds="$fill_s" -v round="$round" '
    { duration = $NF; gsub(/[<>]/, "", duration) }
    /pread64\(/ { reads += duration; count++; flushed = flushes }
    /fdatasync\(|syncfs\(|fadvise64\(/ { flushes += duration }
    END {
      printf "| %d | %d | %.2f | %d | %.3f | %.2f | %.3f | %.2f |\n", round, mib, seconds, \
        count, reads, 100 * reads / seconds, flushed, 100 * flushed / seconds
    }' "$trace"
  find "$MOUNT" -maxdepth 1 -name 'KRV*.BIN' -delete
done
