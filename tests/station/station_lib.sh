# Several fresh loop-mounted volumes for the tests of korvel --batch, on top
# of the single-volume helpers (tests/volume/harness.sh): the same checks
# that each mount is the one just made, and the same promise that an EXIT
# trap unmounts, detaches and removes every one, also when a test fails.
#
# Sourced after tests/volume/harness.sh (which takes the korvel and checker
# binaries as $1 and $2); takes the stand-in's binary (or "missing") as the
# next argument.

COUNTERFEIT="${1:?korvel_counterfeit_drive binary, or missing}"
shift

ST_MNTS=()
ST_DEVS=()
ST_FUSES=()  # the stand-ins' FUSE mounts
ST_STANDIN_PIDS=()

st_cleanup() {
  local status=$?
  set +e
  local pid i
  for pid in "${VOL_PIDS[@]}"; do
    kill -KILL "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  for i in "${!ST_MNTS[@]}"; do
    if mountpoint -q "${ST_MNTS[$i]}"; then
      umount "${ST_MNTS[$i]}" 2>/dev/null ||
        { sleep 1; umount "${ST_MNTS[$i]}" 2>/dev/null; } ||
        umount -l "${ST_MNTS[$i]}"
    fi
  done
  for i in "${!ST_DEVS[@]}"; do
    [ -n "${ST_DEVS[$i]}" ] && losetup -d "${ST_DEVS[$i]}"
  done
  # /proc/self/mounts, not mountpoint: a stand-in that died leaves a mount
  # that cannot be looked at.
  local fuse left=0
  for fuse in "${ST_FUSES[@]}"; do
    grep -q -F " $fuse " /proc/self/mounts && { fusermount3 -u "$fuse" 2>/dev/null || umount -l "$fuse"; }
    grep -q -F " $fuse " /proc/self/mounts && left=1
  done
  for pid in "${ST_STANDIN_PIDS[@]}"; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  [ -n "$VOL_DIR" ] && [ "$left" = 0 ] && rm -rf --one-file-system "$VOL_DIR"
  exit "$status"
}

# st_begin: the temp dir that every volume of the test lives in.
st_begin() {
  vol_require_root
  trap st_cleanup EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  VOL_DIR="$(mktemp -d "${TMPDIR:-/tmp}/korvel-station.XXXXXX")"
  vol_state_folder
}

# st_volume FSTYPE SIZE_MIB: one more fresh volume (ext4 or exfat); its
# mount point is the last of ST_MNTS.
st_volume() {
  local index="${#ST_MNTS[@]}"
  local img="$VOL_DIR/image$index"
  truncate -s "${2}M" "$img"
  local dev
  dev="$(losetup --find --show --direct-io=on "$img" 2>/dev/null)" || dev="$(losetup --find --show "$img")"
  st_mount_new "$dev" "$1"
}

# st_start_standin CELLS MODE CLAIMED_MIB REAL_MIB [ARG...]: the FUSE
# stand-in of a stick (tests/damage/counterfeit_drive.cpp) over CELLS, up,
# its folder the last of ST_FUSES (its drive file in it), taken down at the
# end. ARGs go to the stand-in after the mode. Skips the test without FUSE.
st_start_standin() {
  local cells="$1" mode="$2" claimed="$3" real="$4"
  shift 4
  [ "$COUNTERFEIT" != missing ] || vol_skip "built without libfuse3"
  [ -e /dev/fuse ] || vol_skip "this machine has no /dev/fuse"
  command -v fusermount3 >/dev/null || vol_skip "fuse3 is not installed"
  local fuse="$VOL_DIR/fuse${#ST_FUSES[@]}"
  mkdir "$fuse"
  ST_FUSES+=("$fuse")
  "$COUNTERFEIT" "$fuse" "$cells" $((claimed * MIB)) $((real * MIB)) "$mode" "$@" >"$fuse.log" 2>&1 &
  ST_STANDIN_PIDS+=($!)
  vol_await_standin "$fuse" "$fuse.log" "the stand-in"
}

# st_standin MODE CLAIMED_MIB REAL_MIB [OPTION...]: one more volume, ext4
# (exFAT with ST_STANDIN_FS=exfat) on a loop device over the stand-in of a
# stick: drop loses writes past REAL_MIB; with CLAIMED_MIB equal to
# REAL_MIB it is a genuine stick, --write-mbps=N a slow one.
st_standin() {
  local mode="$1" claimed="$2" real="$3"
  shift 3
  local cells="$VOL_DIR/cells${#ST_FUSES[@]}"
  truncate -s "${real}M" "$cells"
  # The file system's own tables in the first 64 MiB, which the stand-in
  # keeps: only the data beyond the real size is lost.
  st_start_standin "$cells" "$mode" "$claimed" "$real" $((64 * MIB)) "$@"
  st_mount_new "$(losetup --find --show "${ST_FUSES[-1]}/drive")" "${ST_STANDIN_FS:-ext4-standin}"
}

# st_mount_new DEVICE TYPE: the loop DEVICE joins the test's volumes (taken
# down at its end), gets a file system of TYPE and is mounted at the next
# of ST_MNTS, checked fresh.
st_mount_new() {
  local dev="$1" index="${#ST_MNTS[@]}"
  local mnt="$VOL_DIR/mnt$index"
  ST_DEVS+=("$dev")
  ST_MNTS+=("$mnt")
  case "$2" in
    ext4) mkfs.ext4 -q -F -b 4096 "$dev" ;;
    ext4-standin) mkfs.ext4 -q -F -b 4096 -i 1048576 -G 64 -O ^has_journal -E lazy_itable_init=0 -e continue "$dev" ;;
    exfat) mkfs.exfat "$dev" >/dev/null ;;
    *) vol_fail "unknown file system $2" ;;
  esac
  mkdir "$mnt"
  case "$2" in
    exfat) mount.exfat-fuse "$dev" "$mnt" >/dev/null ;;
    *) mount "$dev" "$mnt" ;;
  esac
  st_assert_fresh "$index" "$dev"
}

