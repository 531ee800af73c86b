#!/usr/bin/env bash
# korvel --batch on several small fresh volumes at once, not on a terminal
# (the log form). Each case checks every drive's verdict, that no drive's
# trouble reached the others, the exit status and the log's lines:
#   genuine     three good volumes (ext4, exFAT, a stand-in stick) pass; run
#               again, each verifies the data set it holds, writing nothing
#   counterfeit a stand-in that keeps half of what it claims says NO with
#               its damage, the good ones beside it pass; the report and
#               the chart (a panel per drive) tell each drive's result
#   refused     a folder that is no mount point and a drive named twice are
#               refused, nothing is written to the folder, the good one passes
#   pulled      a stand-in that stops answering mid-fill ends on an error,
#               the others pass
#   stopped     SIGINT while a slow stand-in fills: its run stops at a block,
#               the report is written whole with each drive's state, the
#               summary is printed, the process ends as SIGINT ends it
#
#   batch.sh KORVEL CHECKER COUNTERFEIT_DRIVE CASE
source "$(dirname "$0")/../volume/harness.sh"
source "$(dirname "$0")/station_lib.sh"
case_name="${1:?case}"

st_begin
out="$VOL_DIR/run.out"

# The log is never redrawn: no carriage return, no control sequence; every
# line names a drive or belongs to the summary.
st_expect_log_form() {
  local out="$1"
  if grep -q $'[\r\x1b]' "$out"; then vol_show "$out"; vol_fail "the log redraws"; fi
  local line name ok
  while IFS= read -r line; do
    [ -z "$line" ] && continue
    ok=0
    for name in "${ST_MNTS[@]}" "$@"; do
      [[ "$line" == "$name: "* ]] && ok=1
    done
    [[ "$line" =~ ^[0-9]+\ passed,\ [0-9]+\ failed,\ [0-9]+\ refused,\ [0-9]+\ ended\ on\ an\ error(,\ [0-9]+\ stopped)?$ ]] && ok=1
    [[ "$line" == "korvel: "* ]] && ok=1  # a refusal on standard error
    [ "$ok" = 1 ] || { vol_show "$out"; vol_fail "a line of no drive: $line"; }
  done <"$out"
}

# A full pass logs its start, at most ten progress lines and its last
# position equal to its size.
st_expect_pass_logged() {
  local out="$1" mnt="$2" phase="$3"
  vol_expect "$out" "$mnt: $phase, loop 1 of 1"$'\n'
  local lines
  lines="$(grep -c -F "$mnt: $phase " "$out")" || true
  [ "$lines" -ge 1 ] && [ "$lines" -le 10 ] || { vol_show "$out"; vol_fail "$mnt: $lines progress lines of $phase"; }
  grep -F "$mnt: $phase " "$out" | tail -n 1 | grep -qE ": $phase ([0-9]+) of \1 MB, " ||
    { vol_show "$out"; vol_fail "$mnt: the last $phase line is not at the end of the pass"; }
}

case "$case_name" in
  genuine)
    st_volume ext4 96
    st_volume exfat 96
    st_standin drop 96 96
    st_korvel "$out" 0 --batch "${ST_MNTS[@]}"
    st_expect_log_form "$out"
    for mnt in "${ST_MNTS[@]}"; do
      vol_expect_in_order "$out" "$mnt: started, " "$mnt: writing, loop 1 of 1" "$mnt: verifying, loop 1 of 1" "$mnt: OK"$'\n'
      st_expect_pass_logged "$out" "$mnt" writing
      st_expect_pass_logged "$out" "$mnt" verifying
      "$CHECKER" "$mnt" >/dev/null || vol_fail "$mnt does not hold the test stream"
    done
    vol_expect_end "$out" $'\n3 passed, 0 failed, 0 refused, 0 ended on an error\n'"${ST_MNTS[0]}: OK"$'\n'"${ST_MNTS[1]}: OK"$'\n'"${ST_MNTS[2]}: OK"$'\n'
    # Again: each drive holds its data set and verifies it first.
    st_korvel "$out" 0 --batch "${ST_MNTS[@]}"
    vol_expect_not "$out" ": writing"
    for mnt in "${ST_MNTS[@]}"; do
      st_expect_pass_logged "$out" "$mnt" verifying
      vol_expect "$out" $'\n'"$mnt: OK"$'\n'
    done
    ;;
  counterfeit)
    st_volume ext4 96
    st_standin drop 256 128
    st_volume exfat 96
    report="$VOL_DIR/report.json"
    chart="$VOL_DIR/chart.svg"
    st_korvel "$out" 1 --batch --report="$report" --chart="$chart" "${ST_MNTS[@]}"
    st_expect_log_form "$out"
    # One document, each drive's report as a run of it alone writes it, in
    # the order named; the counterfeit's damage named by its kind.
    st_expect_batch_report "$report" mount_point "${ST_MNTS[@]}"
    python3 - "$report" <<'PY' || vol_fail "the report does not tell each drive's result: $(cat "$report")"
