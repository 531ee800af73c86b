#!/usr/bin/env bash
# A good data set on ext4 with five bits flipped in MiB 38 (three in one
# byte's neighbourhood, two far apart in the same MiB) and one in MiB 90:
# the report names two bit_errors ranges with exactly those counts, the
# estimate has no real size, and the console output is that of a run
# without options.
#
#   planted_bit_errors.sh KORVEL CHECKER COUNTERFEIT_DRIVE
source "$(dirname "$0")/counterfeit_lib.sh"

vol_require_root
vol_setup ext4 200
vol_korvel "$VOL_DIR/fill.out" "" E: n
vol_expect "$VOL_DIR/fill.out" "$MSG_FILL_ONLY_DONE"
data="$VOL_MNT/KRV00001.BIN"

# bit numbers within the data file
python3 - "$data" <<'PY' || vol_fail "cannot plant the bit errors"
import os, sys
MIB = 1048576
bits = [37 * MIB * 8 + 5, 37 * MIB * 8 + 6, 37 * MIB * 8 + 17, 37 * MIB * 8 + 4000000, 38 * MIB * 8 - 1,
        89 * MIB * 8 + 123456]
fd = os.open(sys.argv[1], os.O_RDWR)
for bit in bits:
    byte = os.pread(fd, 1, bit // 8)[0]
    os.pwrite(fd, bytes([byte ^ (1 << (bit % 8))]), bit // 8)
os.fsync(fd)
os.close(fd)
PY
vol_remount

plain="$VOL_DIR/plain.out" out="$VOL_DIR/report.out"
report="$VOL_DIR/report.json" chart="$VOL_DIR/chart.svg"
vol_korvel "$plain" "" E: y
vol_korvel "$out" "" --report="$report" --chart="$chart" E: y
# The same console output, up to speeds and times and the live lines.
shown() {
  tr '\r' '\n' <"$1" | grep -v '^Verifying' | sed -E 's/ +[0-9.]+ MB\/s/ ~ MB\/s/g; s/[0-9]+:[0-9][0-9]:[0-9][0-9]/--:--:--/g'
}
diff <(shown "$plain") <(shown "$out") >&2 || vol_fail "the options changed the console output"
cf_validate "$report" "$chart"
vol_expect_in_order "$out" $'\rError at        38 MB\n' $'\rError at        90 MB\n' \
  $'The content of data file(s) is NOT correct, 2 MB of data damaged !\n\n'

ranges="$(cf_json "$report" '[(x["first"], x["last"], x["class"], x.get("bits")) for x in r["loops"][0]["verify"]["ranges"]]')"
[ "$ranges" = "[(38, 38, 'bit_errors', 5), (90, 90, 'bit_errors', 1)]" ] || vol_fail "ranges $ranges"
[ "$(cf_json "$report" 'r["estimate"]')" = "{'good_mib': 37, 'real_mib': None, 'positions': 'device'}" ] ||
  vol_fail "estimate $(cf_json "$report" 'r["estimate"]')"
echo "ranges $ranges; $(vol_elapsed)"
