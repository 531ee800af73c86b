#!/usr/bin/env bash
# korvel --probe DISK DISK ... on raw stand-ins of sticks (random cells, so a
# byte put back wrong shows), not on a terminal (the log form). Every case
# checks the exit status, each disk's line in the summary and that every
# byte of every stand-in is as it was, with no journal left:
#   answers  a genuine disk, one that wraps and one that drops, probed at
#            once: each its own verdict and real size, the report one batch
#            document of each disk's probe
#   refused  a counterfeit beside a mounted disk, the same disk named again
#            by another path and a name that is no disk: those three are
#            refused, the counterfeit is still found
#   INT      three slow disks stopped halfway: each puts back its bytes,
#            the probe exits with the stopped status (3)
#   KILL     three slow disks killed halfway: their journals stay, and
#            korvel --restore DISK DISK DISK puts back each
#
#   probe.sh KORVEL CHECKER COUNTERFEIT_DRIVE CASE
source "$(dirname "$0")/../volume/harness.sh"
source "$(dirname "$0")/station_lib.sh"
case_name="${1:?case}"

st_begin
out="$VOL_DIR/run.out"

# The log is never redrawn; every line names a disk or belongs to the
# summary or is a refusal on standard error.
st_expect_probe_log() {
  if grep -q $'[\r\x1b]' "$out"; then vol_show "$out"; vol_fail "the log redraws"; fi
  local line name ok
  while IFS= read -r line; do
    [ -z "$line" ] && continue
    ok=0
    for name in "$@"; do
      [[ "$line" == "$name: "* ]] && ok=1
    done
    [[ "$line" =~ ^[0-9]+\ passed,\ [0-9]+\ failed,\ [0-9]+\ refused,\ [0-9]+\ ended\ on\ an\ error$ ]] && ok=1
    [[ "$line" == "korvel: "* ]] && ok=1
    [ "$ok" = 1 ] || { vol_show "$out"; vol_fail "a line of no disk: $line"; }
  done <"$out"
}

# Every stand-in made holds what it held before the probe, and no journal
# is left.
st_expect_all_back() {
  local i
  for i in "${!ST_CELLS[@]}"; do
    [ "$(st_cells_hash "$i")" = "${before[$i]}" ] || vol_fail "the bytes of ${ST_DEVS[$i]} changed"
  done
  [ -z "$(st_journals)" ] || vol_fail "a journal was left: $(st_journals)"
}

# The real size a disk's summary line gives, within max(1%, 16 MiB) of REAL.
st_expect_real() {
  local dev="$1" words="$2" real="$3" got
  got="$(grep -E "^$dev: NO, counterfeit: $words [0-9]+ of 4096 MiB$" "$out" | tail -n 1 | grep -oE '[0-9]+ of' | grep -oE '[0-9]+')" ||
    { vol_show "$out"; vol_fail "$dev: no counterfeit line"; }
  local tolerance=$((real / 100))
  [ "$tolerance" -ge 16 ] || tolerance=16
  [ "$got" -ge $((real - tolerance)) ] && [ "$got" -le $((real + tolerance)) ] ||
    vol_fail "$dev: real size $got MiB, the stand-in keeps $real"
}

# st_kill_halfway SIGNAL: three slow stand-ins probed at once get SIGNAL once
# each has kept 4 MiB of its disk in its journal; the exit status in status.
st_kill_halfway() {
  "$KORVEL" --probe "${ST_DEVS[@]}" </dev/null >"$out" 2>&1 &
  local run=$! tries=0
  VOL_PIDS+=("$run")
  until [ "$(find "$XDG_STATE_HOME" -name 'probe-*.journal' -size +4096k | wc -l)" -ge 3 ]; do
    tries=$((tries + 1))
    kill -0 "$run" 2>/dev/null || { vol_show "$out"; vol_fail "the probes ended before each journaled 4 MiB"; }
    [ "$tries" -lt 1200 ] || { vol_show "$out"; vol_fail "the probes journaled less than 4 MiB each in two minutes"; }
    sleep 0.1
  done
  kill -"$1" "$run"
  status=0
  wait "$run" || status=$?
  VOL_PIDS=()
}

