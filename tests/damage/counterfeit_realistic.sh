#!/usr/bin/env bash
# A counterfeit drive whose addresses wrap around onto its own head, where
# ext4 (made without a journal) keeps its tables, as most such drives do.
# A run without --fail-fast fills the claimed size far past the real size,
# the wrap overwriting the file system's tables and earlier data; the
# verify must still find the damage (NO) and the report estimate the real
# size within max(2%, 64 MiB).
#
#   counterfeit_realistic.sh KORVEL CHECKER COUNTERFEIT_DRIVE CLAIMED_MIB REAL_MIB
source "$(dirname "$0")/counterfeit_lib.sh"
claimed="${1:?claimed MiB}" real="${2:?real MiB}"

cf_setup ext4 wrap-realistic "$claimed" "$real"
report="$VOL_DIR/report.json" chart="$VOL_DIR/chart.svg"
out="$VOL_DIR/run.out"
vol_korvel "$out" "" --report="$report" --chart="$chart" E: y
cf_validate "$report" "$chart"

vol_expect_in_order "$out" "NOT correct" $'All done! Total 1 loop(s), all failed, the drive has some problem!\n\n' \
  "$PICTURE_NO"
[ "$(cf_json "$report" 'r["verdict"]')" = fail ] || vol_fail "the report's verdict is not fail"
written="$(cf_json "$report" 'r["loops"][0]["fill"]["mib"]')"
# The fill went on past the real size by more than the whole head (the
# first tables of the file system and the first data file's start).
[ "$written" -ge $((real + 256)) ] || vol_fail "the fill wrote only $written MiB, the drive keeps $real"
damaged="$(cf_json "$report" 'r["loops"][0]["verify"]["damaged_mib"]')"
[ "$damaged" -gt 0 ] || vol_fail "no damage found"

estimate="$(cf_json "$report" 'r["estimate"]["real_mib"]')"
[ "$estimate" != None ] || vol_fail "no real size estimated"
tolerance=$((real * 2 / 100))
[ "$tolerance" -ge 64 ] || tolerance=64
[ "$estimate" -ge $((real - tolerance)) ] && [ "$estimate" -le $((real + tolerance)) ] ||
  vol_fail "real size estimated at $estimate MiB, the drive keeps $real"
echo "ext4 wrap-realistic $claimed/$real MiB: wrote $written MiB, damaged $damaged MiB," \
  "real size estimate $estimate MiB; $(vol_elapsed)"
