#!/usr/bin/env bash
# "/" on an overlay whose upper layer lies on the drive (a container, a
# live system): the fill keeps the reserve of the volume the running system
# lives on there too. In a mount namespace of its own the test builds an
# overlay whose upper layer is a folder of a fresh loop volume, makes it
# "/" of a chroot (this machine's programs bound into it), mounts the volume
# inside and runs `korvel DRIVE y` on it there:
#   placed  the volume is inside at the very path the overlay's options name
#           its upper layer by, so the mount table shows where the layer is;
#   hidden  the volume is inside at another path, as in a container whose
#           layers are the host's folders: only the overlay's sizes tell.
# Either way the run must say once that it leaves 1024 MB free, leave that
# much, and pass. This machine's own "/" is never the target.
#
#   system_overlay.sh KORVEL CHECKER placed|hidden
source "$(dirname "$0")/harness.sh"
mode="$1"

vol_require_root
command -v unshare >/dev/null && command -v chroot >/dev/null || vol_skip "unshare or chroot is missing"
unshare --mount true 2>/dev/null || vol_skip "no mount namespaces here"
grep -qw overlay /proc/filesystems || modprobe overlay 2>/dev/null || vol_skip "no overlay file system here"
vol_setup ext4 1400
reserve_mib=1024
merged="$VOL_DIR/merged"
mkdir "$merged" "$VOL_DIR/lower"
if [ "$mode" = placed ]; then inside="$VOL_MNT"; else inside="/vol"; fi

out="$VOL_DIR/run.out" err="$VOL_DIR/run.err"
status=0
unshare --mount --propagation private bash -euo pipefail -s -- "$VOL_MNT" "$VOL_DEV" "$KORVEL" "$out" "$err" \
  "$merged" "$VOL_DIR/lower" "$inside" <<'NAMESPACE' ||
volume=$1 device=$2 korvel=$3 out=$4 err=$5 merged=$6 lower=$7 inside=$8
[ "$(findmnt -n -o SOURCE --mountpoint "$volume")" = "$device" ] || { echo "$volume is not $device" >&2; exit 3; }
mkdir "$volume/upper" "$volume/work"
mount -t overlay overlay -o "lowerdir=$lower,upperdir=$volume/upper,workdir=$volume/work" "$merged"
# The volume first, so that it is the first drive after C:.
mkdir -p "$merged$inside"
mount --bind "$volume" "$merged$inside"
for entry in bin sbin lib lib32 lib64 libx32 usr etc; do
  if [ -L "/$entry" ]; then
    ln -s "$(readlink "/$entry")" "$merged/$entry"
  elif [ -d "/$entry" ]; then
    mkdir "$merged/$entry"
    mount --rbind "/$entry" "$merged/$entry"
  fi
done
mkdir "$merged/dev" "$merged/proc" "$merged/sys"
mount --rbind /dev "$merged/dev"
mount -t proc proc "$merged/proc"
mount --rbind /sys "$merged/sys"
touch "$merged/korvel"
mount --bind "$korvel" "$merged/korvel"
# In the chroot "/" is the overlay and the drive is the volume.
[ "$(chroot "$merged" stat -f -c %T /)" = overlayfs ] || { echo "/ in the chroot is no overlay" >&2; exit 4; }
[ "$(chroot "$merged" stat -c %d "$inside")" = "$(stat -c %d "$volume")" ] ||
  { echo "$inside in the chroot is not the volume" >&2; exit 4; }
chroot "$merged" /korvel "$inside" y </dev/null >"$out" 2>"$err"
NAMESPACE
  status=$?
[ "$status" = 0 ] || { [ -f "$out" ] && vol_show "$out"; vol_fail "the run in the namespace failed ($status)"; }
vol_assert_ours

[ "$(grep -c . "$err")" = 1 ] && grep -q "holds the running system: the fill leaves $reserve_mib MB of it free.\$" "$err" ||
  { cat "$err" >&2; vol_fail "standard error is not the one notice of the reserve"; }
vol_expect_in_order "$out" "Written" "Verified" "$MSG_PASSED" \
  $'All done! Total 1 loop(s), all pass, no problem found!\n\n' "$PICTURE_OK"
vol_expect_reserve_kept "$out" "$reserve_mib" "overlay root ($mode layers)"
