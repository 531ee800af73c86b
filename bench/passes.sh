#!/bin/bash
# Measures the fill and verify passes the way a user meets them: on a fresh
# loop-mounted ext4 volume, against fio doing the same 1 MiB direct
# sequential transfers on the same volume.
#
#   bench/passes.sh <korvel binary> [volume GiB, default 3] [rounds, default 5]
#
# Environment:
#   BASELINE=<another korvel binary>: runs that one too in every round (the
#     order of the two alternates), for a before/after comparison under the
#     same conditions.
#   OPTIONS=<options>: given to the program under test (not to BASELINE)
#     before the drive, for example OPTIONS=--fail-fast with BASELINE set to
#     the same binary, to measure what the option costs.
#   IMAGE_DIR=<directory>: where the volume's image file goes (default: a
#     scratch directory in /tmp). An image in /dev/shm makes a drive whose
#     speed does not drift and is several times faster than the disk, so the
#     program's own cost per block stands out.
#
# Needs root (losetup, mkfs, mount), fio, jq and GNU time.
#
# The backing disk's speed drifts a lot on a shared host, by a factor of
# two within a minute. So fio and the program take turns: fio, program,
# fio, program, ..., fio; each program run is set against the mean of the
# fio runs just before and just after it, and the summary gives the median
# ratio over the rounds with its spread (min-max). It also gives the
# process's CPU seconds per GiB tested (fill plus verify) and its peak
# resident memory.
# Goals: ratios >= 0.97, CPU <= 0.2 s/GiB, peak RSS <= 8 MiB.
set -euo pipefail

usage="usage: passes.sh <korvel binary> [GiB] [rounds]"
KORVEL="$(realpath "${1:?$usage}")"
VOLUME_GIB="${2:-3}"
ROUNDS="${3:-5}"
BASELINE="${BASELINE:+$(realpath "$BASELINE")}"
read -r -a NEW_OPTIONS <<<"${OPTIONS:-}"

for tool in fio jq losetup mkfs.ext4 findmnt /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "passes.sh: $tool is missing" >&2; exit 1; }
done
source "$(dirname "$0")/volume_lib.sh"
bench_volume passes ext4 $((VOLUME_GIB * 1024))

free_mib() { df -B1M --output=avail "$MOUNT" | tail -n 1 | tr -d ' '; }

# fio moves about as much data as the program will: the free space less a
# little room.
FIO_MIB=$(( $(free_mib) - 64 ))

# fio with the program's own access pattern: one job, 1 MiB direct
# synchronous transfers, sequential. Prints MiB/s.
fio_mib_per_s() {
  local mode=$1
  fio --name="$mode" --rw="$mode" --bs=1M --direct=1 --ioengine=psync --numjobs=1 \
      --size="${FIO_MIB}M" --filename="$MOUNT/fio.dat" --output-format=json |
    jq -r ".jobs[0].${mode}.bw_bytes / 1048576"
}

# One fio write and read; appends "write read" to the fio list.
FIO_RESULTS=()
run_fio() {
  local write read
  write=$(fio_mib_per_s write)
  read=$(fio_mib_per_s read)
  rm -f "$MOUNT/fio.dat"
  FIO_RESULTS+=("$write $read")
}

# The closing line ("\rWritten   ..." or "\rVerified  ..."): its megabytes
# and, after the "-" current-speed column, its average.
closing_field() {
  local word=$1 field=$2 output=$3
  tr '\r' '\n' <"$output" | awk -v word="$word" -v field="$field" '$1 == word { value = $field } END { print value }'
}