import json, sys
drives = json.load(open(sys.argv[1]))["drives"]
assert [d["verdict"] for d in drives] == ["pass", "fail", "pass"], [d["verdict"] for d in drives]
verify = drives[1]["loops"][0]["verify"]
assert verify["damaged_mib"] >= 100 and verify["ranges"], verify
assert all(r["class"] == "zeros" for r in verify["ranges"]), verify["ranges"]
PY
    # One picture, three panels one above the other, each naming its drive
    # and its verdict, in the order named.
    python3 - "$chart" "${ST_MNTS[@]}" <<'PY' || vol_fail "the chart does not have a panel per drive: $(head -c 2000 "$chart")"
import sys, xml.etree.ElementTree as ET
ns = "{http://www.w3.org/2000/svg}"
svg = ET.parse(sys.argv[1]).getroot()
assert (svg.get("width"), svg.get("height")) == ("960.0", "1380.0"), svg.attrib
panels = [g for g in svg.iter(ns + "g") if g.get("class") == "panel"]
assert len(panels) == 3, len(panels)
for i, (panel, mnt, word) in enumerate(zip(panels, sys.argv[2:], ["PASS", "FAIL", "PASS"])):
    assert panel.get("transform") == "translate(0 %d.0)" % (460 * i), panel.get("transform")
    title = next(t for t in panel.iter(ns + "text") if t.get("class") == "title")
    assert mnt in "".join(title.itertext()) and word in "".join(title.itertext()), "".join(title.itertext())
    assert any(p.get("stroke") == "#2ca02c" for p in panel.iter(ns + "polyline")), "no read line in panel %d" % i
