#!/bin/bash
# Many drives at once against the slowest of them alone, on stand-ins of
# slow sticks (FUSE stand-ins of tests/damage/counterfeit_drive.cpp, each
# under its own loop device, transfers limited as a slow stick's):
#
# batch  eight sticks of 256 to 512 MiB, ext4 and exFAT. First the largest
#        one alone (korvel MOUNT-POINT), then, on fresh file systems, all
#        eight with korvel --batch. Goal: all eight within 1.3 times the
#        slowest alone, every drive OK.
# probe  eight raw disks: genuine ones and counterfeits that wrap or drop,
#        behind caches of 64 to 256 MiB. Each probed alone (korvel --probe
#        DISK), then all eight at once (korvel --probe DISK ...). Goal: all
#        eight within 1.3 times the slowest alone, every verdict, kind and
#        real size as when probed alone, every byte of every disk the same
#        afterwards (the cells start as zeros; a byte put back wrong shows
#        as one that is not).
#
# Both times of each, and their ratio, are printed.
#
#   [PARTS="batch probe"] bench/station.sh <korvel binary> <korvel_counterfeit_drive binary> [write MB/s, default 20] [read MB/s, default 40]
#
# Needs root (losetup, mkfs, mount), /dev/fuse, fuse3 and exfatprogs with
# exfat-fuse. Everything it makes is taken down at its end, also on failure.
set -euo pipefail
usage="usage: station.sh <korvel binary> <korvel_counterfeit_drive binary> [write MB/s] [read MB/s]"
korvel="${1:?$usage}" standin="${2:?$usage}"
write_mbps="${3:-20}" read_mbps="${4:-40}"
here="$(dirname "$0")"
set -- "$korvel" /bin/true "$standin"
source "$here/../tests/volume/harness.sh"
source "$here/../tests/station/station_lib.sh"

st_begin

# seconds COMMAND...: runs it, stdout and stderr into $VOL_DIR/run.out, and
# prints how long it took.
seconds() {
  local start end status=0
  start="$(date +%s.%N)"
  "$@" </dev/null >"$VOL_DIR/run.out" 2>&1 || status=$?
  # The probe's answers have statuses of their own: 0, 1 and 7.
  case "$status" in 0 | 1 | 7) ;; *) vol_show "$VOL_DIR/run.out"; vol_fail "$* failed with status $status" ;; esac
  end="$(date +%s.%N)"
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.1f\n", e - s }'
}

# batch_figure: eight small volumes tested alone and at once.
batch_figure() {
  local sizes=(256 320 384 448 512 288 416 480)
  local slowest=4  # the largest, at the same speed as the others
  local i
  for i in "${!sizes[@]}"; do
    ST_STANDIN_FS=ext4-standin
    [ $((i % 2)) = 1 ] && ST_STANDIN_FS=exfat
    st_standin drop "${sizes[$i]}" "${sizes[$i]}" --write-mbps="$write_mbps" --read-mbps="$read_mbps"
  done

  local alone together
  alone="$(seconds "$KORVEL" "${ST_MNTS[$slowest]}")"
  vol_expect "$VOL_DIR/run.out" "$PICTURE_OK"
  # The volume as fresh as the others: its data set and the record of its fill gone.
  rm -f "${ST_MNTS[$slowest]}"/KRV*.BIN "$XDG_STATE_HOME"/korvel/fill-*.rec

  together="$(seconds "$KORVEL" --batch "${ST_MNTS[@]}")"
  vol_expect "$VOL_DIR/run.out" $'\n8 passed, 0 failed, 0 refused, 0 ended on an error\n'

  echo "sticks: 8 of 256-512 MiB (ext4, exFAT), writes $write_mbps MB/s, reads $read_mbps MB/s each"
  echo "the slowest alone (${sizes[$slowest]} MiB): $alone s"
  echo "all 8 at once: $together s"
  awk -v a="$alone" -v t="$together" 'BEGIN { printf "ratio: %.2f (goal <= 1.30)\n", t / a }'
}

# probe_figure: eight raw disks probed alone and at once.
probe_figure() {
  # mode, claimed MiB, real MiB, cache MiB; the verdicts as probed alone.
  local disks=("drop 2048 2048 64" "drop 2048 2048 256" "wrap-realistic 4096 1024 64" "wrap-realistic 4096 1500 128"
               "drop 4096 1000 128" "drop 4096 1000 256" "drop-stale 4096 1000 64" "drop 2048 2048 128")
  local first="${#ST_DEVS[@]}" i mode claimed real cache
  for i in "${!disks[@]}"; do
    read -r mode claimed real cache <<<"${disks[$i]}"
    ST_RAW_FILL=zeros st_raw_standin "$mode" "$claimed" "$real" --cache="$cache" --write-mbps="$write_mbps" \
      --read-mbps="$read_mbps"
  done
  local devs=("${ST_DEVS[@]:$first}") before=() answers=() slowest=0 slowest_disk="" t
  for i in "${!devs[@]}"; do before[$i]="$(st_cells_hash $((first + i)))"; done
  for i in "${!devs[@]}"; do
    t="$(seconds "$KORVEL" --report="$VOL_DIR/alone.json" --probe "${devs[$i]}")"
    answers[$i]="$(python3 -c 'import json, sys; p = json.load(open(sys.argv[1]))["probe"]
print(p["verdict"], p.get("kind"), p.get("real_mib"))' "$VOL_DIR/alone.json")"
    echo "alone: ${devs[$i]} (${disks[$i]} MiB cache): ${answers[$i]}, $t s"
    if awk -v a="$t" -v b="$slowest" 'BEGIN { exit !(a > b) }'; then slowest="$t" slowest_disk="${disks[$i]}"; fi
  done
  local together
  together="$(seconds "$KORVEL" --report="$VOL_DIR/all.json" --probe "${devs[@]}")"
  local differ=0 answer
  for i in "${!devs[@]}"; do
    answer="$(python3 -c 'import json, sys; p = json.load(open(sys.argv[1]))["drives"][int(sys.argv[2])]["probe"]
print(p["verdict"], p.get("kind"), p.get("real_mib"))' "$VOL_DIR/all.json" "$i")"
    # The real size may differ by the probe's own tolerance, max(1%, 16 MiB).
    python3 -c 'import sys
a, b = sys.argv[1].split(), sys.argv[2].split()
same = a[:2] == b[:2] and (a[2] == b[2] or abs(int(a[2]) - int(b[2])) <= max(16, int(b[2]) // 100))
sys.exit(0 if same else 1)' "$answer" "${answers[$i]}" || { differ=$((differ + 1)); echo "at once: ${devs[$i]}: $answer, alone ${answers[$i]}"; }
    [ "$(st_cells_hash $((first + i)))" = "${before[$i]}" ] || vol_fail "the bytes of ${devs[$i]} changed"
  done
  [ -z "$(st_journals)" ] || vol_fail "a journal was left: $(st_journals)"
  echo "disks: 8 raw (genuine 2048 MiB, wraps at 1024 and 1500 of 4096, drops past 1000 of 4096; caches 64-256 MiB), writes $write_mbps MB/s, reads $read_mbps MB/s each"
  echo "the slowest alone ($slowest_disk MiB cache): $slowest s"
  echo "all 8 at once: $together s; answers unlike alone: $differ; every byte the same"
  awk -v a="$slowest" -v t="$together" 'BEGIN { printf "ratio: %.2f (goal <= 1.30)\n", t / a }'
}

for part in ${PARTS:-batch probe}; do
  "${part}_figure"
done
