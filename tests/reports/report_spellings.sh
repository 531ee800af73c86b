#!/usr/bin/env bash
# A report path is what it resolves to, however it is spelt.
#
#   report_spellings.sh KORVEL CHECKER ext4|exfat
#     ext4   every spelling of standard output (sent to a file) gets the
#            report after the console's text, in the same file; a link
#            that leads where the other file will be is one file with it;
#            a drive written as a separate word after --report or --chart
#            is refused, nothing written
#     exfat  run.json and RUN.JSON are one file on exFAT: refused
source "$(dirname "$0")/report_lib.sh"
fs="${1:?ext4 or exfat}"

vol_require_root
if [ "$fs" = exfat ]; then
  command -v mount.exfat-fuse >/dev/null || vol_skip "exfat-fuse is not installed"
  command -v mkfs.exfat >/dev/null || vol_skip "exfatprogs or exfat-utils is not installed"
fi
vol_setup "$fs" 64
scratch="$VOL_DIR/scratch"
mkdir "$scratch"
out="$VOL_DIR/out"
err="$VOL_DIR/err"

# expect_refused WHAT ARGS...: status 2, one line on standard error that
# contains WHAT, nothing printed, the drive and the scratch folder as they were.
expect_refused() {
  local what="$1"
  shift
  local before drive_before
  before="$(listing "$scratch")"
  drive_before="$(find "$VOL_MNT" -printf '%p %s %T@\n' | sort)"
  report_run "$out" "$err" "$@"
  [ "$RUN_STATUS" = 2 ] || vol_fail "korvel $* exited with $RUN_STATUS, not 2: $(cat "$err")"
  [ "$(wc -l <"$err")" = 1 ] && grep -qF -- "$what" "$err" ||
    vol_fail "korvel $*: standard error is not one line with '$what': $(cat "$err")"
  [ ! -s "$out" ] || vol_fail "korvel $* printed: $(cat "$out")"
  [ "$(find "$VOL_MNT" -printf '%p %s %T@\n' | sort)" = "$drive_before" ] || vol_fail "korvel $* changed the drive"
  [ "$(listing "$scratch")" = "$before" ] || vol_fail "korvel $* changed the scratch folder: $(listing "$scratch")"
}

if [ "$fs" = exfat ]; then
  expect_refused "same file" --report="$VOL_MNT/run.json" --chart="$VOL_MNT/RUN.JSON" E: n
  [ -z "$(find "$VOL_MNT" -mindepth 1 -maxdepth 1)" ] || vol_fail "the refused run left $(ls -A "$VOL_MNT")"
  echo "exfat: run.json and RUN.JSON refused as one file; $(vol_elapsed)"
  exit 0
fi

# A data set, so that every run below ends at once: "nothing to do".
vol_korvel "$VOL_DIR/fill.out" "" E: n

# Standard output sent to a file, the report named as standard output in
# every way: the file keeps the user's line, then the console's text, then
# the report; it is the same file as before (not replaced).
ln -s /proc/self/fd/1 "$scratch/to-stdout"
log="$scratch/log"
for spelling in //dev/stdout /dev/./stdout /dev/../dev/stdout /proc/thread-self/fd/1 /dev/fd/1 \
  "$scratch/to-stdout" "$log"; do
  echo "the user's line" >"$log"
  inode="$(stat -c %i "$log")"
  vol_assert_ours
  status=0
  KORVEL_DRIVES="E=$VOL_MNT" timeout -k 10 120 "$KORVEL" --report="$spelling" E: n </dev/null >>"$log" 2>"$err" ||
    status=$?
  [ "$status" = 0 ] || vol_fail "--report=$spelling exited with $status: $(cat "$err")"
  [ ! -s "$err" ] || vol_fail "--report=$spelling: $(cat "$err")"
  [ "$(stat -c %i "$log")" = "$inode" ] || vol_fail "--report=$spelling replaced the file standard output went to"
  [ "$(head -n 1 "$log")" = "the user's line" ] || vol_fail "--report=$spelling lost what the file held"
  vol_expect_in_order "$log" "$MSG_DATA_PRESENT_NOTHING" '"schema": 1' "$MSG_CLOSING"
  python3 - "$log" "$scratch/report.json" <<'PY'
import json, sys
text = open(sys.argv[1], encoding="utf-8", errors="replace").read()
report, _ = json.JSONDecoder().raw_decode(text[text.index("{\n  \"schema\""):])
json.dump(report, open(sys.argv[2], "w"))
PY
  report_valid "$scratch/report.json"
  rm "$scratch/report.json"
done
rm "$log" "$scratch/to-stdout"

# One file under two names: a link to where the report will be.
mkdir "$scratch/a" "$scratch/b"
ln -s ../a/r.json "$scratch/b/c.svg"
expect_refused "same file" --report="$scratch/a/r.json" --chart="$scratch/b/c.svg" E: n
expect_refused "same file" --report="$scratch/a/./r.json" --chart="$scratch/b/../a/r.json" E: n

# A drive after --report or --chart, as a word of its own.
for drive in E: e:/ "$VOL_MNT" "$VOL_DEV"; do
  for option in report chart; do
    expect_refused "write --$option=FILE" --$option "$drive" y
  done
done
[ ! -e "E:" ] && [ ! -e "$VOL_DIR/E:" ] || vol_fail "a file named E: was written"
echo "ext4: 7 spellings of standard output written into it; links and dots to one file refused; drives after --report/--chart refused; $(vol_elapsed)"