# st_assert_fresh INDEX DEVICE: the mount is the one this test made, from
# DEVICE, inside its temp dir, and holds nothing yet.
st_assert_fresh() {
  local mnt="${ST_MNTS[$1]}"
  mountpoint -q "$mnt" || vol_fail "$mnt is not a mount point"
  [ "$(findmnt -n -o SOURCE --mountpoint "$mnt")" = "$2" ] || vol_fail "$mnt is not mounted from $2"
  case "$(realpath "$mnt")" in
    "$(realpath "$VOL_DIR")"/*) ;;
    *) vol_fail "$mnt is not under $VOL_DIR" ;;
  esac
  [ "$(stat -c %d "$mnt")" != "$(stat -c %d "$VOL_DIR")" ] || vol_fail "$mnt is on the same file system as $VOL_DIR"
  [ -z "$(find "$mnt" -mindepth 1 -maxdepth 1 ! -name lost+found)" ] || vol_fail "$mnt is not empty"
}

# st_korvel OUT STATUS ARGS...: korvel with stdout and stderr into OUT; fails
# unless it exits with STATUS.
st_korvel() {
  local out="$1" expected="$2"
  shift 2
  local status=0
  timeout -k 10 "${VOL_RUN_TIMEOUT:-600}" "$KORVEL" "$@" </dev/null >"$out" 2>&1 || status=$?
  if [ "$status" -ne "$expected" ]; then
    vol_show "$out"
    vol_fail "korvel $* exited with status $status, not $expected"
  fi
}

# st_raw_standin MODE CLAIMED_MIB REAL_MIB [OPTION...]: one more stand-in of
# a stick used raw, for korvel --probe: its cells random (a byte put back
# wrong shows; ST_RAW_FILL=zeros: sparse zeros, for large benchmark disks),
# a loop device on it and nothing mounted. The device is the
# last of ST_DEVS; its cells and drive file are in ST_CELLS and ST_DRIVES
# at the same index.
ST_CELLS=()
ST_DRIVES=()
st_raw_standin() {
  local mode="$1" claimed="$2" real="$3"
  shift 3
  local index="${#ST_DEVS[@]}" cells="$VOL_DIR/cells${#ST_FUSES[@]}"
  if [ "${ST_RAW_FILL:-random}" = zeros ]; then
    truncate -s "${real}M" "$cells"
  else
    openssl enc -aes-128-ctr -nosalt -pbkdf2 -pass "pass:$RANDOM$RANDOM" </dev/zero 2>/dev/null |
      head -c "$((real * MIB))" >"$cells" || true
    [ "$(stat -c %s "$cells")" = $((real * MIB)) ] || vol_fail "the cells could not be filled"
  fi
  st_start_standin "$cells" "$mode" "$claimed" "$real" "$@"
  ST_CELLS[$index]="$cells"
  ST_DRIVES[$index]="${ST_FUSES[-1]}/drive"
  ST_DEVS+=("$(losetup --find --show "${ST_DRIVES[$index]}")")
  st_assert_raw_ours "$index"
}

# st_assert_raw_ours INDEX: the INDEXth device is a loop device on this
# test's own stand-in, of its size.
st_assert_raw_ours() {
  local dev="${ST_DEVS[$1]}" drive="${ST_DRIVES[$1]}"
  [ -b "$dev" ] || vol_fail "$dev is not a block device"
  [ "$(losetup -n -O BACK-FILE "$dev" | sed 's/ *$//')" = "$(realpath "$drive")" ] || vol_fail "$dev is not on our stand-in"
  [ "$(blockdev --getsize64 "$dev")" = "$(stat -c %s "$drive")" ] || vol_fail "$dev has the wrong size"
}

# st_cells_hash INDEX: a hash of every byte the INDEXth raw stand-in keeps,
# after its cache went onto its cells (a flush through the loop device).
st_cells_hash() {
  st_assert_raw_ours "$1"
  python3 -c 'import os, sys; fd = os.open(sys.argv[1], os.O_RDONLY); os.fsync(fd); os.close(fd)' "${ST_DEVS[$1]}"
  md5sum <"${ST_CELLS[$1]}" | cut -d' ' -f1
}

# st_journals: the probes' journals left in the test's own state folder.
st_journals() {
  find "$XDG_STATE_HOME" -name 'probe-*.journal' 2>/dev/null || true
}

# st_expect_batch_report REPORT KEY NAME...: the report follows its schema,
# is one finished batch document, and its drives are those named, in that
# order, by the drive's KEY (mount_point, device).
st_expect_batch_report() {
  local report="$1" key="$2"
  shift 2
  python3 "$(dirname "${BASH_SOURCE[0]}")/../damage/validate_report.py" \
    "$(dirname "${BASH_SOURCE[0]}")/../../docs/report-schema-1.json" "$report" ||
    vol_fail "the report does not follow its schema"
  python3 - "$report" "$key" "$@" <<'PY' || vol_fail "the report does not hold each drive in order: $(cat "$report")"
import json, sys
doc = json.load(open(sys.argv[1]))
assert doc["batch"] is True and doc["complete"] is True, doc
assert [d["drive"][sys.argv[2]] for d in doc["drives"]] == sys.argv[3:], doc["drives"]
PY
}
