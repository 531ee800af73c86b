#!/usr/bin/env bash
# The checker itself, with no volume and no root: it knows the stream's first
# bytes, accepts a data set that runs on across files, and catches a single
# changed byte and a short file that is not the last one.
#
#   stream_check_selftest.sh KORVEL CHECKER
set -euo pipefail
CHECKER="$(realpath "$2")"
dir="$(mktemp -d "${TMPDIR:-/tmp}/korvel-stream-check.XXXXXX")"
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

first="$("$CHECKER" --emit 16 | od -An -tx1 | tr -s ' \n' ' ')"
[ "$first" = " e6 16 51 1b aa 49 10 95 b0 00 8d d8 5e 82 c7 1e " ] ||
  fail "stream starts with$first"

# A 3 MiB + 100 byte data set, then cut into two files at a boundary that is
# not a MiB: only the last file may be short, so this must be refused.
"$CHECKER" --emit $((3 * 1048576 + 100)) >"$dir/stream"
cp "$dir/stream" "$dir/KRV00001.BIN"
[ "$("$CHECKER" "$dir")" = "files 1 bytes 3145828" ] || fail "a good single file was not accepted"

head -c 1048576 "$dir/stream" >"$dir/KRV00001.BIN"
tail -c +1048577 "$dir/stream" >"$dir/KRV00002.BIN"
if result="$("$CHECKER" "$dir")"; then fail "a short file before the last was accepted: $result"; fi
[[ "$result" == *"only the last may be short"* ]] || fail "wrong complaint: $result"
rm "$dir/KRV00002.BIN"

# A file 3 after a missing file 2 is not part of the data set.
cp "$dir/stream" "$dir/KRV00001.BIN"
printf 'junk' >"$dir/KRV00003.BIN"
[ "$("$CHECKER" "$dir")" = "files 1 bytes 3145828" ] || fail "file 3 after a gap was read"

# One byte changed in the third MiB is found at its exact offset.
printf '\x00' | dd of="$dir/KRV00001.BIN" bs=1 seek=2100000 conv=notrunc status=none
if [ "$(head -c 2100001 "$dir/stream" | tail -c 1 | od -An -tx1)" = " 00" ]; then
  printf '\x01' | dd of="$dir/KRV00001.BIN" bs=1 seek=2100000 conv=notrunc status=none
fi
if result="$("$CHECKER" "$dir")"; then fail "a changed byte was not found"; fi
[ "$result" = "$dir/KRV00001.BIN differs at byte 2100000 (MiB 2 of the data set)" ] ||
  fail "wrong report: $result"
echo "checker ok"
