#!/usr/bin/env bash
# Two runs on one file system. The first run fills and verifies drive E:,
# then waits at its closing prompt, still holding the drive (its input is a
# pipe nobody writes to yet, so the test waits on no clock). A second run
# on the same file system ends at once after the drive report: one line on
# standard error, the closing prompt, and nothing written or removed. It
# comes to the file system
#   same    as the same drive E:;
#   folder  as drive F:, a folder of the volume;
#   bind    as drive G:, a bind mount of a folder of the volume elsewhere;
#   netns   as drive F:, a folder of the volume, from another network
#           namespace (unshare -n);
#   overlay as drive O:, an overlay whose upper layer is a folder of the
#           volume, from another network namespace.
# Once the first run has ended, the drive is free again and a third run
# verifies the data.
#
#   second_run.sh KORVEL CHECKER same|folder|bind|netns|overlay
source "$(dirname "$0")/../volume/harness.sh"
source "$(dirname "$0")/faults_lib.sh"
mode="${1:?same, folder, bind, netns or overlay}"

vol_require_root
second_prefix=()
if [ "$mode" = netns ] || [ "$mode" = overlay ]; then
  command -v unshare >/dev/null || vol_skip "unshare is not installed"
  unshare -n true 2>/dev/null || vol_skip "this machine does not allow new network namespaces"
  second_prefix=(unshare -n)
fi
vol_setup ext4 128
if [ "$mode" = overlay ]; then
  # Made before the user's files are noted: the overlay's own folders.
  mkdir "$VOL_DIR/lower" "$VOL_DIR/overlay" "$VOL_MNT/upper" "$VOL_MNT/work"
  trap 'status=$?; mountpoint -q "$VOL_DIR/overlay" && umount "$VOL_DIR/overlay"; set +e; (exit $status); vol_cleanup' EXIT
  mount -t overlay overlay -o "lowerdir=$VOL_DIR/lower,upperdir=$VOL_MNT/upper,workdir=$VOL_MNT/work" \
    "$VOL_DIR/overlay" || vol_skip "overlay file systems cannot be mounted here"
fi
faults_plant_user_tree

case "$mode" in
  same) second_letter=E second_dir="$VOL_MNT" ;;
  folder | netns) second_letter=F second_dir="$VOL_MNT/docs" ;;
  overlay) second_letter=O second_dir="$VOL_DIR/overlay" ;;
  bind)
    second_letter=G second_dir="$VOL_DIR/bind"
    mkdir "$second_dir"
    # The bind mount goes before the volume does, also when the test fails.
    trap 'status=$?; mountpoint -q "$VOL_DIR/bind" && umount "$VOL_DIR/bind"; set +e; (exit $status); vol_cleanup' EXIT
    mount --bind "$VOL_MNT/docs" "$second_dir"
    [ "$(stat -c %d "$second_dir")" = "$(stat -c %d "$VOL_MNT")" ] || vol_fail "the bind mount is not on the volume"
    ;;
  *) vol_fail "unknown mode $mode" ;;
esac

# The first run's input: held open here, written only to let it end.
mkfifo "$VOL_DIR/first.in"
exec 3<>"$VOL_DIR/first.in"
first="$VOL_DIR/first.out"
KORVEL_DRIVES="E=$VOL_MNT" timeout -k 10 600 "$KORVEL" E: y <"$VOL_DIR/first.in" >"$first" 2>&1 &
first_pid=$!
VOL_PIDS+=("$first_pid")
until [[ "$(vol_contents "$first"; printf x)" == *"$MSG_CLOSING"x ]]; do
  kill -0 "$first_pid" 2>/dev/null || { vol_show "$first"; vol_fail "the first run ended before its prompt"; }
  sleep 0.05
done
vol_expect_in_order "$first" "$MSG_PASSED" "$PICTURE_OK"
data_before="$(faults_file_state "$VOL_MNT/KRV00001.BIN")"

second="$VOL_DIR/second.out"
vol_assert_ours
status=0
KORVEL_DRIVES="$second_letter=$second_dir" timeout -k 10 600 "${second_prefix[@]}" "$KORVEL" "$second_letter:" y \
  </dev/null >"$second" 2>&1 ||
  status=$?
[ "$status" = 0 ] || { vol_show "$second"; vol_fail "the second run exited with status $status"; }
notice="Drive $second_letter: is in use by another run of this program; this run ends without writing."$'\n'
faults_expect_end "$second" $'\n===========================================\n'"$notice"
vol_expect_not "$second" "Testing in progress"
[ "$(faults_file_state "$VOL_MNT/KRV00001.BIN")" = "$data_before" ] || vol_fail "the second run touched the data"
[ ! -e "$VOL_MNT/KRV00002.BIN" ] || vol_fail "the second run made a data file"
[ -z "$(find "$VOL_MNT" -name 'KRV*.BIN' ! -path "$VOL_MNT/KRV00001.BIN" ! -path "$VOL_MNT/KRV0*.BIN*" -newer "$first")" ] ||
  vol_fail "the second run made a data file elsewhere on the volume"
faults_check_user_tree

printf '\n' >&3
status=0
wait "$first_pid" || status=$?
VOL_PIDS=()
[ "$status" = 0 ] || vol_fail "the first run exited with status $status"

third="$VOL_DIR/third.out"
vol_korvel "$third" "" E: y
vol_expect_not "$third" "in use by another run"
vol_expect_in_order "$third" "$MSG_DATA_PRESENT_VERIFY" "$MSG_PASSED" "$PICTURE_OK"
echo "a second run ($mode) on a held file system ended at once; the drive was free again afterwards; $(vol_elapsed)"
