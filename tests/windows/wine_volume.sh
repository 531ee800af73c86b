#!/bin/bash
# wine_volume.sh WINE_RUN KORVEL_EXE
#
# korvel.exe under Wine on a real volume: a fresh loop-mounted ext4 is given
# the drive letter K: through a link in the Wine prefix's dosdevices folder.
# A first run fills and verifies it; the data it leaves is then checked by
# the independent stream checker, built here for this machine since the
# cross build holds no Linux programs. Two whole MiB of the data file are
# then overwritten through the file system, and a second run must name
# exactly those two MiB and count them.
#
# Needs root (loop devices) and a C++ compiler for this machine (c++, or
# the one KORVEL_HOST_CXX names); skips with 77 without either.
set -u
wine_run=$(realpath "$1")
exe=$(realpath "$2")
here=$(dirname "$(realpath "$0")")
host_cxx=${KORVEL_HOST_CXX:-c++}

# The harness wants a checker path up front; the checker is built into the
# volume's own temp dir once that exists, and CHECKER is set to it then.
source "$here/../volume/harness.sh" "$exe" /dev/null
vol_require_root
prefix=$(sed -n "s/^export WINEPREFIX='\(.*\)'$/\1/p" "$wine_run")
[ -d "$prefix/dosdevices" ] || vol_fail "no Wine prefix at $prefix"
command -v "$host_cxx" >/dev/null || vol_skip "no C++ compiler for this machine ($host_cxx)"
vol_setup ext4 256

CHECKER="$VOL_DIR/korvel_stream_check"
"$host_cxx" -std=c++20 -O2 -o "$CHECKER" "$here/../volume/stream_check.cpp" ||
  vol_fail "cannot build the stream checker with $host_cxx"

# K: and L: go away before the volume does, also when the test fails.
link="$prefix/dosdevices/k:"
second_link="$prefix/dosdevices/l:"
for l in "$link" "$second_link"; do
  [ ! -e "$l" ] && [ ! -L "$l" ] || vol_fail "$l is already there"
done
# (vol_cleanup exits with the status it finds in $?; set +e lets it be restored.)
trap 'status=$?; rm -f "$link" "$second_link"; set +e; (exit $status); vol_cleanup' EXIT
ln -s "$VOL_MNT" "$link"

# Wine writes CR LF when the output is a file. (Set through printf -v: a
# command substitution would drop the closing line end.)
crlf() { printf -v "$1" '%s' "${2//$'\n'/$'\r\n'}"; }
crlf closing_crlf "$MSG_CLOSING"
crlf picture_ok_crlf "$PICTURE_OK"
crlf picture_no_crlf "$PICTURE_NO"
crlf verify_directly_crlf "$MSG_DATA_PRESENT_VERIFY"
crlf passed_crlf "$MSG_PASSED"

run_korvel() {  # OUT: korvel.exe K: y, its output into OUT
  local out="$1" status=0
  vol_assert_ours
  [ "$(readlink "$link")" = "$VOL_MNT" ] || vol_fail "$link does not lead to $VOL_MNT"
  KORVEL_WINE_TIMEOUT=120 "$wine_run" "$exe" K: y </dev/null >"$out" 2>"$out.err" || status=$?
  if [ $status -ne 0 ]; then
    vol_show "$out"
    vol_fail "korvel.exe K: y exited with status $status"
  fi
  vol_expect_end "$out" "$closing_crlf"
}

out="$VOL_DIR/first.out"
run_korvel "$out"
vol_expect_in_order "$out" $'All done! Total 1 loop(s), all pass, no problem found!\r\n\r\n' \
  "$picture_ok_crlf"
vol_expect_not "$out" "Error at"
data_file="$VOL_MNT/KRV00001.BIN"
[ -f "$data_file" ] || vol_fail "no $data_file after the first run"
[ ! -e "$VOL_MNT/KRV00002.BIN" ] || vol_fail "a 256 MiB volume got a second data file"
data_mib=$(($(stat -c %s "$data_file") / MIB))
[ "$data_mib" -ge 100 ] || vol_fail "only $data_mib MiB were written"
[ "$(vol_closing_mib "$out" Written)" = "$data_mib" ] || vol_fail "Written does not show $data_mib MB"
[ "$(vol_closing_mib "$out" Verified)" = "$data_mib" ] || vol_fail "Verified does not show $data_mib MB"
result=$(vol_check_stream)
[ "$result" = "files 1 bytes $(stat -c %s "$data_file")" ] || vol_fail "checker says: $result"

