#!/bin/bash
# Measures what --fail-fast's spot checks cost a fill: the time spent in the
# sample reads, and in the flushes made before them, as a share of the
# fill's time. Wall-clock comparisons of whole fills with and without the
# option cannot show a share of 1% on a shared machine (fills of the same
# volume differ by 20% from run to run), so the program runs once per round
# under strace, which times the sample reads (pread64, used by nothing else
# in a fill) and the flushes (syncfs, fdatasync, fadvise64) one by one.
# strace stops the program only at those calls.
#
#   bench/fail_fast.sh <korvel binary> [file system, default ext4] [GiB, default 3] [rounds, default 3]
#
# Environment: IMAGE_DIR=<directory> for the volume's image (default /tmp;
# /dev/shm gives a drive far faster than any stick, where the checks pace
# themselves by their share). exfat is mounted through FUSE.
# STAND_IN=<build>/tests/damage/korvel_counterfeit_drive puts the volume on
# a genuine stick instead: the stand-in keeping all it claims, reading and
# writing at STICK_MBPS MB/s (default 100), where a check comes every
# 64 MiB whatever it costs.
# Goal: sample reads <= 1% of the fill's time at 100 MB/s or slower.
set -euo pipefail

usage="usage: fail_fast.sh <korvel binary> [ext4|xfs|btrfs|exfat] [GiB] [rounds]"
KORVEL="$(realpath "${1:?$usage}")"
FS="${2:-ext4}"
VOLUME_GIB="${3:-3}"
ROUNDS="${4:-3}"

for tool in strace losetup findmnt; do
  command -v "$tool" >/dev/null || { echo "fail_fast.sh: $tool is missing" >&2; exit 1; }
done
source "$(dirname "$0")/volume_lib.sh"
if [ -n "${STAND_IN:-}" ]; then
  bench_stick_volume fail-fast "$FS" $((VOLUME_GIB * 1024)) "$STAND_IN" "${STICK_MBPS:-100}"
  echo "$FS, ${VOLUME_GIB} GiB on a stick at ${STICK_MBPS:-100} MB/s ($DEVICE), $ROUNDS rounds"
else
  bench_volume fail-fast "$FS" $((VOLUME_GIB * 1024))
  echo "$FS, ${VOLUME_GIB} GiB on $DEVICE (image in ${IMAGE_DIR:-/tmp}), $ROUNDS rounds"
fi
printf '| round | fill MiB | fill s | sample reads | reads s | reads %% | flushes s | flushes %% |\n'
printf '|---|---|---|---|---|---|---|---|\n'
for round in $(seq "$ROUNDS"); do
  trace="$WORK/trace" output="$WORK/output" report="$WORK/report.json"
  LC_ALL=C KORVEL_DRIVES="E=$MOUNT" strace -f -T -e trace=pread64,fdatasync,syncfs,fadvise64 -o "$trace" \
    "$KORVEL" --fail-fast --report="$report" E: y </dev/null >"$output" 2>&1 ||
    { echo "fail_fast.sh: the run failed:" >&2; tail -n 5 "$output" >&2; exit 1; }
  fill_mib="$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["loops"][0]["fill"]["mib"])' "$report")"
  fill_s="$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["loops"][0]["fill"]["seconds"])' "$report")"
  # The flushes before the verify pass come after the last sample read:
  # only those before it are the checks' own.
  awk -v mib="$fill_mib" -v seconds="$fill_s" -v round="$round" '
    { duration = $NF; gsub(/[<>]/, "", duration) }
    /pread64\(/ { reads += duration; count++; flushed = flushes }
    /fdatasync\(|syncfs\(|fadvise64\(/ { flushes += duration }
    END {
      printf "| %d | %d | %.2f | %d | %.3f | %.2f | %.3f | %.2f |\n", round, mib, seconds, \
        count, reads, 100 * reads / seconds, flushed, 100 * flushed / seconds
    }' "$trace"
  bench_remove_data_set
done
