# A counterfeit drive under a real file system, for the damage tests:
# cf_setup FSTYPE MODE CLAIMED_MIB REAL_MIB [HEAD_MIB] starts the FUSE
# stand-in (tests/damage/counterfeit_drive.cpp) on a fresh temp dir, puts a
# loop device on its file, makes the file system and mounts it. Everything
# is taken down again on exit, also when the test fails.
#
# MODE: drop (writes beyond the real size are lost), wrap-keep-head (they
# wrap around onto earlier data but never onto the first HEAD_MIB, which
# keep the file system's tables; "wrap" is the same) or wrap-realistic (they
# wrap around everywhere, the file system's own tables included; HEAD_MIB
# is left out or 0).
#
#   SCRIPT KORVEL CHECKER COUNTERFEIT_DRIVE ARGS...
source "$(dirname "${BASH_SOURCE[0]}")/../volume/harness.sh"
COUNTERFEIT="${1:?korvel_counterfeit_drive binary}"
shift
CF_FUSE=""
CF_PID=""

cf_cleanup() {
  local status=$?
  set +e
  local pid
  for pid in "${VOL_PIDS[@]}"; do
    kill -KILL "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  if [ -n "$VOL_MNT" ] && mountpoint -q "$VOL_MNT"; then
    umount "$VOL_MNT" 2>/dev/null || { sleep 1; umount "$VOL_MNT" 2>/dev/null; } || umount -l "$VOL_MNT"
  fi
  [ -n "$VOL_DEV" ] && losetup -d "$VOL_DEV"
  # /proc/self/mounts, not mountpoint: a stand-in that died leaves a mount
  # that cannot be looked at.
  if [ -n "$CF_FUSE" ] && grep -q -F " $CF_FUSE " /proc/self/mounts; then
    fusermount3 -u "$CF_FUSE" 2>/dev/null || umount -l "$CF_FUSE"
  fi
  [ -n "$CF_PID" ] && { kill "$CF_PID" 2>/dev/null; wait "$CF_PID" 2>/dev/null; }
  if [ -n "$VOL_DIR" ]; then
    [ -n "$CF_FUSE" ] && grep -q -F " $CF_FUSE " /proc/self/mounts || rm -rf --one-file-system "$VOL_DIR"
  fi
  exit "$status"
}

# Root, the stand-in and FUSE are there, or the test is skipped.
cf_require_fuse() {
  vol_require_root
  [ "$COUNTERFEIT" != missing ] || vol_skip "built without libfuse3"
  [ -e /dev/fuse ] || vol_skip "this machine has no /dev/fuse"
  command -v fusermount3 >/dev/null || vol_skip "fuse3 is not installed"
}

# cf_make_dir PARENT: a fresh folder for the cells and the stand-in's mount,
# taken down on exit.
cf_make_dir() {
  trap cf_cleanup EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  VOL_DIR="$(mktemp -d "$1/korvel-counterfeit.XXXXXX")"
  vol_state_folder
  VOL_IMG="$VOL_DIR/cells"
  CF_FUSE="$VOL_DIR/fuse"
  mkdir "$CF_FUSE"
}

# cf_start_standin MODE CLAIMED_MIB REAL_MIB [ARG...]: the stand-in over the
# cells in VOL_IMG, up and of the claimed size, with a loop device (VOL_DEV)
# on its drive file. ARGs go to the stand-in after the mode.
cf_start_standin() {
  local mode="$1" claimed_mib="$2" real_mib="$3"
  shift 3
  "$COUNTERFEIT" "$CF_FUSE" "$VOL_IMG" $((claimed_mib * MIB)) $((real_mib * MIB)) "$mode" "$@" \
    >"$VOL_DIR/fuse.log" 2>&1 &
  CF_PID=$!
  vol_await_standin "$CF_FUSE" "$VOL_DIR/fuse.log" "the counterfeit drive"
  [ "$(stat -c %s "$CF_FUSE/drive")" = $((claimed_mib * MIB)) ] || vol_fail "the counterfeit drive has the wrong size"
  VOL_DEV="$(losetup --find --show "$CF_FUSE/drive")"
}