before=()
case "$case_name" in
  answers)
    st_raw_standin drop 2048 2048
    st_raw_standin wrap-realistic 4096 1024
    st_raw_standin drop 4096 1000
    for i in 0 1 2; do before[$i]="$(st_cells_hash "$i")"; done
    report="$VOL_DIR/report.json"
    st_korvel "$out" 1 --report="$report" --probe "${ST_DEVS[@]}"
    st_expect_probe_log "${ST_DEVS[@]}"
    for dev in "${ST_DEVS[@]}"; do
      vol_expect_in_order "$out" "$dev: started, " "$dev: probing, stage "
    done
    vol_expect "$out" $'\n'"${ST_DEVS[0]}: OK, no sign of a counterfeit"$'\n'
    st_expect_real "${ST_DEVS[1]}" "wraps around, real size" 1024
    st_expect_real "${ST_DEVS[2]}" "drops what is written past" 1000
    vol_expect "$out" $'\n1 passed, 2 failed, 0 refused, 0 ended on an error\n'
    st_expect_batch_report "$report" device "${ST_DEVS[@]}"
    python3 - "$report" <<'PY' || vol_fail "the report does not tell each disk's answer: $(cat "$report")"
import json, sys
drives = json.load(open(sys.argv[1]))["drives"]
assert [d["probe"]["verdict"] for d in drives] == ["genuine", "counterfeit", "counterfeit"], drives
assert [d["probe"].get("kind") for d in drives[1:]] == ["wrap", "drop"], drives
assert [d["probe"]["claimed_mib"] for d in drives] == [2048, 4096, 4096], drives
PY
    st_expect_all_back
    ;;
  refused)
    st_raw_standin wrap-realistic 4096 1024
    before[0]="$(st_cells_hash 0)"
    st_volume ext4 96
    mounted="${ST_DEVS[1]}"
    # The first disk by another name, as udev's links name it.
    same="$VOL_DIR/same-disk"
    ln -s "${ST_DEVS[0]}" "$same"
    none="$VOL_DIR/no-such-disk"
    st_korvel "$out" 2 --probe "${ST_DEVS[0]}" "$mounted" "$same" "$none"
    st_expect_probe_log "${ST_DEVS[0]}" "$mounted" "$same" "$none"
    st_expect_real "${ST_DEVS[0]}" "wraps around, real size" 1024
    grep -qE "^$mounted: refused: .*mounted" "$out" || { vol_show "$out"; vol_fail "the mounted disk was not refused"; }
    vol_expect "$out" $'\n'"$same: refused: the same disk as ${ST_DEVS[0]}"$'\n'
    grep -qE "^$none: refused: .+" "$out" || { vol_show "$out"; vol_fail "the missing disk was not refused"; }
    vol_expect "$out" $'\n0 passed, 1 failed, 3 refused, 0 ended on an error\n'
    [ -z "$(find "${ST_MNTS[0]}" -mindepth 1 -maxdepth 1 ! -name lost+found)" ] || vol_fail "the mounted disk was written to"
    st_expect_all_back
    ;;
  INT | KILL)
    for i in 0 1 2; do
      st_raw_standin drop-stale 2048 500 --cache=64 --write-mbps=20 --read-mbps=40
      before[$i]="$(st_cells_hash "$i")"
    done
    st_kill_halfway "$case_name"
    if [ "$case_name" = INT ]; then
      [ "$status" = 3 ] || { vol_show "$out"; vol_fail "exit status $status, not 3"; }
      st_expect_probe_log "${ST_DEVS[@]}"
      for dev in "${ST_DEVS[@]}"; do
        vol_expect "$out" $'\n'"$dev: error: stopped before an answer, every byte put back"$'\n'
      done
      vol_expect "$out" $'\n0 passed, 0 failed, 0 refused, 3 ended on an error\n'
    else
      [ "$status" = 137 ] || { vol_show "$out"; vol_fail "the killed probes exited with $status"; }
      [ "$(st_journals | wc -l)" = 3 ] || vol_fail "not a journal per disk was left: $(st_journals)"
      st_korvel "$out" 0 --restore "${ST_DEVS[@]}"
      [ "$(grep -c '^Put back' "$out")" = 3 ] || { vol_show "$out"; vol_fail "not every disk was put back"; }
    fi
    st_expect_all_back
    ;;
  *) vol_fail "unknown case $case_name" ;;
esac
grep -E ": (NO|OK|error)" "$out" | tail -n 3 || true
echo "$case_name: $(vol_elapsed)"
