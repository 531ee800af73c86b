# Shared helpers for the tests that run korvel against real, freshly made
# loop-mounted volumes. Each test script sources this file, makes one volume
# of its own under a fresh temp dir, and leaves nothing behind: an EXIT trap
# unmounts, detaches the loop device and removes the image, also when the
# test fails or is interrupted.
#
# Every test script takes the same first two arguments:
#   $1  the korvel binary           (the build's own, so sanitizer builds run theirs)
#   $2  the korvel_stream_check binary (built from tests/volume/stream_check.cpp)
# and exits 0 (pass), 1 (fail) or 77 (skipped: not root, or no loop devices).
#
# Running one test by hand, as root, from the top of the tree:
#   cmake -S . -B build-f && cmake --build build-f -j2 --target korvel korvel_stream_check
#   bash tests/volume/fill_verify.sh build-f/korvel build-f/tests/volume/korvel_stream_check ext4 200 64
# or through ctest:
#   (cd build-f && ctest -R volume_fill_verify_ext4 --output-on-failure)
# Set VOL_TRACE=1 to echo every command (bash -x). On a failure the last
# lines of the program's output are printed with their carriage returns shown.
#
# The guard that matters most: korvel fills whatever directory drive E: is
# mapped to. vol_assert_fresh and vol_assert_ours make sure that directory is
# the mount point we just made, on our own loop device, and not a plain folder
# of this machine's disk.

set -euo pipefail
[ "${VOL_TRACE:-0}" = 1 ] && set -x

KORVEL="$(realpath "${1:?korvel binary}")"
CHECKER="$(realpath "${2:?korvel_stream_check binary}")"
shift 2

readonly MIB=1048576
# Lines the program prints, byte for byte.
readonly MSG_PASSED=$'Data verification test passed with no error !\n\n'
readonly MSG_WRITE_FAILED="Can't write data to file"
readonly MSG_FILL_ONLY_DONE=$'\nFinished creating test file(s), you can do the verification later.\n'
readonly MSG_DATA_PRESENT_NOTHING=$'\nTest data already exist, nothing to do!\n'
readonly MSG_DATA_PRESENT_VERIFY=$'\rTest data already exist, do the verification directly!\n\n'
readonly MSG_REMOVING=$'Removing used test data file(s)...\n\n'
readonly MSG_CLOSING=$'\nAll operation finished, press Enter to exit...'
readonly PICTURE_OK=$'   * * *     *       *\n *       *   *     *\n *       *   *   *\n *       *   * *\n *       *   *   *\n *       *   *     *\n   * * *     *       *\n'
readonly PICTURE_NO=$' *       *     * * *\n * *     *   *       *\n *  *    *   *       *\n *   *   *   *       *\n *    *  *   *       *\n *     * *   *       *\n *       *     * * *\n'

VOL_DIR=""
# The image file behind the loop device, byte for byte the volume's medium.
# Damage under a mounted file system is written there: a kernel may refuse
# every write to a block device that is mounted (EBUSY), and the loop
# device reads what the image holds.
VOL_IMG=""
VOL_DEV=""
VOL_MNT=""
VOL_FSTYPE=""
VOL_PIDS=()

vol_skip() { echo "SKIP: $*"; exit 77; }
vol_fail() { echo "FAIL: $*" >&2; exit 1; }
vol_note() { echo "note: $*"; }

vol_require_root() {
  [ "$(id -u)" -eq 0 ] || vol_skip "loop-mounted volumes need root"
  command -v losetup >/dev/null || vol_skip "losetup is not installed"
  [ -e /dev/loop-control ] || vol_skip "this machine has no loop devices"
}

# For tests that slow the program down with strace's fault injection: skip
# where strace is missing or tracing is not allowed (a container without
# ptrace).
vol_require_strace() {
  command -v strace >/dev/null || vol_skip "strace is not installed"
  strace -f -qq -o /dev/null true 2>/dev/null || vol_skip "this machine does not allow tracing"
}

