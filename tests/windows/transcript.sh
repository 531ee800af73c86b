#!/bin/bash
# transcript.sh WINE_RUN KORVEL_EXE EXPECTED INPUT LOCALE [ARGUMENT...]
#
# Runs korvel.exe under Wine with the locale (Wine takes the user's
# interface language and the ANSI code page from LC_ALL), standard input
# from INPUT and standard output to a file, and compares that file byte for
# byte with EXPECTED. The program is copied to C:\korvel.exe first, so that
# the usage text shows the same path on every machine.
#
# The drive list shows the Wine prefix's own C: drive, whose size is that
# of the machine's disk: in the list line of C: only, the size figure is
# replaced by "#" before the comparison.
set -u
wine_run=$1 exe=$2 expected=$3 input=$4 locale=$5
shift 5

prefix=$(sed -n "s/^export WINEPREFIX='\(.*\)'$/\1/p" "$wine_run")
[ -d "$prefix/drive_c" ] || { echo "no Wine prefix at $prefix"; exit 1; }
cp "$exe" "$prefix/drive_c/korvel.exe" || exit 1
output=$(mktemp)
trap 'rm -f "$output"' EXIT

LC_ALL=$locale KORVEL_WINE_TIMEOUT=60 "$wine_run" 'C:\korvel.exe' "$@" <"$input" >"$output" 2>/dev/null
status=$?
[ $status -eq 0 ] || { echo "exit status $status, expected 0"; exit 1; }
sed -i -E 's/^(  \[C:\] ) *[0-9]+ (GB|MB|KB)\r$/\1#\r/' "$output"
if ! cmp -s "$output" "$expected"; then
  echo "output differs from $expected (< expected, > actual):"
  diff -a <(cat -A "$expected") <(cat -A "$output")
  exit 1
fi
