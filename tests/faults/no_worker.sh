#!/usr/bin/env bash
# A run whose transfer workers cannot be started: the program runs as a user
# whose process limit allows no further thread. It must end at once after
# the drive report, with the closing prompt and status 0, and leave no data
# file behind (not even an empty one).
#
#   no_worker.sh KORVEL CHECKER SANITIZER
# SANITIZER: the build's sanitizer, if any. ThreadSanitizer starts a thread
# of its own at start-up, which the limit refuses before the program runs.
source "$(dirname "$0")/../volume/harness.sh"
source "$(dirname "$0")/faults_lib.sh"
sanitizer="${1-}"
# A user of its own: the limit counts every process of the user, and no
# other test runs as this one.
readonly LIMITED_UID=61712

vol_require_root
[ "$sanitizer" != thread ] || vol_skip "ThreadSanitizer needs a thread of its own"
command -v setpriv >/dev/null || vol_skip "setpriv is not installed"
command -v prlimit >/dev/null || vol_skip "prlimit is not installed"
vol_setup ext4 64
chown "$LIMITED_UID:$LIMITED_UID" "$VOL_MNT"
chmod 755 "$VOL_DIR"
mkdir "$VOL_DIR/bin"
install -m 755 "$KORVEL" "$VOL_DIR/bin/korvel"
# One process for the user: the program itself. A new thread is one more.
cat >"$VOL_DIR/bin/korvel-limited" <<SCRIPT
#!/bin/sh
exec prlimit --nproc=1:1 setpriv --reuid=$LIMITED_UID --regid=$LIMITED_UID --clear-groups -- "$VOL_DIR/bin/korvel" "\$@"
SCRIPT
chmod 755 "$VOL_DIR/bin/korvel-limited"

# LeakSanitizer checks for leaks at exit from a thread of its own, which the
# limit refuses as well; leaks are not what this run is about.
[ "$sanitizer" != address ] ||
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
KORVEL="$VOL_DIR/bin/korvel-limited"
out="$VOL_DIR/run.out"
VOL_RUN_TIMEOUT=60 vol_korvel "$out" "" E: y
faults_expect_end "$out" $'\n===========================================\n'
vol_expect_not "$out" "Testing in progress"
faults_expect_no_data_files
echo "no worker could start: the run ended after the drive report; $(vol_elapsed)"