vol_cleanup() {
  local status=$?
  set +e
  local pid
  for pid in "${VOL_PIDS[@]}"; do
    kill -KILL "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  if [ -n "$VOL_MNT" ] && mountpoint -q "$VOL_MNT"; then
    umount "$VOL_MNT" 2>/dev/null ||
      { sleep 1; umount "$VOL_MNT" 2>/dev/null; } ||
      umount -l "$VOL_MNT"
  fi
  [ -n "$VOL_DEV" ] && losetup -d "$VOL_DEV"
  # --one-file-system: should the volume still be mounted, never reach into it.
  [ -n "$VOL_DIR" ] && rm -rf --one-file-system "$VOL_DIR"
  exit "$status"
}

# What `findmnt` calls the file system type of each kind of volume.
vol_mounted_type() {
  case "$1" in
    exfat) echo fuseblk ;;
    btrfs-mixed) echo btrfs ;;
    *) echo "$1" ;;
  esac
}

# Runs keep the records of their fills in a state folder of the test's own
# inside VOL_DIR, never in this machine's, so that no record outlives the
# test or meets a later test's volume. Any user may make a folder there:
# some tests run korvel as another user.
vol_state_folder() {
  export XDG_STATE_HOME="$VOL_DIR/state"
  mkdir -m 1777 "$XDG_STATE_HOME"
}

# VOL_MOUNT_OPTIONS, when set (before vol_setup), are given to every mount.
vol_mount() {
  case "$VOL_FSTYPE" in
    exfat) mount.exfat-fuse ${VOL_MOUNT_OPTIONS:+-o "$VOL_MOUNT_OPTIONS"} "$VOL_DEV" "$VOL_MNT" >/dev/null ;;
    *) mount ${VOL_MOUNT_OPTIONS:+-o "$VOL_MOUNT_OPTIONS"} "$VOL_DEV" "$VOL_MNT" ;;
  esac
}

# vol_setup FSTYPE SIZE_MIB: ext4, xfs (>= 300 MiB), btrfs (>= 114 MiB),
# btrfs-mixed (small btrfs with data and metadata sharing block groups) or
# exfat (mounted through FUSE: the kernel here has no exfat driver).
vol_setup() {
  VOL_FSTYPE="$1"
  local size_mib="$2"
  trap vol_cleanup EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  VOL_DIR="$(mktemp -d "${TMPDIR:-/tmp}/korvel-volume.XXXXXX")"
  vol_state_folder
  VOL_IMG="$VOL_DIR/image"
  VOL_MNT="$VOL_DIR/mnt"
  truncate -s "${size_mib}M" "$VOL_IMG"
  # Direct I/O keeps the image out of the host's page cache, so what the
  # loop device holds is what the image file holds. Not every file system
  # under the temp dir allows it.
  VOL_DEV="$(losetup --find --show --direct-io=on "$VOL_IMG" 2>/dev/null)" ||
    VOL_DEV="$(losetup --find --show "$VOL_IMG")"
  case "$VOL_FSTYPE" in
    ext4) mkfs.ext4 -q -F -b 4096 "$VOL_DEV" ;;
    xfs) mkfs.xfs -q -f "$VOL_DEV" ;;
    btrfs) mkfs.btrfs -q -f "$VOL_DEV" >/dev/null ;;
    btrfs-mixed) mkfs.btrfs -q -f --mixed "$VOL_DEV" >/dev/null ;;
    exfat) mkfs.exfat "$VOL_DEV" >/dev/null ;;
    *) vol_fail "unknown file system $VOL_FSTYPE" ;;
  esac
  mkdir "$VOL_MNT"
  vol_mount
  vol_assert_fresh
}