# One run of a program binary on the volume; prints
# "fill verify cpu-s-per-GiB rss-MiB" and removes the data it wrote.
run_korvel() {
  local binary=$1 output="$WORK/korvel.out" timing="$WORK/time.out"
  shift
  LC_ALL=C KORVEL_DRIVES="E=$MOUNT" /usr/bin/time -v -o "$timing" "$binary" "$@" E: y \
    </dev/null >"$output" 2>&1
  local fill verify written verified cpu rss_kib
  fill=$(closing_field Written 6 "$output")
  verify=$(closing_field Verified 6 "$output")
  written=$(closing_field Written 2 "$output")
  verified=$(closing_field Verified 2 "$output")
  [ -n "$fill" ] && [ -n "$verify" ] ||
    { echo "passes.sh: no closing lines in the program's output:" >&2; cat "$output" >&2; exit 1; }
  cpu=$(awk -F': ' '/User time|System time/ { s += $2 } END { print s }' "$timing")
  rss_kib=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$timing")
  bench_remove_data_set
  awk -v fill="$fill" -v verify="$verify" -v cpu="$cpu" -v mib=$(( written + verified )) \
      -v rss="$rss_kib" 'BEGIN { print fill, verify, cpu / (mib / 1024), rss / 1024 }'
}

# Median, minimum and maximum of the numbers given.
spread() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.3f (%.3f-%.3f)", m, v[1], v[NR] }'
}

PROGRAMS=(new)
declare -A BINARY=([new]="$KORVEL")
if [ -n "$BASELINE" ]; then
  PROGRAMS=(new baseline)
  BINARY[baseline]="$BASELINE"
fi
declare -A RESULTS=()

echo "volume: ${VOLUME_GIB} GiB ext4 on $DEVICE (direct I/O, image $IMAGE), mounted at $MOUNT;" \
  "fio on ${FIO_MIB} MiB; $ROUNDS rounds"
run_fio
for round in $(seq 1 "$ROUNDS"); do
  order=("${PROGRAMS[@]}")
  if [ "${#PROGRAMS[@]}" -eq 2 ] && [ $(( round % 2 )) -eq 0 ]; then order=(baseline new); fi
  for program in "${order[@]}"; do
    if [ "$program" = new ]; then
      RESULTS[$program,$round]=$(run_korvel "${BINARY[$program]}" ${NEW_OPTIONS[@]+"${NEW_OPTIONS[@]}"})
    else
      RESULTS[$program,$round]=$(run_korvel "${BINARY[$program]}")
    fi
  done
  run_fio
done

printf '%-9s %5s %9s %9s %6s %9s %9s %6s %9s %9s\n' program round "fill MB/s" "fio write" ratio \
  "verify" "fio read" ratio "CPU s/GiB" "RSS MiB"
for program in "${PROGRAMS[@]}"; do
  fills=() verifies=() cpus=() rsses=()
  for round in $(seq 1 "$ROUNDS"); do
    read -r fio_write_before fio_read_before <<<"${FIO_RESULTS[round - 1]}"
    read -r fio_write_after fio_read_after <<<"${FIO_RESULTS[round]}"
    read -r fill verify cpu rss <<<"${RESULTS[$program,$round]}"
    line=$(awk -v p="$program" -v r="$round" -v fill="$fill" -v verify="$verify" -v cpu="$cpu" \
        -v rss="$rss" -v wb="$fio_write_before" -v wa="$fio_write_after" \
        -v rb="$fio_read_before" -v ra="$fio_read_after" 'BEGIN {
      fw = (wb + wa) / 2; fr = (rb + ra) / 2
      printf "%-9s %5s %9.1f %9.1f %6.3f %9.1f %9.1f %6.3f %9.3f %9.2f\n",
        p, r, fill, fw, fill / fw, verify, fr, verify / fr, cpu, rss }')
    echo "$line"
    read -r _ _ _ _ fill_ratio _ _ verify_ratio _ _ <<<"$line"
    fills+=("$fill_ratio") verifies+=("$verify_ratio") cpus+=("$cpu") rsses+=("$rss")
  done
  echo "$program: fill ratio $(spread "${fills[@]}"), verify ratio $(spread "${verifies[@]}")," \
    "CPU s/GiB $(spread "${cpus[@]}"), peak RSS MiB $(spread "${rsses[@]}")"
done
