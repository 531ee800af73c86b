#!/usr/bin/env bash
# The volume the running system lives on keeps room to live. In a mount
# namespace of its own, a fresh loop volume becomes "/" of a chroot (this
# machine's programs and libraries bound into folders of it), and
# `korvel / y` run there must
#   - say once on standard error, before the fill, that it leaves 1024 MB
#     free (the floor of 1 GiB: 2% of the volume is less);
#   - stop the fill with at least that much, and not much more, still free;
#   - verify what it wrote: all pass.
# This machine's own "/" is never the target: korvel runs only inside the
# chroot, once the test has made sure that "/" there is the new volume.
#
#   system_volume.sh KORVEL CHECKER
source "$(dirname "$0")/harness.sh"

vol_require_root
command -v unshare >/dev/null && command -v chroot >/dev/null || vol_skip "unshare or chroot is missing"
unshare --mount true 2>/dev/null || vol_skip "no mount namespaces here"
vol_setup ext4 1400
reserve_mib=1024

out="$VOL_DIR/run.out" err="$VOL_DIR/run.err"
status=0
unshare --mount --propagation private bash -euo pipefail -s -- "$VOL_MNT" "$VOL_DEV" "$KORVEL" "$out" "$err" <<'NAMESPACE' ||
root=$1 device=$2 korvel=$3 out=$4 err=$5
[ "$(findmnt -n -o SOURCE --mountpoint "$root")" = "$device" ] || { echo "$root is not $device" >&2; exit 3; }
# This machine's programs, libraries and settings, as they are; links
# (merged /usr) as links.
for entry in bin sbin lib lib32 lib64 libx32 usr etc; do
  if [ -L "/$entry" ]; then
    ln -s "$(readlink "/$entry")" "$root/$entry"
  elif [ -d "/$entry" ]; then
    mkdir "$root/$entry"
    mount --rbind "/$entry" "$root/$entry"
  fi
done
mkdir "$root/dev" "$root/proc" "$root/sys"
mount --rbind /dev "$root/dev"
mount -t proc proc "$root/proc"
mount --rbind /sys "$root/sys"
touch "$root/korvel"
mount --bind "$korvel" "$root/korvel"
# "/" in the chroot is the volume, and not this machine's own disk.
inner="$(chroot "$root" stat -c %d /)"
[ "$inner" = "$(stat -c %d "$root")" ] && [ "$inner" != "$(stat -c %d /)" ] ||
  { echo "/ in the chroot is not the volume" >&2; exit 4; }
chroot "$root" /korvel / y </dev/null >"$out" 2>"$err"
NAMESPACE
  status=$?
[ "$status" = 0 ] || { [ -f "$out" ] && vol_show "$out"; vol_fail "the run in the namespace failed ($status)"; }
vol_assert_ours

notice="Drive C: holds the running system: the fill leaves $reserve_mib MB of it free."$'\n'
[ "$(cat "$err"; printf x)" = "${notice}x" ] || { cat "$err" >&2; vol_fail "standard error is not the one notice"; }
vol_expect_in_order "$out" $'\n *** Testing in progress, loop 1 of 1 ***\n' "Written" "Verified" "$MSG_PASSED" \
  $'All done! Total 1 loop(s), all pass, no problem found!\n\n' "$PICTURE_OK"
vol_expect_reserve_kept "$out" "$reserve_mib" "system volume"
