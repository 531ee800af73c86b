#!/bin/bash
# Measures the quick probe against the counterfeit stand-in at the speeds of
# a slow stick (20 MB/s writes, 40 MB/s reads), with a drive cache of 0, 64
# and 256 MiB by age and of 256 MiB kept by address (direct-mapped, "256d"):
# a genuine 16 GiB drive and two counterfeits claiming 16 GiB (one wraps at
# 3000 MiB, one drops what lies past 7000 MiB).
#
#   [CACHES="0 64 256 256d"] bench/probe.sh <build dir> [rounds, default 3]
#
# The build dir holds korvel and the stand-in (tests/damage). Each run is
# one case of tests/probe/probe_verdict.sh, so each also checks the verdict,
# the real size, the kind, the MiB written and that no byte changed (the
# cells start as zeros here: 16 GiB of random cells would not fit).
# TABLE=1 afterwards runs the whole table of tests/probe three times
# through ctest and counts wrong verdicts.
#
# Goals: genuine answered in <= 60 s (<= 45 s behind a 256 MiB cache),
# counterfeit in <= 30 s, <= 300 MiB written, the real size to within
# max(1%, 16 MiB), no wrong verdict.
set -euo pipefail

usage="usage: probe.sh <build dir> [rounds]"
BUILD="$(realpath "${1:?$usage}")"
ROUNDS="${2:-3}"
HERE="$(cd "$(dirname "$0")" && pwd)"
KORVEL="$BUILD/korvel"
CHECKER="$BUILD/tests/volume/korvel_stream_check"
STAND_IN="$BUILD/tests/damage/korvel_counterfeit_drive"
for file in "$KORVEL" "$CHECKER" "$STAND_IN"; do
  [ -x "$file" ] || { echo "probe.sh: $file is missing (build korvel, korvel_stream_check, korvel_counterfeit_drive)" >&2; exit 1; }
done
[ "$(id -u)" -eq 0 ] || { echo "probe.sh: needs root for the loop devices" >&2; exit 1; }

LOG="$(mktemp /tmp/korvel-probe-bench.XXXXXX)"
trap 'rm -f "$LOG"' EXIT
SPEED=(--write-mbps=20 --read-mbps=40)

printf '| case | cache MiB | round | verdict | real MiB (error) | kind | cache found MiB | written MiB | seconds | goal |\n'
printf '|---|---|---|---|---|---|---|---|---|---|\n'
wrong=0 missed=0
for round in $(seq "$ROUNDS"); do
  for cache in ${CACHES:-0 64 256 256d}; do
    cache_option=()
    case "$cache" in
      0) ;;
      *d) cache_option=(--cache="${cache%d}" --cache-ways=1) ;;
      *) cache_option=(--cache="$cache") ;;
    esac
    genuine_limit=60
    [ "${cache%d}" = 256 ] && genuine_limit=45
    for case in "genuine drop 16384 16384 genuine - $genuine_limit" \
                "wrap wrap-realistic 16384 3000 counterfeit wrap 30" \
                "drop drop 16384 7000 counterfeit drop 30"; do
      read -r name mode claimed real verdict kind limit <<<"$case"
      status=0
      PR_FILL=zeros bash "$HERE/../tests/probe/probe_verdict.sh" "$KORVEL" "$CHECKER" "$STAND_IN" \
        "$mode" "$claimed" "$real" "$verdict" "$kind" "${cache_option[@]}" "${SPEED[@]}" >"$LOG" 2>&1 || status=$?
      line="$(grep -E '^[a-z-]+ [0-9]+/[0-9]+ MiB' "$LOG" | tail -n 1 || true)"
      if [ "$status" -ne 0 ] || [ -z "$line" ]; then
        wrong=$((wrong + 1))
        printf '| %s | %s | %s | FAILED: %s | | | | | | no |\n' "$name" "$cache" "$round" \
          "$(grep -E 'FAIL|verdict' "$LOG" | head -n 1 | tr '|' '/')"
        continue
      fi
      got_verdict="$(sed -E 's/.*: ([a-z]+), real .*/\1/' <<<"$line")"
      got_real="$(sed -E 's/.*, real ([^ ]+) MiB.*/\1/' <<<"$line")"
      got_kind="$(sed -E 's/.*, kind ([^,]+),.*/\1/' <<<"$line")"
      found="$(sed -E 's/.*, cache ([^ ]+) MiB.*/\1/' <<<"$line")"
      written="$(sed -E 's/.*, ([0-9.]+) MiB written.*/\1/' <<<"$line")"
      seconds="$(sed -E 's/.*written, ([0-9.]+) s;.*/\1/' <<<"$line")"
      error=""
      [ "$verdict" = counterfeit ] && error=" ($((got_real - real)))"
      goal=yes
      python3 -c 'import sys; sys.exit(0 if float(sys.argv[1]) <= float(sys.argv[2]) and float(sys.argv[3]) <= 300 else 1)' \
        "$seconds" "$limit" "$written" || { goal=no; missed=$((missed + 1)); }
      printf '| %s | %s | %s | %s | %s%s | %s | %s | %s | %s | %s |\n' "$name" "$cache" "$round" "$got_verdict" \
        "$got_real" "$error" "$got_kind" "$found" "$written" "$seconds" "$goal"
    done
  done
done
echo
echo "wrong or failed runs: $wrong; runs past a time or volume goal: $missed"

if [ "${TABLE:-0}" = 1 ]; then
  echo
  echo "The whole table of tests/probe, each case three times:"
  (cd "$BUILD" && ctest -R '^probe_' --repeat until-fail:3 --output-on-failure) | tail -n 25
fi
