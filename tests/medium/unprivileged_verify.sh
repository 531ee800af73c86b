#!/usr/bin/env bash
# A fill and verify run as an ordinary user (nobody), on a volume that user
# may write but whose block device it may not open, so the device's cache
# cannot be dropped before the verify. The run passes with the OK picture,
# and its standard output has the same lines as a root run on the same
# volume (figures and progress lines aside), with the drive report byte for
# byte the same. Standard error tells whether the verify can be trusted to
# read the medium: on exFAT the file system in user space reads the device
# through that very cache, so one line before the verify says it cannot be
# made sure; ext4 reads the data files past the device's cache, so nothing
# is said.
#
#   unprivileged_verify.sh KORVEL CHECKER FINDER FSTYPE
# FSTYPE: exfat (through exfat-fuse, mounted for nobody with uid=/gid=) or
# ext4 (its root directory given to nobody).
source "$(dirname "$0")/../volume/harness.sh"
fstype="${2:?file system type}"
readonly NOBODY=65534

vol_require_root
command -v setpriv >/dev/null || vol_skip "setpriv is not installed"
if [ "$fstype" = exfat ]; then
  command -v mount.exfat-fuse >/dev/null || vol_skip "exfat-fuse is not installed"
  command -v mkfs.exfat >/dev/null || vol_skip "exfatprogs or exfat-utils is not installed"
fi
vol_setup "$fstype" 64

as_nobody() { setpriv --reuid="$NOBODY" --regid="$NOBODY" --clear-groups -- "$@"; }

case "$fstype" in
  exfat)
    # exFAT keeps no owners: the mount gives every file to one user.
    umount "$VOL_MNT"
    mount.exfat-fuse -o "uid=$NOBODY,gid=$NOBODY" "$VOL_DEV" "$VOL_MNT" >/dev/null
    vol_assert_fresh
    ;;
  ext4) chown "$NOBODY:$NOBODY" "$VOL_MNT" ;;
  *) vol_fail "unknown file system $fstype" ;;
esac

# nobody must reach the mount point and run the program: the temp dir is
# root's alone, and the build tree may be too.
chmod 755 "$VOL_DIR"
mkdir "$VOL_DIR/bin"
install -m 755 "$KORVEL" "$VOL_DIR/bin/korvel"
cat >"$VOL_DIR/bin/korvel-as-nobody" <<SCRIPT
#!/bin/sh
exec setpriv --reuid=$NOBODY --regid=$NOBODY --clear-groups -- "$VOL_DIR/bin/korvel" "\$@"
SCRIPT
chmod 755 "$VOL_DIR/bin/korvel-as-nobody"

as_nobody test -w "$VOL_MNT" || vol_fail "nobody may not write to $VOL_MNT"
# The point of the test: the device under the volume is closed to nobody,
# under its own name and, where udev made it, under its number.
by_number="/dev/block/$(lsblk -dno MAJ:MIN "$VOL_DEV" | tr -d ' ')"
for node in "$VOL_DEV" "$by_number"; do
  [ -e "$node" ] || continue
  [ -b "$(realpath "$node")" ] || vol_fail "$node is not a block device"
  if as_nobody sh -c 'exec 3<"$1"' sh "$node" 2>/dev/null; then
    vol_fail "nobody can open $node: the run would not go without the cache drop"
  fi
done

user_out="$VOL_DIR/user.out"
root_korvel="$KORVEL"
KORVEL="$VOL_DIR/bin/korvel-as-nobody"
VOL_STDERR="$VOL_DIR/user.err" vol_korvel "$user_out" "" E: y
KORVEL="$root_korvel"
notice=$'Warning: cannot make sure that the verify reads the drive itself and not cached data; for a sure result run as root, or unplug and replug the drive and then run the verify alone.\n'
case "$fstype" in
  exfat) expected_err="$notice" ;;
  ext4) expected_err="" ;;
esac
[ "$(vol_contents "$VOL_DIR/user.err"; printf x)" = "${expected_err}x" ] ||
  vol_fail "standard error of nobody's run: $(printf '%q' "$(cat "$VOL_DIR/user.err")"), expected $(printf '%q' "$expected_err")"
vol_expect_not "$user_out" "$MSG_WRITE_FAILED"
vol_expect_in_order "$user_out" "$MSG_PASSED" \
  $'All done! Total 1 loop(s), all pass, no problem found!\n\n' "$PICTURE_OK"
if [ "$fstype" = ext4 ]; then
  [ "$(stat -c %u "$VOL_MNT/KRV00001.BIN")" = "$NOBODY" ] || vol_fail "the data file is not nobody's"
fi
data_bytes="$(vol_data_bytes)"
[ "$(vol_closing_mib "$user_out" Verified)" = "$((data_bytes / MIB))" ] ||
  vol_fail "nobody's verify did not read all of a data set of $data_bytes bytes"

# The same run as root on the same, again empty, volume.
rm -f "$VOL_MNT"/KRV*.BIN
# Files removed by hand with the record of their fill still kept would be
# told as lost data: the record goes with them.
rm -rf "$XDG_STATE_HOME/korvel"
vol_assert_fresh
root_out="$VOL_DIR/root.out"
VOL_STDERR="$VOL_DIR/root.err" vol_korvel "$root_out" "" E: y
[ ! -s "$VOL_DIR/root.err" ] || vol_fail "root's run wrote to standard error: $(cat "$VOL_DIR/root.err")"

# The drive report, up to the first loop, is the same byte for byte.
report() { sed '/\*\*\* Testing in progress/q' "$1"; }
cmp -s <(report "$user_out") <(report "$root_out") ||
  { diff <(report "$root_out") <(report "$user_out") >&2; vol_fail "the drive report differs for nobody"; }

# The rest line by line, with every figure made N, the closing lines cut to
# their label and the progress lines left out: whether a pass prints any
# depends on how fast the volume is.
line_shapes() {
  sed '1,/\*\*\* Testing in progress/d' "$1" | tr '\r' '\n' |
    sed -E '/^(Writing|Verifying) /d; s/[0-9]+/N/g; s/^(Written|Verified) .*/\1/' | uniq
}
if ! cmp -s <(line_shapes "$user_out") <(line_shapes "$root_out"); then
  diff <(line_shapes "$root_out") <(line_shapes "$user_out") >&2 || true
  vol_show "$user_out"
  vol_fail "nobody's run printed other lines than root's (diff: root, then nobody)"
fi
echo "$fstype: nobody filled and verified $data_bytes bytes, same lines as root," \
  "$(wc -l <"$VOL_DIR/user.err") line(s) on standard error; $(vol_elapsed)"