PY
    vol_expect "$out" $'\n'"${ST_MNTS[0]}: OK"$'\n'
    vol_expect "$out" $'\n'"${ST_MNTS[2]}: OK"$'\n'
    damaged="$(grep -E "^${ST_MNTS[1]}: NO, [0-9]+ MB damaged$" "$out" | tail -n 1 | grep -oE '[0-9]+ MB' | grep -oE '[0-9]+')" ||
      { vol_show "$out"; vol_fail "the counterfeit was not told NO"; }
    # It claims 256 MiB and keeps 128, of which 64 hold the file system: at
    # least the data written past the real size is damaged.
    [ "$damaged" -ge 100 ] || { vol_show "$out"; vol_fail "only $damaged MB damaged on the counterfeit"; }
    vol_expect "$out" $'\n2 passed, 1 failed, 0 refused, 0 ended on an error\n'
    ;;
  refused)
    st_volume ext4 96
    folder="$VOL_DIR/folder"
    mkdir "$folder"
    st_korvel "$out" 2 --batch "${ST_MNTS[0]}" "$folder" "${ST_MNTS[0]}"
    st_expect_log_form "$out" "$folder"
    [ -z "$(ls -A "$folder")" ] || vol_fail "something was written to the refused folder"
    vol_expect "$out" "$folder: refused: $folder is not a mount point"
    vol_expect "$out" "${ST_MNTS[0]}: refused: the same drive as ${ST_MNTS[0]}"$'\n'
    vol_expect "$out" $'\n'"${ST_MNTS[0]}: OK"$'\n'
    vol_expect "$out" $'\n1 passed, 0 failed, 2 refused, 0 ended on an error\n'
    ;;
  pulled)
    st_volume ext4 96
    # A slow stick, pulled out (it stops answering, as SIGUSR1 tells the
    # stand-in) once its fill has logged its first tenth.
    st_standin drop 160 160 --write-mbps=20
    st_volume exfat 96
    timeout -k 10 300 "$KORVEL" --batch "${ST_MNTS[@]}" </dev/null >"$out" 2>&1 &
    run=$!
    VOL_PIDS+=("$run")
    tries=0
    until grep -q -F "${ST_MNTS[1]}: writing " "$out"; do
      tries=$((tries + 1))
      [ "$tries" -lt 600 ] || { vol_show "$out"; vol_fail "the stand-in's fill never logged a tenth"; }
      sleep 0.1
    done
    kill -USR1 "${ST_STANDIN_PIDS[0]}"
    status=0
    wait "$run" || status=$?
    [ "$status" = 5 ] || { vol_show "$out"; vol_fail "exit status $status, not 5"; }
    st_expect_log_form "$out"
    vol_expect "$out" $'\n'"${ST_MNTS[0]}: OK"$'\n'
    vol_expect "$out" $'\n'"${ST_MNTS[2]}: OK"$'\n'
    grep -qE "^${ST_MNTS[1]}: error: .+" "$out" || { vol_show "$out"; vol_fail "the pulled stick did not end on an error"; }
    vol_expect "$out" $'\n2 passed, 0 failed, 0 refused, 1 ended on an error\n'
    ;;
  stopped)
    st_volume ext4 96
    # 256 MiB at 20 MB/s: its fill takes more than ten seconds.
    st_standin drop 256 256 --write-mbps=20
    report="$VOL_DIR/report.json"
    # Started in the background by a script, it would ignore SIGINT: the
    # default action comes back, as at a terminal.
    env --default-signal=INT "$KORVEL" --batch --report="$report" "${ST_MNTS[@]}" </dev/null >"$out" 2>&1 &
    run=$!
    VOL_PIDS+=("$run")
    # The fast volume has its verdict and the stick has logged a tenth.
    tries=0
    until grep -q -F "${ST_MNTS[1]}: writing " "$out" && grep -q -F "${ST_MNTS[0]}: OK" "$out"; do
      tries=$((tries + 1))
      [ "$tries" -lt 600 ] || { vol_show "$out"; vol_fail "the stand-in's fill never logged a tenth"; }
      sleep 0.1
    done
    kill -INT "$run"
    # Every drive stops at its next block: well within ten seconds.
    for ((tries = 0; tries < 100; tries++)); do
      kill -0 "$run" 2>/dev/null || break
      sleep 0.1
    done
    kill -0 "$run" 2>/dev/null && { vol_show "$out"; vol_fail "SIGINT did not end the batch"; }
    status=0
    wait "$run" || status=$?
    VOL_PIDS=()
    [ "$status" = 130 ] || { vol_show "$out"; vol_fail "exit status $status, not 130 (ended by SIGINT)"; }
    st_expect_log_form "$out"
    vol_expect_end "$out" $'
1 passed, 0 failed, 0 refused, 0 ended on an error, 1 stopped
'"${ST_MNTS[0]}: OK"$'
'"${ST_MNTS[1]}: stopped by SIGINT"$'
'
    python3 "$(dirname "$0")/../damage/validate_report.py" "$(dirname "$0")/../../docs/report-schema-1.json" "$report" ||
      vol_fail "the report does not follow its schema"
    python3 - "$report" <<'PY' || vol_fail "the report does not tell where each drive stood: $(cat "$report")"
import json, sys
doc = json.load(open(sys.argv[1]))
assert doc["complete"] is True, doc
good, stick = doc["drives"]
assert good["verdict"] == "pass" and "stopped_by" not in good, good
assert stick["verdict"] == "stopped" and stick["stopped_by"] == "SIGINT", stick
# Stopped in its fill, or (on a slow machine) in its verify.
loop = stick["loops"][-1]
fill, verify = loop["fill"], loop.get("verify")
in_fill = fill["complete"] is False and 0 < fill["mib"] < 250 and not (verify and verify.get("mib"))
in_verify = fill["complete"] is True and verify and verify["complete"] is False
assert in_fill or in_verify, loop
PY
    # What the stick took stays as a fill cut short leaves it: the stream
    # so far, in the first file.
    [ -f "${ST_MNTS[1]}/KRV00001.BIN" ] || vol_fail "the stopped fill left no data file"
    "$CHECKER" "${ST_MNTS[1]}" >/dev/null || vol_fail "the stopped fill's data is not the test stream"
    ;;
  *) vol_fail "unknown case $case_name" ;;
esac
grep -F ": NO" "$out" | tail -n 1 || true
grep -F ": error" "$out" | tail -n 1 || true
echo "$case_name: $(vol_elapsed)"
