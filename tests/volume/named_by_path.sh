#!/usr/bin/env bash
# A drive named by its mount point or by its block device instead of a
# letter, on a real loop-mounted volume, with the drive table built from the
# mount table (KORVEL_DRIVES unset) where the letter does not matter:
#   - --drives shows the volume with its device; a run by mount point or by
#     device tests that volume, and prints byte for byte what the run by
#     its letter prints;
#   - a plain folder, a subfolder of the mount, a file, a missing path, a
#     device that is not mounted and a device mounted at two places are
#     refused with one line on standard error, and nothing is written;
#   - the bash completion offers the mount point and the device;
#   - KORVEL_DRIVES naming a folder that is no mount point says once, on
#     standard error, which file system the data will fill.
# Every run goes as nobody, who may write to the volume's root but nowhere
# on this machine's own disk: should a path ever lead to the wrong place,
# the run could not fill it.
#
#   named_by_path.sh KORVEL CHECKER
source "$(dirname "$0")/harness.sh"
readonly NOBODY=65534

vol_require_root
command -v setpriv >/dev/null || vol_skip "setpriv is not installed"
vol_setup ext4 64

EXTRA_DEV="" EXTRA_IMG="" BIND_MNT=""
cleanup_extra() {
  local status=$?
  set +e
  [ -n "$BIND_MNT" ] && mountpoint -q "$BIND_MNT" && umount "$BIND_MNT"
  [ -n "$EXTRA_DEV" ] && losetup -d "$EXTRA_DEV"
  (exit "$status")
  vol_cleanup
}
trap cleanup_extra EXIT

chown "$NOBODY:$NOBODY" "$VOL_MNT"
chmod 755 "$VOL_DIR"
mkdir "$VOL_DIR/bin"
install -m 755 "$KORVEL" "$VOL_DIR/bin/korvel"
plain="$VOL_DIR/plain"              # a folder on this machine's disk
mkdir "$plain"
mkdir "$VOL_MNT/sub"                # a folder inside the volume
chown "$NOBODY:$NOBODY" "$VOL_MNT/sub"
echo "user data" >"$VOL_MNT/notes.txt"
# A second image on a loop device of its own, never mounted.
EXTRA_IMG="$VOL_DIR/unmounted.img"
truncate -s 8M "$EXTRA_IMG"
EXTRA_DEV="$(losetup --find --show "$EXTRA_IMG")"

# korvel_as_nobody OUT ERR [VAR=value...] -- ARGS...: the program as nobody
# with a clean environment; fails unless it exits 0 with the closing prompt
# (--drives ends without one).
korvel_as_nobody() {
  local out="$1" err="$2"
  shift 2
  local environment=(LC_ALL=C PATH=/usr/bin:/bin)
  while [ "$1" != -- ]; do environment+=("$1"); shift; done
  shift
  vol_assert_ours
  local status=0
  env -i "${environment[@]}" timeout -k 10 300 \
    setpriv --reuid="$NOBODY" --regid="$NOBODY" --clear-groups -- "$VOL_DIR/bin/korvel" "$@" \
    </dev/null >"$out" 2>"$err" || status=$?
  if [ "$status" -ne 0 ]; then
    vol_show "$out"
    cat "$err" >&2
    vol_fail "korvel $* exited with status $status"
  fi
  [ "$1" = --drives ] || vol_expect_end "$out" "$MSG_CLOSING"
}

# What is on the volume and in the plain folder, and any data file at the
# top of this machine's file systems.
written_anywhere() {
  find "$VOL_MNT" "$plain" -printf '%p %s\n' | sort
  find / /tmp /var/tmp -xdev -maxdepth 1 -name 'KRV*.BIN' 2>/dev/null
}

# ---- the letter that --drives gives the volume
korvel_as_nobody "$VOL_DIR/drives.out" "$VOL_DIR/drives.err" -- --drives
row="$(awk -v mnt="$VOL_MNT" '$2 == mnt' "$VOL_DIR/drives.out")"
[ -n "$row" ] || { cat "$VOL_DIR/drives.out" >&2; vol_fail "--drives shows no line for $VOL_MNT"; }
read -r letter _ device type _ <<<"$row"
[ "$device" = "$VOL_DEV" ] && [ "$type" = ext4 ] || vol_fail "--drives line for the volume: $row"
[[ "$letter" =~ ^[D-Z]:$ ]] || vol_fail "--drives gives the volume the letter $letter"
[ -s "$VOL_DIR/drives.err" ] && vol_fail "--drives wrote to standard error: $(cat "$VOL_DIR/drives.err")"

# ---- the bash completion offers the volume by both names
completion="$(dirname "$0")/../../packaging/korvel.bash-completion"
offered="$(bash -c 'source "$1" && _korvel_mounted' _ "$completion" | tr '\0' '\n')"
grep -qxF "$VOL_MNT" <<<"$offered" && grep -qxF "$VOL_DEV" <<<"$offered" ||
  vol_fail "the completion does not offer $VOL_MNT and $VOL_DEV: $offered"