# cf_mkfs FSTYPE DEVICE
cf_mkfs() {
  case "$1" in
    # Few inodes and every group's tables in the first group, no journal:
    # the file system's own blocks lie in the drive's head, which
    # wrap-keep-head keeps and wrap-realistic overwrites once the fill
    # passes the real size.
    ext4) mkfs.ext4 -q -F -b 4096 -i 1048576 -G 64 -O ^has_journal -E lazy_itable_init=0 -e continue "$2" ;;
    exfat) mkfs.exfat "$2" >/dev/null ;;
    # The log in the first allocation group (by default it lies in the
    # middle of the device): a mount writes it, so on a drive that refuses
    # writes past its real size it must lie below that.
    xfs) mkfs.xfs -q -f -l agnum=0 "$2" ;;
    btrfs) mkfs.btrfs -q -f "$2" >/dev/null ;;
    *) vol_fail "unknown file system $1" ;;
  esac
}

# CF_FORMATTED=1 (drop and read-only modes): the file system is made on the
# whole claimed size before the stand-in starts, and what it wrote beyond
# the real size reads back as written (writes there are still lost or
# refused): the file system finds all its tables where it put them.
# CF_STANDIN_OPTIONS, when set, go to the stand-in (--cache=MIB,
# --write-mbps=N ...).
cf_setup() {
  local fstype="$1" mode="$2" claimed_mib="$3" real_mib="$4" head_mib="${5:-0}"
  cf_require_fuse
  command -v "mkfs.$fstype" >/dev/null || vol_skip "mkfs.$fstype is not installed"
  if [ "$fstype" = exfat ]; then
    command -v mount.exfat-fuse >/dev/null || vol_skip "exfat-fuse is not installed"
    command -v mkfs.exfat >/dev/null || vol_skip "exfatprogs is not installed"
  fi
  VOL_FSTYPE="$fstype"
  cf_make_dir "${TMPDIR:-/tmp}"
  VOL_MNT="$VOL_DIR/mnt"
  mkdir "$VOL_MNT"
  if [ "${CF_FORMATTED:-0}" = 1 ]; then
    truncate -s "${claimed_mib}M" "$VOL_IMG"
    VOL_DEV="$(losetup --find --show "$VOL_IMG")"
    cf_mkfs "$fstype" "$VOL_DEV"
    losetup -d "$VOL_DEV"
    VOL_DEV=""
    cf_start_standin "$mode" "$claimed_mib" "$real_mib" 0 --formatted ${CF_STANDIN_OPTIONS:-}
  else
    truncate -s "${real_mib}M" "$VOL_IMG"
    cf_start_standin "$mode" "$claimed_mib" "$real_mib" $((head_mib * MIB)) ${CF_STANDIN_OPTIONS:-}
    cf_mkfs "$fstype" "$VOL_DEV"
  fi
  vol_mount
  vol_assert_fresh
}

# cf_raw_setup MODE CLAIMED_MIB REAL_MIB [FILL] [OPTION...] starts the
# stand-in on a fresh temp dir and puts a loop device (VOL_DEV) on it, used
# raw: no file system, nothing mounted. FILL is what the cells hold at the
# start: "zeros" (the default) or "random" (so that a byte put back wrong
# shows). OPTIONs go to the stand-in (--cache=MIB, --write-mbps=N ...).
# CF_PID is the stand-in's process, for SIGUSR1 / SIGUSR2.
cf_raw_setup() {
  local mode="$1" claimed_mib="$2" real_mib="$3" fill="${4:-zeros}"
  shift 3
  [ $# -gt 0 ] && shift
  cf_require_fuse
  cf_make_dir "${CF_TMP:-${TMPDIR:-/tmp}}"
  case "$fill" in
    zeros) truncate -s "${real_mib}M" "$VOL_IMG" ;;
    # A key stream: random-looking, and far faster than /dev/urandom.
    random)
      openssl enc -aes-128-ctr -nosalt -pbkdf2 -pass "pass:$RANDOM$RANDOM" </dev/zero 2>/dev/null |
        head -c "$((real_mib * MIB))" >"$VOL_IMG" || true
      [ "$(stat -c %s "$VOL_IMG")" = $((real_mib * MIB)) ] || vol_fail "the cells could not be filled"
      ;;
    *) vol_fail "unknown fill $fill" ;;
  esac
  cf_start_standin "$mode" "$claimed_mib" "$real_mib" "$@"
  cf_assert_raw_ours
}