# The mount point is ours: mounted from our loop device, of the expected
# type, inside our temp dir, and a different file system from that dir.
vol_assert_ours() {
  mountpoint -q "$VOL_MNT" || vol_fail "$VOL_MNT is not a mount point"
  local source type
  source="$(findmnt -n -o SOURCE --mountpoint "$VOL_MNT")"
  type="$(findmnt -n -o FSTYPE --mountpoint "$VOL_MNT")"
  [ "$source" = "$VOL_DEV" ] || vol_fail "$VOL_MNT is mounted from $source, not $VOL_DEV"
  [ "$type" = "$(vol_mounted_type "$VOL_FSTYPE")" ] || vol_fail "$VOL_MNT is $type, not $VOL_FSTYPE"
  case "$(realpath "$VOL_MNT")" in
    "$(realpath "$VOL_DIR")"/*) ;;
    *) vol_fail "$VOL_MNT is not under $VOL_DIR" ;;
  esac
  [ "$(stat -c %d "$VOL_MNT")" != "$(stat -c %d "$VOL_DIR")" ] ||
    vol_fail "$VOL_MNT is on the same file system as $VOL_DIR"
}

# As vol_assert_ours, and the volume holds nothing yet but lost+found.
vol_assert_fresh() {
  vol_assert_ours
  local extra
  extra="$(find "$VOL_MNT" -mindepth 1 -maxdepth 1 ! -name lost+found)"
  [ -z "$extra" ] || vol_fail "the new volume is not empty: $extra"
}

# Unmount and mount again, so that nothing read afterwards can come from a
# cache of what was written.
vol_remount() {
  vol_assert_ours
  umount "$VOL_MNT"
  vol_mount
  vol_assert_ours
}

# vol_korvel OUT INPUT ARGS...: runs korvel with drive E: mapped to the
# volume, INPUT on stdin, stdout and stderr into OUT (stderr into the file
# VOL_STDERR names instead, when it is set). Fails unless it exits 0 and
# ends with the closing prompt, as every run does.
vol_korvel() {
  local out="$1" input="$2"
  shift 2
  vol_assert_ours
  local status=0
  if [ -n "${VOL_STDERR:-}" ]; then
    printf '%s' "$input" |
      KORVEL_DRIVES="E=$VOL_MNT" timeout -k 10 "${VOL_RUN_TIMEOUT:-600}" "$KORVEL" "$@" >"$out" 2>"$VOL_STDERR" ||
      status=$?
  else
    printf '%s' "$input" |
      KORVEL_DRIVES="E=$VOL_MNT" timeout -k 10 "${VOL_RUN_TIMEOUT:-600}" "$KORVEL" "$@" >"$out" 2>&1 ||
      status=$?
  fi
  if [ "$status" -ne 0 ]; then
    vol_show "$out"
    vol_fail "korvel $* exited with status $status"
  fi
  vol_expect_end "$out" "$MSG_CLOSING"
}

# The program's output with its carriage returns made visible.
vol_show() {
  echo "---- output of korvel ($1) ----" >&2
  sed 's/\r/\\r/g' "$1" | tail -n 60 >&2
  echo "----" >&2
}

vol_contents() {  # the whole file as one string, trailing newlines kept
  local text
  text="$(cat "$1"; printf x)"
  printf '%s' "${text%x}"
}

vol_expect() {  # OUT TEXT: TEXT occurs in OUT byte for byte
  local content
  content="$(vol_contents "$1"; printf x)"
  [[ "$content" == *"$2"* ]] || { vol_show "$1"; vol_fail "missing from the output: $(printf '%q' "$2")"; }
}

vol_expect_not() {  # OUT TEXT
  local content
  content="$(vol_contents "$1"; printf x)"
  [[ "$content" != *"$2"* ]] || { vol_show "$1"; vol_fail "unexpected in the output: $(printf '%q' "$2")"; }
}

vol_expect_end() {  # OUT TEXT: OUT ends with TEXT
  local content
  content="$(vol_contents "$1"; printf x)"
  content="${content%x}"
  [[ "$content" == *"$2" ]] || { vol_show "$1"; vol_fail "output does not end with $(printf '%q' "$2")"; }
}

# vol_expect_in_order OUT TEXT...: each TEXT occurs after the previous one.
vol_expect_in_order() {
  local out="$1"
  shift
  local rest text
  rest="$(vol_contents "$out"; printf x)"
  for text in "$@"; do
    [[ "$rest" == *"$text"* ]] ||
      { vol_show "$out"; vol_fail "missing, or out of order, in the output: $(printf '%q' "$text")"; }
    rest="${rest#*"$text"}"
  done
}

vol_count() {  # OUT TEXT: how many times TEXT occurs
  local content count=0
  content="$(vol_contents "$1"; printf x)"
  while [[ "$content" == *"$2"* ]]; do
    content="${content#*"$2"}"
    count=$((count + 1))
  done
  echo "$count"
}

# The figure a closing line shows: vol_closing_mib OUT Written|Verified.
vol_closing_mib() {
  tr '\r' '\n' <"$1" | awk -v label="$2" '$1 == label && $3 == "MB" { n = $2 } END { print n }'
}

vol_free_bytes() {  # what statvfs says is available: f_bavail * f_frsize
  stat -f -c '%a %S' "$VOL_MNT" | awk '{ printf "%.0f\n", $1 * $2 }'
}

vol_total_bytes() {  # f_blocks * f_frsize
  stat -f -c '%b %S' "$VOL_MNT" | awk '{ printf "%.0f\n", $1 * $2 }'
}

# Checks the data set with the independent checker; prints "files N bytes B".
vol_check_stream() {
  local result
  result="$("$CHECKER" "$VOL_MNT")" || vol_fail "the data set is not the test stream: $result"
  echo "$result"
}

vol_data_bytes() {  # the B of "files N bytes B"
  vol_check_stream | awk '{ print $4 }'
}

vol_elapsed() { echo "$((SECONDS))s"; }

# vol_await_standin FUSE LOG WHAT: waits (10 s at most) until the FUSE
# stand-in of a drive mounted at FUSE shows its drive file; fails with its
# LOG and "WHAT did not come up" otherwise.
vol_await_standin() {
  local fuse="$1" log="$2" what="$3" tries=0
  until mountpoint -q "$fuse" && [ -e "$fuse/drive" ]; do
    tries=$((tries + 1))
    [ "$tries" -lt 100 ] || { cat "$log" >&2; vol_fail "$what did not come up"; }
    sleep 0.1
  done
}

# vol_expect_reserve_kept OUT RESERVE_MIB WHAT: after a fill of the volume
# the running system lives on, whose output is OUT, at least RESERVE_MIB is
# still free and not much more (the fill did not stop early), the fill wrote
# a real amount and what it verified is the test stream. Prints WHAT with
# the figures.
vol_expect_reserve_kept() {
  local out="$1" reserve_mib="$2" what="$3" written verified free_after result
  written="$(vol_closing_mib "$out" Written)"
  verified="$(vol_closing_mib "$out" Verified)"
  free_after="$(vol_free_bytes)"
  [ "$free_after" -ge $((reserve_mib * MIB)) ] || vol_fail "only $free_after bytes left free, below $reserve_mib MiB"
  [ "$free_after" -le $(((reserve_mib + 4) * MIB)) ] || vol_fail "$free_after bytes left free: the fill stopped early"
  [ "$written" -ge 100 ] || vol_fail "only $written MiB written"
  result="$(vol_check_stream)"
  [ "$result" = "files 1 bytes $((verified * MIB))" ] || vol_fail "checker says: $result, verified $verified MiB"
  echo "$what: wrote $written MiB, verified $verified MiB, left $((free_after / 1024)) KiB free" \
    "(reserve $reserve_mib MiB); $(vol_elapsed)"
}
