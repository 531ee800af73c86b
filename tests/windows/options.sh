#!/bin/bash
# options.sh WINE_RUN KORVEL_EXE
#
# korvel.exe under Wine speaks of drives as Windows users name them:
#   - --help and /? show the Windows help: drive letters, korvel E:,
#     --drives and the options, no mount point, device or Linux path;
#   - -x and -? give the unknown-option line on standard error, status 2;
#   - E:\, E:/ and E run exactly as E: does;
#   - paths are shown as Windows shows them, in the system's code page, not
#     escaped, and refusals give a drive letter to use instead;
#   - --drives shows C:\ as it is.
# Q: is mapped to nothing in the Wine prefix, so a run on it ends at the
# drive report without writing anything.
set -u
wine_run=$1 exe=$2

prefix=$(sed -n "s/^export WINEPREFIX='\(.*\)'$/\1/p" "$wine_run")
[ -d "$prefix/drive_c" ] || { echo "no Wine prefix at $prefix"; exit 1; }
cp "$exe" "$prefix/drive_c/korvel.exe" || exit 1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failed=0
fail() { echo "FAIL: $*"; failed=1; }

# run NAME LOCALE ARGUMENT...: korvel.exe with an empty standard input;
# standard output, standard error and status in $scratch/NAME.{out,err,status}
run() {
  local name=$1 locale=$2
  shift 2
  local status=0
  LC_ALL=$locale KORVEL_WINE_TIMEOUT=60 "$wine_run" 'C:\korvel.exe' "$@" </dev/null \
    >"$scratch/$name.out" 2>"$scratch/$name.err" || status=$?
  echo "$status" >"$scratch/$name.status"
}
status_of() { cat "$scratch/$1.status"; }

# ---- the help: Windows words, the same for --help, -h and /?
run help en_US.UTF-8 --help
[ "$(status_of help)" = 0 ] || fail "--help exits with $(status_of help)"
head -n 1 "$scratch/help.out" | grep -qF 'Usage: korvel [OPTION]... [X:] [Y|N]' ||
  fail "--help begins: $(head -n 1 "$scratch/help.out")"
for word in 'korvel E:' '--drives' '--report=FILE' '--chart=FILE' '--fail-fast' '/?'; do
  grep -qF -- "$word" "$scratch/help.out" || fail "--help does not name $word"
done
for word in '/dev/' '/media' 'MOUNT-POINT' 'mount point' 'KORVEL_DRIVES' 'korvel(1)'; do
  grep -qF -- "$word" "$scratch/help.out" && fail "--help speaks of $word"
done
for request in /? -h; do
  run request en_US.UTF-8 "$request"
  [ "$(status_of request)" = 0 ] || fail "$request exits with $(status_of request)"
  cmp -s "$scratch/help.out" "$scratch/request.out" || fail "$request does not show the --help text"
done

# ---- unknown short options: one line, status 2, nothing on standard output
for option in -x -?; do
  run unknown en_US.UTF-8 "$option" E:
  [ "$(status_of unknown)" = 2 ] || fail "$option exits with $(status_of unknown), not 2"
  [ -s "$scratch/unknown.out" ] && fail "$option prints on standard output: $(head -c 200 "$scratch/unknown.out")"
  grep -qF "korvel: unknown option $option (see korvel --help)" "$scratch/unknown.err" ||
    fail "$option: standard error holds: $(cat "$scratch/unknown.err")"
done

# ---- the root and the bare letter run as the drive letter does
run letter en_US.UTF-8 Q:
grep -qF 'Unable to get drive information' "$scratch/letter.out" ||
  fail "korvel Q: does not reach the drive report: $(cat "$scratch/letter.out")"
for form in 'Q:\' 'Q:/' 'Q' 'q:\'; do
  run form en_US.UTF-8 "$form"
  cmp -s "$scratch/letter.out" "$scratch/form.out" ||
    fail "korvel $form prints otherwise than korvel Q::"$'\n'"$(diff -a "$scratch/letter.out" "$scratch/form.out")"
done
run letter_n en_US.UTF-8 Q: n
run form_n en_US.UTF-8 'Q:\' n
cmp -s "$scratch/letter_n.out" "$scratch/form_n.out" || fail "korvel Q:\\ n prints otherwise than korvel Q: n"

# ---- refusals in Windows words, paths as Windows shows them
# A folder named "Café" (the Unix name in UTF-8 under the C.UTF-8 locale,
# the one every machine has): Wine gives the program its argument in the
# ANSI code page, 1252, where é is the byte 0xE9, and the refusal shows the
# path in those bytes, as it is, when standard error is a file.
folder="$prefix/drive_c/Caf"$'\xc3\xa9'
mkdir -p "$folder"
run folder C.UTF-8 'C:\Caf'$'\xc3\xa9'
rmdir "$folder"
expected='korvel: C:\Caf'$'\xe9'' is a folder, not a drive; give the drive letter: korvel C: tests the drive that holds it'
grep -qaF "$expected" "$scratch/folder.err" ||
  fail "the folder's refusal is:"$'\n'"$(cat -A "$scratch/folder.err")"$'\n'"not"$'\n'"$(printf '%s' "$expected" | cat -A)"
run missing en_US.UTF-8 'C:\no such folder'
grep -qF 'korvel: C:\no such folder does not exist; give the drive letter, for example korvel E:' "$scratch/missing.err" ||
  fail "the missing folder's refusal is: $(cat "$scratch/missing.err")"
for name in folder missing; do
  [ "$(status_of $name)" = 0 ] || fail "the refused $name run exits with $(status_of $name)"
  grep -qaE 'mount point|/dev/|\\x[0-9a-f]{2}|"' "$scratch/$name.err" && fail "a Linux word in: $(cat "$scratch/$name.err")"
done

# ---- --drives: C:\ as Windows shows it
run drives en_US.UTF-8 --drives
grep -qE '^C: +C:\\ +\\\\\.\\C: ' "$scratch/drives.out" || fail "--drives shows C: as: $(grep '^C:' "$scratch/drives.out")"

exit "$failed"
