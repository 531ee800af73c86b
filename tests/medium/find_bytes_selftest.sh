#!/usr/bin/env bash
# The byte finder, with no volume and no root: it gives the exact offset of
# every occurrence, also of one that straddles the border between two of the
# pieces it reads (8 MiB), and says so when there is none.
#
#   find_bytes_selftest.sh KORVEL CHECKER FINDER
set -euo pipefail
CHECKER="$(realpath "$2")"
FINDER="$(realpath "$3")"
dir="$(mktemp -d "${TMPDIR:-/tmp}/korvel-find-bytes.XXXXXX")"
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# 20 MiB of the test stream as the haystack; the needle is 4 KiB of it that
# begins 1 KiB before the 8 MiB border, so it is split over two reads.
"$CHECKER" --emit $((20 * 1048576)) >"$dir/haystack"
border_page=$((8 * 1048576 - 1024))
dd if="$dir/haystack" of="$dir/needle" bs=4096 count=1 skip="$border_page" iflag=skip_bytes status=none
[ "$("$FINDER" "$dir/haystack" "$dir/needle")" = "$border_page" ] ||
  fail "the page across the border was not found at $border_page alone"

# A second copy further on: both offsets, in order.
dd if="$dir/needle" of="$dir/haystack" bs=1 seek=$((17 * 1048576 + 3)) conv=notrunc status=none
[ "$("$FINDER" "$dir/haystack" "$dir/needle" | tr '\n' ' ')" = "$border_page $((17 * 1048576 + 3)) " ] ||
  fail "two copies were not both found"

# Overlapping occurrences and one at the very end.
printf 'aaaa' >"$dir/small"
printf 'aa' >"$dir/pair"
[ "$("$FINDER" "$dir/small" "$dir/pair" | tr '\n' ' ')" = "0 1 2 " ] || fail "overlapping matches"

# No occurrence: status 1 and nothing printed.
head -c 4096 /dev/zero >"$dir/zeros"
status=0
result="$("$FINDER" "$dir/haystack" "$dir/zeros")" || status=$?
[ "$status" = 1 ] && [ -z "$result" ] || fail "a missing needle gave status $status and '$result'"
echo "finder ok"
