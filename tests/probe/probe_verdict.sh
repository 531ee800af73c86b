#!/usr/bin/env bash
# One case of the probe's table: the stand-in in MODE, claiming CLAIMED_MIB
# and keeping REAL_MIB (random cells, so a byte put back wrong shows), with
# the stand-in's OPTIONs (caches, speeds). The probe must answer VERDICT
# (genuine: exit status 0; counterfeit: 1) and, for a counterfeit, the real
# size to within max(1%, 16 MiB) and KIND (wrap, drop, other); it writes
# at most 300 MiB, leaves every byte of the drive as it was and no journal.
# PR_FILL=zeros leaves the cells sparse (for the benchmark's large drives).
# VERDICT genuine-unreported or counterfeit-unreported: the report goes to a
# folder that does not exist, and the answer comes as exit status 5 or 6.
#
#   probe_verdict.sh KORVEL CHECKER COUNTERFEIT_DRIVE MODE CLAIMED_MIB REAL_MIB VERDICT KIND [OPTION...]
source "$(dirname "$0")/probe_lib.sh"
mode="$1" claimed="$2" real="$3" verdict="$4" kind="$5"
shift 5

cf_raw_setup "$mode" "$claimed" "$real" "${PR_FILL:-random}" "$@"
before="$(cf_cells_hash)"
report="$VOL_DIR/report.json" out="$VOL_DIR/out" err="$VOL_DIR/err"
case "$verdict" in
  *-unreported)
    pr_probe "$out" "$err" --report="$VOL_DIR/no-such-folder/report.json" --probe "$VOL_DEV"
    case "$verdict" in
      genuine-unreported) pr_expect_status 5 "$out" "$err" ;;
      counterfeit-unreported) pr_expect_status 6 "$out" "$err" ;;
    esac
    grep -q "no-such-folder" "$err" || { pr_show "$out" "$err"; vol_fail "standard error does not name the report"; }
    [ "$(cf_cells_hash)" = "$before" ] || vol_fail "the drive's bytes changed"
    [ -z "$(pr_journals)" ] || vol_fail "a journal was left: $(pr_journals)"
    echo "$mode $claimed/$real MiB $*: $verdict, bytes unchanged; $(vol_elapsed)"
    exit 0
    ;;
esac
pr_probe "$out" "$err" --report="$report" --probe "$VOL_DEV"
case "$verdict" in
  genuine) pr_expect_status 0 "$out" "$err" ;;
  counterfeit) pr_expect_status 1 "$out" "$err" ;;
  *) vol_fail "unknown verdict $verdict" ;;
esac

python3 "$(dirname "$0")/../damage/validate_report.py" \
  "$(dirname "$0")/../../docs/report-schema-1.json" "$report" || vol_fail "the report does not follow its schema"
got_verdict="$(cf_json "$report" 'r["probe"]["verdict"]')"
got_claimed="$(cf_json "$report" 'r["probe"]["claimed_mib"]')"
got_real="$(cf_json "$report" 'r["probe"]["real_mib"]')"
got_kind="$(cf_json "$report" 'r["probe"]["kind"]')"
cache="$(cf_json "$report" 'r["probe"]["cache_mib"]')"
seconds="$(cf_json "$report" 'r["probe"]["seconds"]')"
written="$(cf_json "$report" 'r["probe"]["written_mib"]')"
[ "$got_verdict" = "$verdict" ] || { pr_show "$out" "$err"; vol_fail "verdict $got_verdict, not $verdict"; }
[ "${PR_VERBOSE:-0}" = 0 ] || pr_show "$out" "$err"
[ "$got_claimed" = "$claimed" ] || vol_fail "claimed $got_claimed MiB, the drive claims $claimed"
if [ "$verdict" = counterfeit ]; then
  pr_within "$got_real" "$real" || vol_fail "real size $got_real MiB, the drive keeps $real"
  [ "$got_kind" = "$kind" ] || vol_fail "kind $got_kind, not $kind"
fi
python3 -c 'import sys; sys.exit(0 if float(sys.argv[1]) <= 300 else 1)' "$written" ||
  vol_fail "the probe wrote $written MiB"

after="$(cf_cells_hash)"
[ "$after" = "$before" ] || vol_fail "the drive's bytes changed"
[ -z "$(pr_journals)" ] || vol_fail "a journal was left: $(pr_journals)"
echo "$mode $claimed/$real MiB $*: $got_verdict, real $got_real MiB, kind $got_kind, cache $cache MiB," \
  "$written MiB written, ${seconds} s; bytes unchanged; $(vol_elapsed)"
