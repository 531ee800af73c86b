# A fresh loop-mounted volume of its own for a benchmark, taken down again
# on exit (also on failure or Ctrl-C):
#
#   source bench/volume_lib.sh
#   bench_volume NAME FS MIB      # ext4 | xfs | btrfs | exfat (mounted through FUSE)
#   bench_stick_volume NAME FS MIB STAND_IN MBPS
#                                 # the same on a genuine stick: the test
#                                 # stand-in (tests/damage) keeping all it
#                                 # claims, reads and writes at MBPS MB/s
#
# Sets WORK (a scratch folder, removed on exit), IMAGE, DEVICE and MOUNT.
# The image goes into IMAGE_DIR when that is set (default: WORK), is
# allocated up front so that the host does not allocate during the measured
# transfers, and sits under a loop device with direct I/O.
WORK=""
IMAGE=""
DEVICE=""
MOUNT=""
STICK_FUSE=""
STICK_PID=""
BACKING=""

bench_fail() {
  echo "$(basename "$0"): $*" >&2
  exit 1
}

bench_volume_cleanup() {
  local status=$?
  set +e
  if [ -n "$MOUNT" ] && mountpoint -q "$MOUNT"; then
    umount "$MOUNT" || { sleep 1; umount "$MOUNT"; } || umount -l "$MOUNT"
  fi
  [ -n "$DEVICE" ] && losetup -d "$DEVICE"
  if [ -n "$STICK_FUSE" ] && grep -q -F " $STICK_FUSE " /proc/self/mounts; then
    fusermount3 -u "$STICK_FUSE" || umount -l "$STICK_FUSE"
  fi
  [ -n "$STICK_PID" ] && { kill "$STICK_PID" 2>/dev/null; wait "$STICK_PID" 2>/dev/null; }
  [ -n "$IMAGE" ] && rm -f "$IMAGE"
  # --one-file-system: should the volume still be mounted, never reach into it.
  [ -n "$WORK" ] && rm -rf --one-file-system "$WORK"
  exit "$status"
}

bench_volume() {
  bench_volume_begin "$1" "$3"
  DEVICE="$(losetup --find --show --direct-io=on "$IMAGE")"
  bench_volume_format "$2"
}

bench_stick_volume() {
  local name="$1" fs="$2" mib="$3" stand_in="$4" mbps="$5"
  [ -x "$stand_in" ] || bench_fail "no stand-in at $stand_in (build korvel_counterfeit_drive)"
  bench_volume_begin "$name" "$mib"
  STICK_FUSE="$WORK/stick"
  mkdir "$STICK_FUSE"
  # Claimed and real size the same: a genuine drive, at a stick's speed.
  "$stand_in" "$STICK_FUSE" "$IMAGE" $((mib * 1048576)) $((mib * 1048576)) drop \
    --write-mbps="$mbps" --read-mbps="$mbps" >"$WORK/stick.log" 2>&1 &
  STICK_PID=$!
  local tries=0
  until mountpoint -q "$STICK_FUSE" && [ -e "$STICK_FUSE/drive" ]; do
    tries=$((tries + 1))
    [ "$tries" -lt 100 ] || bench_fail "the stand-in did not come up: $(cat "$WORK/stick.log")"
    sleep 0.1
  done
  DEVICE="$(losetup --find --show "$STICK_FUSE/drive")"
  BACKING="$(realpath "$STICK_FUSE/drive")"
  bench_volume_format "$2"
}

bench_volume_begin() {
  local name="$1" mib="$2"
  [ "$(id -u)" -eq 0 ] || bench_fail "needs root for the loop volume"
  trap bench_volume_cleanup EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  WORK="$(mktemp -d "/tmp/korvel-$name.XXXXXX")"
  IMAGE="$(mktemp "${IMAGE_DIR:-$WORK}/korvel-$name-volume.XXXXXX")"
  MOUNT="$WORK/mnt"
  mkdir "$MOUNT"
  # The program keeps a record of each fill in the user's state folder; the
  # benchmarks' records go with their volume, not into root's own folder.
  export XDG_STATE_HOME="$WORK/state"
  mkdir "$XDG_STATE_HOME"
  fallocate -l "${mib}M" "$IMAGE"
}

bench_volume_format() {
  local fs="$1"
  # Inode tables and journal made now, not in the background during the
  # measurement.
  case "$fs" in
    ext4) mkfs.ext4 -q -F -E lazy_itable_init=0,lazy_journal_init=0 "$DEVICE"; mount "$DEVICE" "$MOUNT" ;;
    xfs) mkfs.xfs -q -f "$DEVICE"; mount "$DEVICE" "$MOUNT" ;;
    btrfs) mkfs.btrfs -q -f "$DEVICE"; mount "$DEVICE" "$MOUNT" ;;
    exfat) mkfs.exfat "$DEVICE" >/dev/null; mount.exfat-fuse "$DEVICE" "$MOUNT" >/dev/null ;;
    *) bench_fail "unknown file system $fs" ;;
  esac
  # A fill aimed at anything but this fresh mount would fill this machine's
  # own disk: make sure the target is the volume just made, and empty.
  mountpoint -q "$MOUNT" || bench_fail "nothing is mounted at $MOUNT"
  # A FUSE mount names its own source.
  [ "$fs" = exfat ] || [ "$(findmnt -n -o SOURCE --mountpoint "$MOUNT")" = "$DEVICE" ] ||
    bench_fail "$MOUNT is not the mount of $DEVICE"
  [ "$(losetup -n -O BACK-FILE "$DEVICE" | sed 's/ *$//')" = "${BACKING:-$IMAGE}" ] ||
    bench_fail "$DEVICE is not backed by ${BACKING:-$IMAGE}"
  [ -z "$(ls -A "$MOUNT" | grep -v '^lost+found$')" ] || bench_fail "$MOUNT is not empty"
}

# Deletes the data set between rounds, with the record the fill left of it:
# otherwise the next round is told that a data set was lost.
bench_remove_data_set() {
  find "$MOUNT" -maxdepth 1 -name 'KRV*.BIN' -delete
  find "$XDG_STATE_HOME" -name 'fill-*.rec' -delete
}