# ---- refused: one line on standard error, the closing steps, nothing written
refused() {  # EXPECTED-PART ARGS...
  local part="$1"
  shift
  local before
  before="$(written_anywhere)"
  korvel_as_nobody "$VOL_DIR/refused.out" "$VOL_DIR/refused.err" -- "$@"
  [ "$(wc -l <"$VOL_DIR/refused.err")" = 1 ] ||
    vol_fail "korvel $*: standard error is not one line: $(cat "$VOL_DIR/refused.err")"
  grep -qF -- "$part" "$VOL_DIR/refused.err" ||
    vol_fail "korvel $*: standard error does not say \"$part\": $(cat "$VOL_DIR/refused.err")"
  vol_expect_not "$VOL_DIR/refused.out" "Drive ["
  vol_expect_not "$VOL_DIR/refused.out" "Input drive letter"
  [ "$(written_anywhere)" = "$before" ] || vol_fail "korvel $* wrote something"
  echo "refused: korvel $* -> $(cat "$VOL_DIR/refused.err")"
}
refused "is not a mount point but a folder on the file system mounted at" "$plain" n
refused "is not a mount point but a folder on the file system mounted at $VOL_MNT;" "$VOL_MNT/sub" n
refused "is not a mount point but a folder on the file system mounted at $VOL_MNT;" "$VOL_MNT/sub/"
refused "neither a mount point nor a block device" "$VOL_MNT/notes.txt" n
refused "does not exist" "$VOL_DIR/no-such-folder" y
refused "does not exist" "$VOL_MNT/no-such-folder" n
refused "$EXTRA_DEV is not mounted" "$EXTRA_DEV" n
BIND_MNT="$VOL_DIR/again"
mkdir "$BIND_MNT"
mount --bind "$VOL_MNT" "$BIND_MNT"
refused "is mounted at several places ($VOL_MNT, $BIND_MNT)" "$VOL_DEV" n
umount "$BIND_MNT"

# ---- named by mount point, then by device. Other tests mount and unmount
# volumes meanwhile, and letters from the mount table follow mount order,
# so a letter read earlier may lead elsewhere now: these runs are checked
# by where the data went, not by their letter.
[ -z "$(find "$VOL_MNT" -name 'KRV*')" ] || vol_fail "the refused runs left data on the volume"
korvel_as_nobody "$VOL_DIR/fill.out" "$VOL_DIR/fill.err" -- "$VOL_MNT" n
vol_expect_in_order "$VOL_DIR/fill.out" "Drive [" "] detailed information" "$MSG_FILL_ONLY_DONE"
[ -s "$VOL_DIR/fill.err" ] && vol_fail "the fill wrote to standard error: $(cat "$VOL_DIR/fill.err")"
vol_check_stream >/dev/null
[ "$(cat "$VOL_MNT/notes.txt")" = "user data" ] || vol_fail "the user's file changed"

korvel_as_nobody "$VOL_DIR/verify.out" "$VOL_DIR/verify.err" -- "$VOL_DEV"
vol_expect_in_order "$VOL_DIR/verify.out" "Drive [" "$MSG_DATA_PRESENT_VERIFY" "$MSG_PASSED"

# With a table that stays put (KORVEL_DRIVES), the same state under three
# names gives the same output as the letter, byte for byte.
table="KORVEL_DRIVES=E=$VOL_MNT"
for answer in n y; do
  korvel_as_nobody "$VOL_DIR/by-letter.out" "$VOL_DIR/by-letter.err" "$table" -- E: "$answer"
  [ "$answer" = n ] && vol_expect "$VOL_DIR/by-letter.out" "$MSG_DATA_PRESENT_NOTHING"
  for name in "$VOL_MNT" "$VOL_MNT/" "$VOL_DEV"; do
    korvel_as_nobody "$VOL_DIR/by-name.out" "$VOL_DIR/by-name.err" "$table" -- "$name" "$answer"
    if [ "$answer" = n ]; then
      cmp -s "$VOL_DIR/by-letter.out" "$VOL_DIR/by-name.out" ||
        { diff <(tr '\r' '\n' <"$VOL_DIR/by-letter.out") <(tr '\r' '\n' <"$VOL_DIR/by-name.out") >&2
          vol_fail "korvel $name $answer prints other than korvel E: $answer"; }
    else
      # The verify's speed figures differ from run to run; the lines that
      # frame them must not.
      vol_expect_in_order "$VOL_DIR/by-name.out" "Drive [E:] detailed information" \
        "$MSG_DATA_PRESENT_VERIFY" "$MSG_PASSED"
    fi
    cmp -s "$VOL_DIR/by-letter.err" "$VOL_DIR/by-name.err" || vol_fail "korvel $name $answer: standard error differs"
  done
done

# ---- KORVEL_DRIVES: a mount point says nothing more; a folder says which
# file system it fills, once, on standard error only.
"$CHECKER" --emit "$MIB" >"$VOL_MNT/sub/KRV00001.BIN"
korvel_as_nobody "$VOL_DIR/env.out" "$VOL_DIR/env.err" "KORVEL_DRIVES=E=$VOL_MNT" -- E: n
[ -s "$VOL_DIR/env.err" ] && vol_fail "a mount point in KORVEL_DRIVES: $(cat "$VOL_DIR/env.err")"
korvel_as_nobody "$VOL_DIR/folder.out" "$VOL_DIR/folder.err" "KORVEL_DRIVES=E=$VOL_MNT/sub" -- E: n
[ "$(wc -l <"$VOL_DIR/folder.err")" = 1 ] || vol_fail "folder note: $(cat "$VOL_DIR/folder.err")"
grep -qF "drive E: is the folder $VOL_MNT/sub, not a mount point: the data will fill the file system mounted at $VOL_MNT (ext4, " \
  "$VOL_DIR/folder.err" || vol_fail "folder note: $(cat "$VOL_DIR/folder.err")"
vol_expect "$VOL_DIR/folder.out" "$MSG_DATA_PRESENT_NOTHING"
cmp -s "$VOL_DIR/env.out" "$VOL_DIR/folder.out" || vol_fail "the folder note changed standard output"
echo "named by path: $VOL_MNT = $VOL_DEV ($letter in --drives); $(vol_elapsed)"
