#!/usr/bin/env bash
# Makes the loop devices the whole-disk tests need, runs them, and takes
# everything down again, also when they fail:
#   fresh    32 MiB of zeros, 512-byte sectors
#   4k       8 MiB of zeros, 4096-byte sectors
#   parted   16 MiB with a partition table; its partition holds a mounted ext4
#   vanishing  (with the counterfeit stand-in) 16 MiB served by a FUSE
#            process that the test kills
#
#   raw_loops.sh RAW_DEVICE_TESTS COUNTERFEIT_DRIVE|missing [GTEST ARGS...]
set -euo pipefail
TESTS="$(realpath "${1:?raw_device_tests binary}")"
STAND_IN="${2:?counterfeit stand-in or missing}"
shift 2

[ "$(id -u)" -eq 0 ] || { echo "SKIP: loop devices need root"; exit 77; }
command -v losetup >/dev/null && [ -e /dev/loop-control ] || { echo "SKIP: no loop devices"; exit 77; }

DIR="" MNT="" FUSE_DIR="" FUSE_PID=""
LOOPS=()
cleanup() {
  local status=$?
  set +e
  if [ -n "$MNT" ] && mountpoint -q "$MNT"; then umount "$MNT" || umount -l "$MNT"; fi
  local loop
  for loop in "${LOOPS[@]}"; do
    partx -d "$loop" >/dev/null 2>&1
    losetup -d "$loop"
  done
  # A stand-in killed by the test leaves a mount that mountpoint cannot stat.
  mounted() { [ -n "$1" ] && grep -q -F " $1 " /proc/self/mounts; }
  if mounted "$FUSE_DIR"; then fusermount3 -u "$FUSE_DIR" 2>/dev/null || umount -l "$FUSE_DIR"; fi
  [ -n "$FUSE_PID" ] && { kill "$FUSE_PID" 2>/dev/null; wait "$FUSE_PID" 2>/dev/null; }
  if [ -n "$DIR" ]; then
    mounted "$FUSE_DIR" || mounted "$MNT" || rm -rf --one-file-system "$DIR"
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
fail() { echo "FAIL: $*" >&2; exit 1; }

DIR="$(mktemp -d "${TMPDIR:-/tmp}/korvel-raw.XXXXXX")"
# new_loop VARIABLE IMAGE [LOSETUP OPTIONS...]: attaches a loop device,
# remembers it for the clean-up (so not in a subshell), checks it is backed
# by that image and sets VARIABLE to it.
new_loop() {
  local variable="$1" image="$2" loop
  shift 2
  loop="$(losetup --find --show "$@" "$image")"
  LOOPS+=("$loop")
  [ "$(losetup -n -O BACK-FILE "$loop" | sed 's/ *$//')" = "$(realpath "$image")" ] || fail "$loop is not on $image"
  printf -v "$variable" '%s' "$loop"
}

truncate -s 32M "$DIR/fresh"
new_loop FRESH "$DIR/fresh"
truncate -s 8M "$DIR/wide"
new_loop WIDE "$DIR/wide" --sector-size 4096

# One partition from 1 MiB to the end, in an MBR written by hand.
truncate -s 16M "$DIR/parted"
python3 - "$DIR/parted" <<'PY'
import struct, sys
with open(sys.argv[1], "r+b") as image:
    image.seek(446)
    image.write(struct.pack("<B3sB3sII", 0, b"\0\0\0", 0x83, b"\0\0\0", 2048, 16 * 2048 - 2048))
    image.seek(510)
    image.write(b"\x55\xaa")
PY
new_loop PARTED "$DIR/parted" --partscan
PARTITION="${PARTED}p1"
for _ in $(seq 50); do
  [ -b "$PARTITION" ] && [ -e "/sys/class/block/${PARTITION#/dev/}/partition" ] && break
  partx -a "$PARTED" >/dev/null 2>&1 || true
  sleep 0.1
done
[ -b "$PARTITION" ] || fail "no partition node for $PARTED"
mkfs.ext4 -q -F "$PARTITION"
MNT="$DIR/mnt"
mkdir "$MNT"
mount "$PARTITION" "$MNT"
[ "$(findmnt -n -o SOURCE --mountpoint "$MNT")" = "$PARTITION" ] || fail "$MNT is not our partition"

echo "not a disk" >"$DIR/plain"
export KORVEL_RAW_FRESH="$FRESH" KORVEL_RAW_FRESH_IMAGE="$(realpath "$DIR/fresh")" KORVEL_RAW_FRESH_BYTES=$((32 << 20))
export KORVEL_RAW_4K="$WIDE" KORVEL_RAW_4K_IMAGE="$(realpath "$DIR/wide")"
export KORVEL_RAW_PARTED="$PARTED" KORVEL_RAW_PARTITION="$PARTITION" KORVEL_RAW_MOUNT="$MNT"
export KORVEL_RAW_FILE="$DIR/plain"

if [ "$STAND_IN" != missing ] && [ -e /dev/fuse ] && command -v fusermount3 >/dev/null; then
  FUSE_DIR="$DIR/fuse"
  mkdir "$FUSE_DIR"
  truncate -s 16M "$DIR/cells"
  "$STAND_IN" "$FUSE_DIR" "$DIR/cells" $((16 << 20)) $((16 << 20)) drop >"$DIR/fuse.log" 2>&1 &
  FUSE_PID=$!
  for _ in $(seq 100); do
    mountpoint -q "$FUSE_DIR" && [ -e "$FUSE_DIR/drive" ] && break
    sleep 0.1
  done
  [ -e "$FUSE_DIR/drive" ] || { cat "$DIR/fuse.log" >&2; fail "the stand-in did not come up"; }
  new_loop KORVEL_RAW_VANISHING "$FUSE_DIR/drive"
  export KORVEL_RAW_VANISHING KORVEL_RAW_VANISHING_PID="$FUSE_PID"
fi

"$TESTS" "$@"
