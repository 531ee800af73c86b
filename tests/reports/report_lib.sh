# Helpers for the report and chart tests on real loop-mounted volumes.
#
#   SCRIPT KORVEL CHECKER ARGS...
source "$(dirname "${BASH_SOURCE[0]}")/../volume/harness.sh"
REPORT_SCHEMA="$(dirname "${BASH_SOURCE[0]}")/../../docs/report-schema-1.json"
REPORT_VALIDATOR="$(dirname "${BASH_SOURCE[0]}")/../damage/validate_report.py"

# report_run OUT ERR ARGS...: korvel with drive E: on the volume, nothing on
# standard input; sets RUN_STATUS. Unlike vol_korvel, any status is taken.
report_run() {
  local out="$1" err="$2"
  shift 2
  vol_assert_ours
  RUN_STATUS=0
  KORVEL_DRIVES="E=$VOL_MNT" timeout -k 10 "${VOL_RUN_TIMEOUT:-300}" "$KORVEL" "$@" </dev/null >"$out" 2>"$err" ||
    RUN_STATUS=$?
}

# report_valid FILE: the report follows its schema, with both times given.
report_valid() {
  python3 "$REPORT_VALIDATOR" "$REPORT_SCHEMA" "$1" || vol_fail "$1 does not follow the report's schema"
  python3 - "$1" <<'PY' || vol_fail "$1 lacks its start or end time"
import json, re, sys
r = json.load(open(sys.argv[1]))
stamp = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")
assert stamp.match(r["started"]), r["started"]
assert (r["finished"] is None) == (not r["complete"]), (r["finished"], r["complete"])
assert r["finished"] is None or stamp.match(r["finished"]) and r["finished"] >= r["started"], r["finished"]
PY
}

# report_value FILE EXPRESSION: a value of the report, a Python expression over r.
report_value() {
  python3 -c 'import json, sys; r = json.load(open(sys.argv[1])); print(eval(sys.argv[2]))' "$1" "$2"
}

# report_chart_png SVG PNG: the chart rendered as a picture, as a viewer
# would show it.
report_chart_png() {
  command -v rsvg-convert >/dev/null || vol_skip "rsvg-convert (librsvg2-bin) is not installed"
  rsvg-convert -o "$2" "$1" || vol_fail "the chart $1 does not render"
  [ "$(head -c 8 "$2" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] || vol_fail "no PNG from $1"
}

# The entries of a folder, one a line, sorted.
listing() { (cd "$1" && find . -mindepth 1 -maxdepth 1 | LC_ALL=C sort); }

# report_same_console A B: two runs showed the same, up to the free space
# in the drive report, which a file system may still be settling after a
# fill (ext4 hands back reserved blocks in the background).
report_same_console() {
  diff <(grep -av '^Free Space:' "$1") <(grep -av '^Free Space:' "$2") >&2
}