# Two whole MiB, one near the start and one near the end, get other bytes.
chosen=(3 $((data_mib - 2)))
for m in "${chosen[@]}"; do
  head -c "$MIB" /dev/urandom >"$VOL_DIR/garbage"
  dd if="$VOL_DIR/garbage" of="$data_file" bs="$MIB" seek="$m" count=1 conv=notrunc status=none ||
    vol_fail "cannot damage MiB $m of $data_file"
done
sync
if "$CHECKER" "$VOL_MNT" >/dev/null; then vol_fail "the checker does not see the damage"; fi

out="$VOL_DIR/second.out"
run_korvel "$out"
# The program numbers the MiB of the data set from 1.
printf -v error_first '\rError at  %8u MB\r\n' $((chosen[0] + 1))
printf -v error_second '\rError at  %8u MB\r\n' $((chosen[1] + 1))
vol_expect_in_order "$out" "$verify_directly_crlf" "$error_first" "$error_second" \
  $'The content of data file(s) is NOT correct, 2 MB of data damaged !\r\n\r\n' \
  $'All done! Total 1 loop(s), all failed, the drive has some problem!\r\n\r\n' \
  "$picture_no_crlf"
[ "$(vol_count "$out" "Error at")" = 2 ] || { vol_show "$out"; vol_fail "expected exactly two error lines"; }
vol_expect_not "$out" "$passed_crlf"
[ "$(vol_closing_mib "$out" Verified)" = "$data_mib" ] || vol_fail "the verify pass did not read all $data_mib MiB"
damaged_end() {  # OUT: the second run's report of the two damaged MiB
  vol_expect_in_order "$1" "$verify_directly_crlf" "$error_first" "$error_second" \
    $'The content of data file(s) is NOT correct, 2 MB of data damaged !\r\n\r\n' "$picture_no_crlf"
  vol_expect_not "$1" "Failed to open"
}

# Write-protected: the volume read-only, the data is verified all the same.
mount -o remount,ro "$VOL_MNT"
out="$VOL_DIR/read-only.out"
run_korvel "$out"
damaged_end "$out"
mount -o remount,rw "$VOL_MNT"

# One run per volume: while a run on K: waits at its closing prompt, a run
# on L:, a second letter for the same volume, ends at once.
ln -s "$VOL_MNT" "$second_link"
mkfifo "$VOL_DIR/first.in"
exec 3<>"$VOL_DIR/first.in"
first="$VOL_DIR/first-held.out"
KORVEL_WINE_TIMEOUT=120 "$wine_run" "$exe" K: y <"$VOL_DIR/first.in" >"$first" 2>"$first.err" &
first_pid=$!
VOL_PIDS+=("$first_pid")
until [[ "$(vol_contents "$first"; printf x)" == *"$closing_crlf"x ]]; do
  kill -0 "$first_pid" 2>/dev/null || { vol_show "$first"; vol_fail "the run on K: ended before its prompt"; }
  sleep 0.1
done
held="$VOL_DIR/second-letter.out"
KORVEL_WINE_TIMEOUT=120 "$wine_run" "$exe" L: y </dev/null >"$held" 2>"$held.err" ||
  vol_fail "korvel.exe L: y failed"
vol_expect "$held.err" "Drive L: is in use by another run of this program; this run ends without writing."
vol_expect_not "$held" "Verifying"
printf '\n' >&3
wait "$first_pid" || vol_fail "the run on K: failed"
VOL_PIDS=()
damaged_end "$first"
echo "K: $data_mib MiB filled, verified and checked; damaged MiB ${chosen[*]} reported, also read-only;" \
  "L: refused while K: ran; $(vol_elapsed)"
