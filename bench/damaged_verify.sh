#!/bin/bash
# The verify pass on a data set where every block is damaged, against a
# clean verify of the same data set on the same volume: with --report the
# program names the damage of every block, and should keep at least 0.9 of
# the clean verify's speed.
#
#   bench/damaged_verify.sh <korvel binary> [data MiB, default 2048] [rounds, default 3]
#
# Environment: IMAGE_DIR=<directory> for the volume's image (default: a
# scratch directory in /tmp; /dev/shm gives a drive several times faster
# than the disk, where the program's own cost per block stands out most).
#
# Kinds of damage, each laid over the whole data set in turn:
#   zeros     every block reads back as zeros (a drive that dropped them);
#   aliased   every block holds the data of the block 300 MiB further on
#             (a drive that wraps around);
#   bits      every block has three flipped bits.
# Medians over the rounds: the damaged verify with --report against the
# clean verify, and against the same damaged verify without options (what
# naming the damage itself costs).
# Needs root (losetup, mkfs, mount) and python3.
set -euo pipefail

usage="usage: damaged_verify.sh <korvel binary> [MiB] [rounds]"
KORVEL="$(realpath "${1:?$usage}")"
DATA_MIB="${2:-2048}"
ROUNDS="${3:-3}"
source "$(dirname "$0")/volume_lib.sh"
bench_volume damaged ext4 $((DATA_MIB + 128))

LC_ALL=C KORVEL_DRIVES="E=$MOUNT" "$KORVEL" E: n </dev/null >"$WORK/fill.out" 2>&1
cp --sparse=never "$MOUNT/KRV00001.BIN" "$WORK/clean.bin"  # the good data, to restore

verify_speed() {  # [options...]: the verify's average MB/s
  LC_ALL=C KORVEL_DRIVES="E=$MOUNT" "$KORVEL" "$@" E: y </dev/null >"$WORK/verify.out" 2>&1
  tr '\r' '\n' <"$WORK/verify.out" | awk '$1 == "Verified" { v = $6 } END { print v }'
}

# Rewrites the data file in place with the kind of damage.
damage() {
  python3 - "$1" "$MOUNT/KRV00001.BIN" "$WORK/clean.bin" <<'PY'
import os, sys
kind, target, clean = sys.argv[1], sys.argv[2], sys.argv[3]
MIB = 1 << 20
size = os.path.getsize(target)
src = os.open(clean, os.O_RDONLY)
dst = os.open(target, os.O_WRONLY)
for at in range(0, size - size % MIB, MIB):
    if kind == "zeros":
        block = bytes(MIB)
    elif kind == "aliased":
        block = os.pread(src, MIB, (at + 300 * MIB) % (size - size % MIB))
    else:
        block = bytearray(os.pread(src, MIB, at))
        for bit in (5, 70000, 4000000):
            block[bit // 8] ^= 1 << (bit % 8)
    os.pwrite(dst, block, at)
os.fsync(dst)
PY
}
restore() { cp "$WORK/clean.bin" "$MOUNT/KRV00001.BIN"; sync; }

# Per round and kind, in turn: a clean verify, the damaged verify without
# options (only "Error at" lines), and the damaged verify with --report
# (every block classified).
declare -A RATIOS=() COSTS=()
printf '%-8s %5s %11s %13s %13s %10s %10s\n' kind round "clean MB/s" "damaged MB/s" "+report MB/s" "vs clean" "vs plain"
for round in $(seq 1 "$ROUNDS"); do
  for kind in zeros aliased bits; do
    restore
    clean=$(verify_speed)
    damage "$kind"
    plain=$(verify_speed)
    named=$(verify_speed --report="$WORK/report.json")
    ratio=$(awk -v a="$named" -v b="$clean" 'BEGIN { printf "%.3f", a / b }')
    cost=$(awk -v a="$named" -v b="$plain" 'BEGIN { printf "%.3f", a / b }')
    RATIOS[$kind]+="$ratio "
    COSTS[$kind]+="$cost "
    printf '%-8s %5s %11s %13s %13s %10s %10s\n' "$kind" "$round" "$clean" "$plain" "$named" "$ratio" "$cost"
  done
done
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
for kind in zeros aliased bits; do
  printf '%-8s median: with --report vs clean %s, vs the same damage without options %s\n' "$kind" \
    "$(median ${RATIOS[$kind]})" "$(median ${COSTS[$kind]})"
done
python3 -c 'import json,sys; r=json.load(open(sys.argv[1])); print("last report: damaged", r["loops"][0]["verify"]["damaged_mib"], "MiB in", len(r["loops"][0]["verify"]["ranges"]), "range(s)")' "$WORK/report.json"
