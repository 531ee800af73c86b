# Helpers shared by the fault tests, on top of the real-volume harness:
# a tree of the user's own files planted on each volume, and checks that the
# tree, and anything else of the user's, comes out of a run byte for byte.
#
# Source it right after tests/volume/harness.sh. Every fault script takes the
# harness's two arguments (korvel, korvel_stream_check) and exits 0, 1 or 77.

readonly CLOSING_LINE="$MSG_CLOSING"

# A user's files of several sizes, some in subfolders, some with names one
# character away from the data files'. Only KRV00001.BIN, KRV00002.BIN, … in
# the root belong to the program; none of these does.
faults_plant_user_tree() {
  local root="$VOL_MNT"
  mkdir -p "$root/docs/deep" "$root/KRV00002.BIN.d"
  : >"$root/empty.txt"
  printf 'x' >"$root/one-byte"
  head -c 4095 /dev/urandom >"$root/almost-a-page.bin"
  head -c $((MIB + 3)) /dev/urandom >"$root/just-over-a-mib.bin"
  head -c $((3 * MIB)) /dev/urandom >"$root/docs/deep/photo.jpg"
  head -c 70000 /dev/urandom >"$root/docs/report.odt"
  # Near misses of the data file names.
  head -c 5000 /dev/urandom >"$root/KRV0001.BIN"
  head -c 6000 /dev/urandom >"$root/KRV000001.BIN"
  head -c 7000 /dev/urandom >"$root/KRV00001.BIN.bak"
  head -c 8000 /dev/urandom >"$root/krv00001.bin"
  head -c 9000 /dev/urandom >"$root/KRV00003.BIN.txt"
  head -c 10000 /dev/urandom >"$root/KRV00001.bin"
  head -c 11000 /dev/urandom >"$root/docs/KRV00001.BIN"
  head -c 12000 /dev/urandom >"$root/KRV00002.BIN.d/KRV00002.BIN"
  sync
  faults_user_state >"$VOL_DIR/user.before"
}

# Type, mode, size, modification time and name of everything on the volume
# apart from lost+found and the data files in the root, and the content hash
# of every regular file. The root's own times change when data files come
# and go, so the root itself is left out.
faults_user_state() {
  (
    cd "$VOL_MNT"
    find . -path ./lost+found -prune -o ! -path . ! -path './KRV[0-9][0-9][0-9][0-9][0-9].BIN' \
      -printf '%y %m %s %T@ %p\n' | LC_ALL=C sort
    find . -path ./lost+found -prune -o -type f ! -path './KRV[0-9][0-9][0-9][0-9][0-9].BIN' \
      -print0 | LC_ALL=C sort -z | xargs -0 -r sha256sum
  )
}

# The user's tree is as it was planted.
faults_check_user_tree() {
  faults_user_state >"$VOL_DIR/user.after"
  cmp -s "$VOL_DIR/user.before" "$VOL_DIR/user.after" || {
    diff "$VOL_DIR/user.before" "$VOL_DIR/user.after" >&2
    vol_fail "the user's files changed"
  }
}

# What a file is and holds, for files the program must leave alone though
# their names are those of data files (beyond a gap in the sequence, or
# links): type, size, time, and the hash of the content, never following a
# link.
faults_file_state() {
  local path="$1"
  stat -c '%F %s %Y %i' -- "$path"
  if [ -L "$path" ]; then
    readlink -- "$path"
  elif [ -f "$path" ]; then
    sha256sum <"$path"
  fi
}

# The output ends with TEXT and then the closing prompt.
faults_expect_end() {
  vol_expect_end "$1" "$2$CLOSING_LINE"
}

# No data file of the program appeared on the volume.
faults_expect_no_data_files() {
  local found
  found="$(find "$VOL_MNT" -maxdepth 1 -name 'KRV[0-9][0-9][0-9][0-9][0-9].BIN' -print)"
  [ -z "$found" ] || vol_fail "the run left data files: $found"
}

# Starts korvel in the background with drive E: mapped to the volume, INPUT
# on stdin and the output in OUT; sets FAULTS_PID and FAULTS_KORVEL_PID
# (both korvel itself: env execs it, so $! is its process from the start and
# need not be looked for while it already runs). A watchdog kills it after
# VOL_RUN_TIMEOUT seconds (status 137). Both are killed by the harness's
# cleanup should the test fail. The default SIGINT action is given back: a
# background job of a script starts with SIGINT ignored.
faults_start_korvel() {
  local out="$1" input="$2"
  shift 2
  vol_assert_ours
  printf '%s' "$input" >"$VOL_DIR/input"
  env --default-signal=INT KORVEL_DRIVES="E=$VOL_MNT" "$KORVEL" "$@" <"$VOL_DIR/input" >"$out" 2>&1 &
  FAULTS_PID=$!
  FAULTS_KORVEL_PID="$FAULTS_PID"
  VOL_PIDS+=("$FAULTS_PID")
  faults_watchdog "$FAULTS_PID" "${VOL_RUN_TIMEOUT:-600}" &
  FAULTS_WATCHDOG_PID=$!
  VOL_PIDS+=("$FAULTS_WATCHDOG_PID")
}

# Kills PID once LIMIT seconds have passed, unless it has ended before.
faults_watchdog() {
  local pid="$1" limit="$2" waited
  for ((waited = 0; waited < limit; waited++)); do
    sleep 1
    kill -0 "$pid" 2>/dev/null || exit 0
  done
  kill -KILL "$pid" 2>/dev/null
}

# Waits for the background korvel; sets FAULTS_STATUS to its exit status.
# (Not in a command substitution: a subshell cannot wait for it.)
faults_wait_korvel() {
  FAULTS_STATUS=0
  wait "$FAULTS_PID" || FAULTS_STATUS=$?
  kill "$FAULTS_WATCHDOG_PID" 2>/dev/null || true
  wait "$FAULTS_WATCHDOG_PID" 2>/dev/null || true
  local kept=() pid
  for pid in "${VOL_PIDS[@]}"; do
    [ "$pid" = "$FAULTS_PID" ] || [ "$pid" = "$FAULTS_WATCHDOG_PID" ] || kept+=("$pid")
  done
  VOL_PIDS=("${kept[@]}")
}

# faults_expect_missing OUT FIRST LAST VERIFIED: a one-loop verify that
# found MiB FIRST..LAST of the recorded data set missing: their "Error at"
# lines, the closing figure VERIFIED, the damage and NO.
faults_expect_missing() {
  local out="$1" first="$2" last="$3" verified="$4" errors="" position
  for position in $(seq "$first" "$last"); do errors+=$(printf '\rError at  %8u MB\n' "$position"); errors+=$'\n'; done
  vol_expect_in_order "$out" "$MSG_DATA_PRESENT_VERIFY" "$errors" $'\rVerified  ' \
    "The content of data file(s) is NOT correct, $((last - first + 1)) MB of data damaged !"$'\n\n' \
    $'All done! Total 1 loop(s), all failed, the drive has some problem!\n\n' "$PICTURE_NO"
  [ "$(vol_count "$out" "Error at")" = $((last - first + 1)) ] || vol_fail "not exactly MiB $first-$last were missing"
  [ "$(vol_closing_mib "$out" Verified)" = "$verified" ] || vol_fail "the verify did not reach MiB $verified"
}

# The records of fills go, as on another computer: runs see the data set
# as it stands.
faults_forget_fills() {
  rm -rf "${XDG_STATE_HOME:?}/korvel"
}