# cf_answer_again: SIGUSR2 brings a stand-in that stopped answering back;
# the signal is taken at some later moment, so wait until a read of the
# first sector is answered again.
cf_answer_again() {
  kill -USR2 "$CF_PID"
  local tries=0
  until dd if="$VOL_DEV" of=/dev/null bs=4096 count=1 iflag=direct status=none 2>/dev/null; do
    tries=$((tries + 1))
    [ "$tries" -lt 100 ] || vol_fail "the counterfeit drive did not answer again after SIGUSR2"
    sleep 0.1
  done
}

# VOL_DEV is the loop device on our own stand-in, of the claimed size.
cf_assert_raw_ours() {
  [ -b "$VOL_DEV" ] || vol_fail "$VOL_DEV is not a block device"
  local backing
  backing="$(losetup -n -O BACK-FILE "$VOL_DEV" | sed 's/ *$//')"
  [ "$backing" = "$(realpath "$CF_FUSE/drive")" ] || vol_fail "$VOL_DEV is on $backing, not on our stand-in"
  [ "$(blockdev --getsize64 "$VOL_DEV")" = "$(stat -c %s "$CF_FUSE/drive")" ] || vol_fail "$VOL_DEV has the wrong size"
}

# cf_device_hash: a hash of every byte the device shows, read past every
# cache of this machine.
cf_device_hash() {
  cf_assert_raw_ours
  dd if="$VOL_DEV" bs=4M iflag=direct status=none | sha256sum | cut -d' ' -f1
}

# cf_cells_hash: a hash of the cells after the stand-in's cache went onto
# them (a flush through the loop device), which is every byte the drive
# keeps.
cf_cells_hash() {
  cf_assert_raw_ours
  python3 -c 'import os, sys; fd = os.open(sys.argv[1], os.O_RDONLY); os.fsync(fd); os.close(fd)' "$VOL_DEV"
  md5sum <"$VOL_IMG" | cut -d' ' -f1
}

# cf_json REPORT EXPRESSION: a value from the report, by a Python expression
# over r (the parsed document).
cf_json() {
  python3 -c 'import json, sys; r = json.load(open(sys.argv[1])); print(eval(sys.argv[2]))' "$1" "$2"
}

# The report is valid against its schema, the chart is well-formed XML.
cf_validate() {
  local report="$1" chart="$2"
  python3 "$(dirname "${BASH_SOURCE[0]}")/validate_report.py" \
    "$(dirname "${BASH_SOURCE[0]}")/../../docs/report-schema-1.json" "$report" ||
    vol_fail "the report does not follow its schema"
  python3 - "$chart" <<'PY' || vol_fail "the chart is not an SVG picture"
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
assert root.tag == "{http://www.w3.org/2000/svg}svg", root.tag
assert root.findall(".//{http://www.w3.org/2000/svg}polyline"), "no speed lines"
PY
  # Drawn as a viewer would: a picture comes out.
  if command -v rsvg-convert >/dev/null; then
    rsvg-convert -o "$chart.png" "$chart" && [ -s "$chart.png" ] || vol_fail "the chart does not render"
  fi
}
