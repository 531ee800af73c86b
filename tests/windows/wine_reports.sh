#!/bin/bash
# wine_reports.sh WINE_RUN KORVEL_EXE
#
# --report and --chart of korvel.exe under Wine, on drive C: of the prefix
# with Q: mapped to nothing, so no data is written anywhere: a run that
# cannot open its drive leaves a report and a chart that say so and no
# temporary file; a data file's name (also through a stream suffix) or one
# file for both options is refused with status 2 before anything is
# written; NUL is written in place; a missing folder gives status 3.
set -u
wine_run=$1 exe=$2
prefix=$(sed -n "s/^export WINEPREFIX='\(.*\)'$/\1/p" "$wine_run")
drive_c="$prefix/drive_c"
[ -d "$drive_c" ] || { echo "no Wine prefix at $prefix"; exit 1; }
cp "$exe" "$drive_c/korvel.exe" || exit 1
work="$drive_c/korvel-reports"
rm -rf "$work" && mkdir "$work" || exit 1
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# run ARGS...: sets STATUS, OUT and ERR.
run() {
  STATUS=0
  KORVEL_WINE_TIMEOUT=60 "$wine_run" 'C:\korvel.exe' "$@" </dev/null >"$work.out" 2>"$work.err" || STATUS=$?
  # Wine's own complaints about the machine's drives are not the program's.
  OUT=$(cat "$work.out") ERR=$(tr -d '\r' <"$work.err" | grep -v '^wine: ')
}

run '--report=C:\korvel-reports\r.json' '--chart=C:\korvel-reports\c.svg' Q:
[ "$STATUS" = 0 ] || fail "a drive that cannot be opened: status $STATUS ($ERR)"
grep -q '"verdict": "error"' "$work/r.json" && grep -q '"message": 108, "file": "Q:"' "$work/r.json" ||
  fail "the report: $(cat "$work/r.json")"
grep -q '"finished": "20' "$work/r.json" || fail "the report has no end time"
grep -q '>ERROR</tspan>' "$work/c.svg" || fail "the chart's title has no verdict"
[ "$(ls "$work")" = "$(printf 'c.svg\nr.json')" ] || fail "files left: $(ls "$work")"

for arguments in '--report=C:\korvel-reports\KRV00001.BIN' '--chart=c:\korvel-reports\krv00002.bin' \
                 '--report=C:\korvel-reports\KRV00003.BIN:extra' \
                 '--report=C:\korvel-reports\r.json --chart=c:\KORVEL-REPORTS\R.JSON' \
                 '--report=C:\korvel-reports\new.json --chart=C:\korvel-reports\.\new.json'; do
  # shellcheck disable=SC2086  # the options are split on purpose
  run $arguments Q:
  [ "$STATUS" = 2 ] || fail "$arguments: status $STATUS, not 2"
  [ -z "$OUT" ] || fail "$arguments: printed $OUT"
  [[ "$ERR" == "korvel: "*"; give "* ]] || fail "$arguments: standard error $ERR"
  [ "$(ls "$work")" = "$(printf 'c.svg\nr.json')" ] || fail "$arguments: a file was written: $(ls "$work")"
done

run '--report=NUL' Q:
[ "$STATUS" = 0 ] || fail "NUL: status $STATUS ($ERR)"
run '--report=C:\korvel-reports\missing\r.json' Q:
[ "$STATUS" = 3 ] || fail "a missing folder: status $STATUS, not 3"
[[ "$ERR" == 'korvel: cannot write the report '*missing*r.json*': '* && "$ERR" != *$'\n'* ]] ||
  fail "a missing folder: standard error $ERR"
echo "reports under Wine: error report, 5 refusals, NUL, missing folder"
