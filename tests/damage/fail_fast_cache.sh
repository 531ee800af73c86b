#!/usr/bin/env bash
# --fail-fast behind a drive's write cache: a stick-speed drive (writes at
# 90 MB/s) that claims 1400 MiB and keeps 600, losing writes beyond its
# cells (drop) or wrapping them onto earlier data past a kept head of
# 64 MiB (wrap), behind a write cache of CACHE_MIB (0: none) that serves
# the latest writes back as written wherever they went. The checks come
# every 64 MiB at such speeds and read a block written 256 MiB back, which
# no cache of up to 256 MiB still holds: the fill must end within 320 MiB
# past the real size, the verdict is NO and the report puts the real size
# within max(2%, 64 MiB) of the truth.
#
#   fail_fast_cache.sh KORVEL CHECKER COUNTERFEIT_DRIVE FSTYPE drop|wrap CACHE_MIB
source "$(dirname "$0")/counterfeit_lib.sh"
fstype="$1" mode="$2" cache="$3"
claimed=1400 real=600 head=64 write_mbps=90
[ "$mode" = drop ] && head=0

# The cells in memory where there is room for two cases side by side: the
# stand-in's flushes then cost no sync to this machine's disk, which takes
# about 40% off the fill.
shm_free_kib="$(df --output=avail -k /dev/shm 2>/dev/null | tail -n 1 || true)"
[ "${shm_free_kib:-0}" -ge $((3 * real * 1024)) ] 2>/dev/null && export TMPDIR=/dev/shm
CF_STANDIN_OPTIONS="--write-mbps=$write_mbps"
[ "$cache" -gt 0 ] && CF_STANDIN_OPTIONS+=" --cache=$cache"
cf_setup "$fstype" "$mode" "$claimed" "$real" "$head"
report="$VOL_DIR/report.json"
out="$VOL_DIR/run.out"
vol_korvel "$out" "" --fail-fast --report="$report" E: y
what="$fstype $mode behind a cache of $cache MiB"

vol_expect_in_order "$out" "NOT correct" "$PICTURE_NO"
# The report's figures in one go (each python start costs a second or two
# on a busy machine).
read -r verdict stopped written damaged estimate fill_seconds sample_reads < <(cf_json "$report" '" ".join(str(x) for x in (
  r["verdict"], r["loops"][0]["fill"]["stopped_by_sample"], r["loops"][0]["fill"]["mib"],
  r["loops"][0]["verify"]["damaged_mib"], r["estimate"]["real_mib"], r["loops"][0]["fill"]["seconds"],
  r["loops"][0]["fill"]["sample_reads"]))')
[ "$verdict" = fail ] || vol_fail "$what: the report's verdict is not fail"
[ "$stopped" = True ] || vol_fail "$what: the fill was not ended by its spot checks: $(cat "$report")"
[ "$written" = "$(vol_closing_mib "$out" Written)" ] || vol_fail "$what: fill.mib $written is not the closing line's figure"
[ "$written" -le $((real + 320)) ] || vol_fail "$what: the fill wrote $written MiB, $((written - real)) past the real size $real"
[ "$damaged" -gt 0 ] || vol_fail "$what: no damage found"
[ "$estimate" != None ] || vol_fail "$what: no real size estimated: $(cat "$report")"
tolerance=$((real * 2 / 100))
[ "$tolerance" -ge 64 ] || tolerance=64
[ "$estimate" -ge $((real - tolerance)) ] && [ "$estimate" -le $((real + tolerance)) ] ||
  vol_fail "$what: real size estimated at $estimate MiB, the drive keeps $real"

echo "$what: real size found $estimate MiB (true $real), wrote $written MiB ($((written - real)) past it)," \
  "fill $fill_seconds s, $sample_reads sample reads, damaged $damaged MiB; $(vol_elapsed)"
