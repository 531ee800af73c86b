#!/bin/bash
# Measures the fill and verify passes the way a user meets them: on a fresh
# loop-mounted ext4 volume, against fio doing the same 1 MiB direct
# sequential transfers on the same volume.
#
#   bench/passes.sh <korvel binary> [volume GiB, default 3] [runs, default 1]
#
# Needs root (losetup, mkfs, mount), fio, jq and GNU time. For each run it
# prints each pass's average against fio's (the mean of a fio run just before
# and one just after the program) as a ratio, the process's CPU
# seconds per GiB tested (fill plus verify) and its peak resident memory.
# Goals: ratios >= 0.97, CPU <= 0.2 s/GiB, peak RSS <= 8 MiB.
set -euo pipefail

KORVEL="$(realpath "${1:?usage: passes.sh <korvel binary> [GiB] [runs]}")"
VOLUME_GIB="${2:-3}"
RUNS="${3:-1}"

[ "$(id -u)" -eq 0 ] || { echo "passes.sh: needs root for the loop volume" >&2; exit 1; }
for tool in fio jq losetup mkfs.ext4 findmnt /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "passes.sh: $tool is missing" >&2; exit 1; }
done

WORK="$(mktemp -d /tmp/korvel-passes.XXXXXX)"
IMAGE="$WORK/volume.img"
MOUNT="$WORK/mnt"
DEVICE=""

cleanup() {
  local status=$?
  set +e
  if mountpoint -q "$MOUNT"; then
    umount "$MOUNT" || { sleep 1; umount "$MOUNT"; } || umount -l "$MOUNT"
  fi
  [ -n "$DEVICE" ] && losetup -d "$DEVICE"
  # --one-file-system: should the volume still be mounted, never reach into it.
  rm -rf --one-file-system "$WORK"
  exit "$status"
}
trap cleanup EXIT INT TERM

# The image is allocated up front so that the host file system does not
# allocate during the measured transfers.
fallocate -l "${VOLUME_GIB}G" "$IMAGE"
DEVICE="$(losetup --find --show --direct-io=on "$IMAGE")"
# Initialise inode tables and journal now, not in the background during the
# measurement.
mkfs.ext4 -q -F -E lazy_itable_init=0,lazy_journal_init=0 "$DEVICE"
mkdir "$MOUNT"
mount "$DEVICE" "$MOUNT"

# A fill aimed at anything but this fresh mount would fill this machine's
# own disk: make sure the target is the volume just made, and empty.
[ "$(findmnt -n -o SOURCE --mountpoint "$MOUNT")" = "$DEVICE" ] ||
  { echo "passes.sh: $MOUNT is not the mount of $DEVICE" >&2; exit 1; }
[ "$(losetup -n -O BACK-FILE "$DEVICE" | sed 's/ *$//')" = "$IMAGE" ] ||
  { echo "passes.sh: $DEVICE is not backed by $IMAGE" >&2; exit 1; }
[ -z "$(ls -A "$MOUNT" | grep -v '^lost+found$')" ] ||
  { echo "passes.sh: $MOUNT is not empty" >&2; exit 1; }

free_mib() { df -B1M --output=avail "$MOUNT" | tail -n 1 | tr -d ' '; }

# fio with the program's own access pattern: one job, 1 MiB direct
# synchronous transfers, sequential. Prints MiB/s.
fio_mib_per_s() {
  local mode=$1 size_mib=$2
  fio --name="$mode" --rw="$mode" --bs=1M --direct=1 --ioengine=psync --numjobs=1 \
      --size="${size_mib}M" --filename="$MOUNT/fio.dat" --output-format=json |
    jq -r ".jobs[0].${mode}.bw_bytes / 1048576"
}

# The average of a closing line ("\rWritten   ..." or "\rVerified  ..."):
# the field after the "-" current-speed column.
closing_average() {
  local word=$1 output=$2
  tr '\r' '\n' <"$output" | awk -v word="$word" '$1 == word { average = $6 } END { print average }'
}
closing_megabytes() {
  local word=$1 output=$2
  tr '\r' '\n' <"$output" | awk -v word="$word" '$1 == word { mb = $2 } END { print mb }'
}

echo "volume: ${VOLUME_GIB} GiB ext4 on $DEVICE (direct I/O), mounted at $MOUNT"
printf '%-4s %10s %10s %7s %10s %10s %7s %9s %10s\n' run "fill MB/s" "fio write" ratio \
  "verify" "fio read" ratio "CPU s/GiB" "peak RSS"
for run in $(seq 1 "$RUNS"); do
  # fio moves about as much data as the program will: the free space less
  # a little room.
  size_mib=$(( $(free_mib) - 64 ))
  fio_write_before=$(fio_mib_per_s write "$size_mib")
  fio_read_before=$(fio_mib_per_s read "$size_mib")
  rm -f "$MOUNT/fio.dat"

  output="$WORK/korvel.out"
  timing="$WORK/time.out"
  LC_ALL=C KORVEL_DRIVES="E=$MOUNT" /usr/bin/time -v -o "$timing" "$KORVEL" E: y \
    </dev/null >"$output" 2>&1
  fill=$(closing_average Written "$output")
  verify=$(closing_average Verified "$output")
  written=$(closing_megabytes Written "$output")
  verified=$(closing_megabytes Verified "$output")
  [ -n "$fill" ] && [ -n "$verify" ] ||
    { echo "passes.sh: no closing lines in the program's output:" >&2; cat "$output" >&2; exit 1; }
  cpu=$(awk -F': ' '/User time|System time/ { s += $2 } END { print s }' "$timing")
  rss_kib=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$timing")
  find "$MOUNT" -maxdepth 1 -name 'KRV*.BIN' -delete

  # The backing disk's speed drifts (other work shares it), so fio runs on
  # both sides of the program and the ratio is taken against their mean.
  fio_write_after=$(fio_mib_per_s write "$size_mib")
  fio_read_after=$(fio_mib_per_s read "$size_mib")
  rm -f "$MOUNT/fio.dat"
  fio_write=$(awk -v a="$fio_write_before" -v b="$fio_write_after" 'BEGIN { print (a + b) / 2 }')
  fio_read=$(awk -v a="$fio_read_before" -v b="$fio_read_after" 'BEGIN { print (a + b) / 2 }')

  awk -v run="$run" -v fill="$fill" -v fw="$fio_write" -v verify="$verify" -v fr="$fio_read" \
      -v cpu="$cpu" -v mib=$(( written + verified )) -v rss="$rss_kib" 'BEGIN {
    printf "%-4s %10.2f %10.2f %7.3f %10.2f %10.2f %7.3f %9.3f %7.2f MiB\n",
      run, fill, fw, fill / fw, verify, fr, verify / fr, cpu / (mib / 1024), rss / 1024 }'
done
