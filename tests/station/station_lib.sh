# Several fresh loop-mounted volumes for the tests of korvel --batch, on top
# of the single-volume helpers (tests/volume/harness.sh): the same checks
# that each mount is the one just made, and the same promise that an EXIT
# trap unmounts, detaches and removes every one, also when a test fails.
#
# Sourced after tests/volume/harness.sh (which takes the korvel and checker
# binaries as $1 and $2).

ST_MNTS=()
ST_DEVS=()
ST_TYPES=()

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
  [ -n "$VOL_DIR" ] && rm -rf --one-file-system "$VOL_DIR"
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
  ST_DEVS+=("$dev")
  ST_TYPES+=("$1")
  ST_MNTS+=("$VOL_DIR/mnt$index")
  st_mount_as "$index" "$dev"
}

# st_mount_as INDEX DEVICE: makes a file system of ST_TYPES[INDEX] on
# DEVICE and mounts it at ST_MNTS[INDEX], checked fresh.
st_mount_as() {
  local index="$1" dev="$2" mnt="${ST_MNTS[$1]}"
  case "${ST_TYPES[$index]}" in
    ext4) mkfs.ext4 -q -F -b 4096 "$dev" ;;
    exfat) mkfs.exfat "$dev" >/dev/null ;;
    *) vol_fail "unknown file system ${ST_TYPES[$index]}" ;;
  esac
  mkdir "$mnt"
  case "${ST_TYPES[$index]}" in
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
