#!/usr/bin/env bash
# Standard output that cannot be written: the run goes on to its end (fill,
# verify, the report), and then says so in one line on standard error and
# exits with status 4.
#
#   unwritable_output.sh KORVEL CHECKER full|closed-pipe
#     full         standard output is /dev/full (a full disk fails the same)
#     closed-pipe  standard output is a pipe whose reader has gone
source "$(dirname "$0")/../reports/report_lib.sh"
case_name="${1:?full or closed-pipe}"

vol_require_root
vol_setup ext4 64
report="$VOL_DIR/r.json"
err="$VOL_DIR/stderr"

vol_assert_ours
status=0
case "$case_name" in
  full)
    KORVEL_DRIVES="E=$VOL_MNT" timeout -k 10 300 "$KORVEL" --report="$report" E: y </dev/null >/dev/full 2>"$err" ||
      status=$?
    expected_reason="No space left on device" ;;
  closed-pipe)
    # The pipe's reading end is closed before the program starts, so every
    # write fails, however the two processes are scheduled.
    status="$(KORVEL_DRIVES="E=$VOL_MNT" python3 - "$KORVEL" "$report" "$err" <<'PY'
import os, subprocess, sys
read_end, write_end = os.pipe()
os.close(read_end)
with open(sys.argv[3], "wb") as err:
    run = subprocess.run([sys.argv[1], "--report=" + sys.argv[2], "E:", "y"], stdin=subprocess.DEVNULL,
                         stdout=write_end, stderr=err, timeout=300)
print(run.returncode)
PY
)"
    expected_reason="Broken pipe" ;;
  *) vol_fail "unknown case $case_name" ;;
esac

[ "$status" = 4 ] || vol_fail "exit status $status, not 4; standard error: $(cat "$err")"
expected="korvel: cannot write standard output: $expected_reason"
[ "$(cat "$err")" = "$expected" ] || vol_fail "standard error is not the one line '$expected': $(cat "$err")"
# The run was not cut short: it filled, verified and ended with its verdict.
report_valid "$report"
[ "$(report_value "$report" 'r["verdict"], r["loops"][0]["fill"]["complete"], r["loops"][0]["verify"]["complete"]')" = \
  "('pass', True, True)" ] || vol_fail "the run did not end with a whole fill and verify: $(cat "$report")"
data="$(vol_check_stream)"
echo "$case_name: status 4, one line on standard error, the run whole ($data); $(vol_elapsed)"
