#!/usr/bin/env bash
# What the probe refuses, with one line on standard error and exit status
# 2, touching nothing and leaving no journal: a plain file, a name that is
# no device, a partition, a disk whose partition is mounted, a disk with a
# file system mounted on the whole of it, a disk another process holds
# exclusively. Each is a loop device made here on an image of its own.
#
#   probe_refusals.sh KORVEL CHECKER COUNTERFEIT_DRIVE
source "$(dirname "$0")/probe_lib.sh"
vol_require_root
command -v partx >/dev/null || vol_skip "partx is not installed"

LOOPS=() MOUNTS=()
refusals_cleanup() {
  local status=$? item
  set +e
  for item in "${MOUNTS[@]}"; do mountpoint -q "$item" && { umount "$item" || umount -l "$item"; }; done
  for item in "${VOL_PIDS[@]}"; do kill -KILL "$item" 2>/dev/null && wait "$item" 2>/dev/null; done
  VOL_PIDS=()
  for item in "${LOOPS[@]}"; do
    partx -d "$item" >/dev/null 2>&1
    losetup -d "$item"
  done
  (exit "$status")
  cf_cleanup
}
trap refusals_cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
VOL_DIR="$(mktemp -d "${TMPDIR:-/tmp}/korvel-probe-refusals.XXXXXX")"

# new_loop VARIABLE NAME [LOSETUP OPTIONS]: a loop device on the image
# $VOL_DIR/NAME, remembered for the clean-up (so not in a subshell),
# checked to be on that image, in VARIABLE.
new_loop() {
  local variable="$1" image="$VOL_DIR/$2" loop
  shift 2
  loop="$(losetup --find --show "$@" "$image")"
  LOOPS+=("$loop")
  [ "$(losetup -n -O BACK-FILE "$loop" | sed 's/ *$//')" = "$(realpath "$image")" ] || vol_fail "$loop is not ours"
  printf -v "$variable" '%s' "$loop"
}
mount_new() {  # DEVICE NAME: an ext4 on DEVICE mounted at $VOL_DIR/NAME
  mkfs.ext4 -q -F "$1"
  mkdir "$VOL_DIR/$2"
  MOUNTS+=("$VOL_DIR/$2")
  mount "$1" "$VOL_DIR/$2"
  [ "$(findmnt -n -o SOURCE --mountpoint "$VOL_DIR/$2")" = "$1" ] || vol_fail "$VOL_DIR/$2 is not on $1"
}

echo "not a disk" >"$VOL_DIR/plain"

for name in parted whole held; do head -c $((16 * MIB)) /dev/urandom >"$VOL_DIR/$name"; done
python3 - "$VOL_DIR/parted" <<'PY'
import struct, sys
with open(sys.argv[1], "r+b") as image:
    image.seek(446)
    image.write(struct.pack("<B3sB3sII", 0, b"\0\0\0", 0x83, b"\0\0\0", 2048, 16 * 2048 - 2048))
    image.write(bytes(48))  # the other three entries empty
    image.seek(510)
    image.write(b"\x55\xaa")
PY
new_loop parted parted --partscan
for _ in $(seq 50); do
  [ -b "${parted}p1" ] && [ -e "/sys/class/block/${parted#/dev/}p1/partition" ] && break
  partx -a "$parted" >/dev/null 2>&1 || true
  sleep 0.1
done
[ -b "${parted}p1" ] || vol_fail "no partition node for $parted"
mount_new "${parted}p1" part-mnt

new_loop whole whole
mount_new "$whole" whole-mnt

new_loop held held
python3 -c 'import os, sys, time
fd = os.open(sys.argv[1], os.O_RDONLY | os.O_EXCL)
print("held", flush=True)
time.sleep(600)' "$held" >"$VOL_DIR/holder" &
VOL_PIDS+=($!)
for _ in $(seq 100); do grep -q held "$VOL_DIR/holder" && break; sleep 0.1; done
grep -q held "$VOL_DIR/holder" || vol_fail "the holder did not take $held"

# The disks no file system is mounted on, and the partition table with the
# gap after it (the mounted file systems may write to their own blocks).
images_hash() { { head -c $MIB "$VOL_DIR/parted"; cat "$VOL_DIR/held"; } | md5sum; }
before="$(images_hash)"

for target in "$VOL_DIR/plain" /dev/korvel-no-such-disk "${parted}p1" "$parted" "$whole" "$held"; do
  out="$VOL_DIR/out" err="$VOL_DIR/err"
  PR_STATUS=0
  XDG_STATE_HOME="$(pr_state)" timeout -k 10 120 "$KORVEL" --probe "$target" </dev/null >"$out" 2>"$err" ||
    PR_STATUS=$?
  pr_expect_status 2 "$out" "$err"
  [ "$(wc -l <"$err")" -eq 1 ] || { pr_show "$out" "$err"; vol_fail "$target: not one line on stderr"; }
  grep -q -F -- "$target" "$err" || { pr_show "$out" "$err"; vol_fail "$target: the line does not name it"; }
  [ -z "$(pr_journals)" ] || vol_fail "$target: a journal was made"
  echo "$target: $(cat "$err")"
done
[ "$(images_hash)" = "$before" ] || vol_fail "a refused disk changed"
[ "$(cat "$VOL_DIR/plain")" = "not a disk" ] || vol_fail "the plain file changed"
echo "probe refusals: all six refused, nothing touched; $(vol_elapsed)"
