# Helpers for the probe's tests against the counterfeit stand-in, used raw:
# each test makes its own stand-in and loop device (cf_raw_setup), checks it
# is that fresh device, runs `korvel --probe` on it, and takes everything
# down again, also when it fails. The journal's state folder is the test's
# own ($VOL_DIR/state), never the user's.
#
#   SCRIPT KORVEL CHECKER COUNTERFEIT_DRIVE ARGS...
source "$(dirname "${BASH_SOURCE[0]}")/../damage/counterfeit_lib.sh"

# Random cells are made and hashed in memory where there is room.
if [ -z "${CF_TMP:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ] &&
  [ "$(df -Pm /dev/shm | awk 'NR == 2 { print $4 }')" -gt 6144 ]; then
  CF_TMP=/dev/shm
fi

PR_STATUS=0

# pr_state: the state folder the runs get (made on first use).
pr_state() {
  mkdir -p "$VOL_DIR/state"
  echo "$VOL_DIR/state"
}

# The journals left in the state folder, one per line.
pr_journals() {
  find "$(pr_state)" -type f 2>/dev/null || true
}

# pr_probe OUT ERR ARGS...: korvel ARGS with the test's state folder,
# stdout into OUT and stderr into ERR, its exit status in PR_STATUS.
pr_probe() {
  local out="$1" err="$2"
  shift 2
  cf_assert_raw_ours
  PR_STATUS=0
  XDG_STATE_HOME="$(pr_state)" timeout -k 10 "${PR_TIMEOUT:-600}" "$KORVEL" "$@" </dev/null >"$out" 2>"$err" ||
    PR_STATUS=$?
}

# pr_probe_background OUT ERR ARGS...: the same, started in the
# background; PR_PID is its process (killed at the clean-up if still there).
pr_probe_background() {
  local out="$1" err="$2"
  shift 2
  cf_assert_raw_ours
  XDG_STATE_HOME="$(pr_state)" "$KORVEL" "$@" </dev/null >"$out" 2>"$err" &
  PR_PID=$!
  VOL_PIDS+=("$PR_PID")
}

pr_show() {  # OUT ERR: what the program printed, carriage returns shown
  echo "---- stdout ----" >&2
  sed 's/\r/\\r\n/g' "$1" | tail -n 30 >&2
  echo "---- stderr ----" >&2
  tail -n 30 "$2" >&2
  echo "----" >&2
}

pr_expect_status() {  # EXPECTED OUT ERR
  if [ "$PR_STATUS" -ne "$1" ]; then
    pr_show "$2" "$3"
    vol_fail "korvel exited with status $PR_STATUS, not $1"
  fi
}

# pr_wait_written MIB: waits (at most a minute) until the running probe's
# journal holds at least MIB, which it does only once it began writing.
pr_wait_written() {
  local want=$(($1 * MIB)) tries=0 size
  while :; do
    size="$(find "$(pr_state)" -type f -printf '%s\n' 2>/dev/null | sort -n | tail -n 1)"
    [ "${size:-0}" -ge "$want" ] && return 0
    kill -0 "$PR_PID" 2>/dev/null || vol_fail "the probe ended before it had journaled $1 MiB"
    tries=$((tries + 1))
    [ "$tries" -lt 600 ] || vol_fail "the probe journaled less than $1 MiB in a minute"
    sleep 0.1
  done
}

# pr_within REAL EXPECTED: REAL is EXPECTED to within max(1%, 16 MiB).
pr_within() {
  local got="$1" want="$2" tolerance=$(($2 / 100))
  [ "$tolerance" -ge 16 ] || tolerance=16
  [ "$got" -ge $((want - tolerance)) ] && [ "$got" -le $((want + tolerance)) ]
}
