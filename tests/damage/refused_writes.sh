#!/usr/bin/env bash
# A drive that refuses writes past its real size (the stand-in's read-only
# mode: claims CLAIMED_MIB, keeps REAL_MIB), under a real file system. A
# kernel file system's direct writes are refused as they are made; exFAT
# through FUSE writes the device through its cache, so the refusal shows
# only when that is written back. Either way the run must never pass: it
# ends with NO, standard error never says to run as root (this is root),
# and a report puts the real size within max(2%, 64 MiB) of the truth.
# OPTIONs (--report, --fail-fast) go to the run; --report changes nothing
# the run does, so a plain run's real size is the one it reports.
#
#   refused_writes.sh KORVEL CHECKER COUNTERFEIT_DRIVE FSTYPE CLAIMED_MIB REAL_MIB [OPTION...]
source "$(dirname "$0")/counterfeit_lib.sh"
fstype="$1" claimed="$2" real="$3"
shift 3
options="$*"

# A kernel file system's tables lie where mkfs put them, beyond the real
# size as well: only the data files meet the refusal.
CF_FORMATTED=1
[ "$fstype" = exfat ] && CF_FORMATTED=0
cf_setup "$fstype" read-only "$claimed" "$real"
tolerance=$((real * 2 / 100))
[ "$tolerance" -ge 64 ] || tolerance=64

report="$VOL_DIR/report.json"
out="$VOL_DIR/run.out"
VOL_STDERR="$VOL_DIR/run.err"
args=()
for option in $options; do
  [ "$option" = --report ] && option="--report=$report"
  args+=("$option")
done
vol_korvel "$out" "" "${args[@]}" E: y
what="${options:-no options}"
vol_expect_in_order "$out" "NOT correct" $'All done! Total 1 loop(s), all failed, the drive has some problem!\n\n' \
  "$PICTURE_NO" "$MSG_CLOSING"
if grep -q "run as root" "$VOL_STDERR"; then
  cat "$VOL_STDERR" >&2
  vol_fail "$what: standard error tells root to run as root"
fi
written="$(vol_closing_mib "$out" Written)"
summary="wrote $written MiB ($((written - real)) past the real size)"
if [ -n "$options" ]; then
  [ "$(cf_json "$report" 'r["verdict"]')" = fail ] || vol_fail "$what: the report's verdict is not fail"
  estimate="$(cf_json "$report" 'r["estimate"]["real_mib"]')"
  [ "$estimate" != None ] || vol_fail "$what: no real size estimated: $(cat "$report")"
  [ "$estimate" -ge $((real - tolerance)) ] && [ "$estimate" -le $((real + tolerance)) ] ||
    vol_fail "$what: real size estimated at $estimate MiB, the drive keeps $real"
  summary+=", real size $estimate MiB"
fi
echo "$fstype read-only $claimed/$real MiB, $what: $summary; $(vol_elapsed)"
