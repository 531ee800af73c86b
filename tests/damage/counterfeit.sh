#!/usr/bin/env bash
# A drive that claims 4096 MiB and keeps 1300 (not a power of two), under
# ext4 or exFAT, losing writes beyond its cells (drop) or wrapping them
# around onto earlier data: past a kept head of 64 MiB (wrap), or onto the
# device's very start, the file system's tables with it (wrap-realistic).
# A run with --fail-fast, --report and --chart must: end the fill within
# 256 MiB past the real size; still say NO; name the damage zeros (drop) or
# aliased (wrap); and estimate the real size within max(2%, 64 MiB).
#
#   counterfeit.sh KORVEL CHECKER COUNTERFEIT_DRIVE FSTYPE drop|wrap|wrap-realistic
source "$(dirname "$0")/counterfeit_lib.sh"
fstype="$1" mode="$2"
claimed=4096 real=1300 head=64
[ "$mode" = wrap-realistic ] && head=0

cf_setup "$fstype" "$mode" "$claimed" "$real" "$head"
report="$VOL_DIR/report.json" chart="$VOL_DIR/chart.svg"
out="$VOL_DIR/run.out"
vol_korvel "$out" "" --fail-fast --report="$report" --chart="$chart" E: y
cf_validate "$report" "$chart"

# NO: the verify found damage.
vol_expect_in_order "$out" "NOT correct" "$PICTURE_NO"
[ "$(cf_json "$report" 'r["verdict"]')" = fail ] || vol_fail "the report's verdict is not fail"
written="$(cf_json "$report" 'r["loops"][0]["fill"]["mib"]')"
[ "$(cf_json "$report" 'r["loops"][0]["fill"]["stopped_by_sample"]')" = True ] ||
  vol_fail "the fill was not ended by its spot checks: $(cat "$report")"
[ "$written" -le $((real + 256)) ] || vol_fail "the fill wrote $written MiB, more than 256 past $real"
[ "$written" = "$(vol_closing_mib "$out" Written)" ] || vol_fail "fill.mib $written is not the closing line's figure"
[ "$(cf_json "$report" 'r["drive"]["file_system"]')" = "$fstype" ] ||
  vol_fail "the report names the file system $(cf_json "$report" 'r["drive"]["file_system"]'), not $fstype"

expected_class=zeros
[ "$mode" != drop ] && expected_class=aliased
# The damage is of the drive's kind: most damaged MiB in that class, and
# none in a class such a drive cannot make.
summary="$(cf_json "$report" '" ".join("%s:%d" % (c, sum(x["last"] - x["first"] + 1 for x in r["loops"][0]["verify"]["ranges"] if x["class"] == c)) for c in ("zeros", "ones", "aliased", "bit_errors", "other"))')"
damaged="$(cf_json "$report" 'r["loops"][0]["verify"]["damaged_mib"]')"
in_class="$(cf_json "$report" 'sum(x["last"] - x["first"] + 1 for x in r["loops"][0]["verify"]["ranges"] if x["class"] == "'"$expected_class"'")')"
[ "$damaged" -gt 0 ] || vol_fail "no damage found"
# On the wrapping drive, writes that would wrap onto its kept head are lost:
# up to that much may read back as what the head holds, zeros where nothing
# was written there.
allowed_zeros=0
[ "$mode" = wrap ] && allowed_zeros="$(cf_json "$report" 'min('"$head"', sum(x["last"] - x["first"] + 1 for x in r["loops"][0]["verify"]["ranges"] if x["class"] == "zeros"))')"
# The realistic wrap also breaks the file system's tables: what it then
# loses of the set is missing rather than aliased.
if [ "$mode" = wrap-realistic ]; then
  allowed_zeros="$(cf_json "$report" 'sum(x["last"] - x["first"] + 1 for x in r["loops"][0]["verify"]["ranges"] if x["class"] in ("zeros", "missing"))')"
fi
# A few MiB at the edges of the wrap hold a mix (the file system's own
# blocks beside wrapped data): up to 8 of another class.
[ $(((in_class + allowed_zeros + 8) * 100)) -ge $((damaged * 98)) ] || vol_fail "damage by class $summary, expected $expected_class"

estimate="$(cf_json "$report" 'r["estimate"]["real_mib"]')"
[ "$estimate" != None ] || vol_fail "no real size estimated"
tolerance=$((real * 2 / 100))
[ "$tolerance" -ge 64 ] || tolerance=64
[ "$estimate" -ge $((real - tolerance)) ] && [ "$estimate" -le $((real + tolerance)) ] ||
  vol_fail "real size estimated at $estimate MiB, the drive keeps $real"

echo "$fstype $mode: wrote $written MiB ($((written - real)) past the real size)," \
  "fill $(cf_json "$report" 'r["loops"][0]["fill"]["seconds"]') s, $(cf_json "$report" 'r["loops"][0]["fill"]["sample_reads"]') sample reads; damaged $damaged MiB ($summary), real size estimate $estimate MiB" \
  "(true $real), positions $(cf_json "$report" 'r["estimate"]["positions"]'); $(vol_elapsed)"
