#!/usr/bin/env bash
# Started with standard streams closed, the program must never let a data
# file take one of their descriptors: a fill and then a verify run with the
# streams closed, after which the data set is exactly the test stream (no
# progress text in it, nothing overwritten by the verify), and an ordinary
# verify run passes. Each run ends on its own with status 0.
#
# On exFAT through FUSE, as on many removable drives, the data files are
# written through the cache: a progress line written into a data file's
# descriptor would land in the data (with direct transfers the kernel would
# refuse the unaligned text). The volume is large enough for the fill and
# the verify to print progress lines while a data file is open.
#
#   closed_streams.sh KORVEL CHECKER out|out-err|all
#     out      standard output closed
#     out-err  standard output and error closed
#     all      standard input, output and error closed
source "$(dirname "$0")/../volume/harness.sh"
closed="${1:?out, out-err or all}"

vol_require_root
command -v mount.exfat-fuse >/dev/null || vol_skip "exfat-fuse is not installed"
command -v mkfs.exfat >/dev/null || vol_skip "exfatprogs or exfat-utils is not installed"
vol_setup exfat 256

# korvel ARGS... with the chosen streams closed; fails on a hang or a status
# other than 0.
run_closed() {
  vol_assert_ours
  local status=0
  case "$closed" in
    out) KORVEL_DRIVES="E=$VOL_MNT" timeout -k 10 300 "$KORVEL" "$@" </dev/null >&- 2>"$VOL_DIR/stderr" ||
           status=$? ;;
    out-err) KORVEL_DRIVES="E=$VOL_MNT" timeout -k 10 300 "$KORVEL" "$@" </dev/null >&- 2>&- || status=$? ;;
    all) KORVEL_DRIVES="E=$VOL_MNT" timeout -k 10 300 "$KORVEL" "$@" <&- >&- 2>&- || status=$? ;;
    *) vol_fail "unknown case $closed" ;;
  esac
  [ "$status" = 0 ] || vol_fail "korvel $* with $closed closed exited with status $status"
}

run_closed E: n
[ -e "$VOL_MNT/KRV00001.BIN" ] || vol_fail "the fill with $closed closed wrote no data file"
fill_set="$("$CHECKER" "$VOL_MNT")" || vol_fail "after the fill, the data set is not the test stream: $fill_set"
run_closed E: y
verify_set="$("$CHECKER" "$VOL_MNT")" || vol_fail "after the verify, the data set is not the test stream: $verify_set"
[ "$fill_set" = "$verify_set" ] || vol_fail "the data set changed in the verify: $fill_set, then $verify_set"
[ ! -s "$VOL_DIR/stderr" ] || vol_fail "standard error got: $(cat "$VOL_DIR/stderr")"

out="$VOL_DIR/verify.out"
vol_korvel "$out" "" E: y
vol_expect_in_order "$out" "$MSG_DATA_PRESENT_VERIFY" "$MSG_PASSED" \
  $'All done! Total 1 loop(s), all pass, no problem found!\n\n' "$PICTURE_OK"
echo "$closed closed: the data set ($verify_set) is the test stream after a fill and a verify; $(vol_elapsed)"
