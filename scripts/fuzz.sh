#!/bin/sh
# Builds the libFuzzer harnesses with clang and runs each one for a bounded
# time on a scratch copy of its seed corpus. Fails on any crash, failed
# check, leak, hang (one input running longer than 10 s) or memory blow-up;
# the input that did it is kept and its path printed.
#
# Environment: FUZZ_SECONDS (default 60) per harness, FUZZ_BUILD_DIR
# (default build-fuzz in the source tree), FUZZ_TARGETS to run only some.
set -eu

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${FUZZ_BUILD_DIR:-$source_dir/build-fuzz}
seconds=${FUZZ_SECONDS:-60}
targets=${FUZZ_TARGETS:-"fuzz_settings fuzz_drive_override fuzz_mount_table fuzz_sysfs_text fuzz_drive_lines fuzz_probe_journal"}

# The fuzz preset: clang, AddressSanitizer, warnings as errors.
cmake -S "$source_dir" --preset fuzz -B "$build_dir" >/dev/null
cmake --build "$build_dir" -j2 --target korvel_fuzzers

scratch=$(mktemp -d "${TMPDIR:-/tmp}/korvel-fuzz.XXXXXX")
failed=""
for target in $targets; do
  work="$scratch/$target"
  mkdir -p "$work/artifacts"
  # The harnesses may make their own scratch files; they go here too.
  cp -R "$source_dir/tests/fuzz/corpus/$target" "$work/corpus"
  status=0
  # The outer timeout only guards against the fuzzer itself not stopping.
  TMPDIR="$work" timeout $((seconds + 300)) "$build_dir/tests/fuzz/$target" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$work/artifacts/" -print_final_stats=1 \
    "$work/corpus" >"$work/log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -n 1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/log" | tail -n 1)
  corpus=$(ls "$work/corpus" | wc -l)
  if [ "$status" -eq 0 ]; then
    echo "$target: ok, ${runs:-?} executions (${speed:-?}/s), corpus $corpus"
  else
    echo "$target: FAILED (exit status $status); log: $work/log"
    grep -E 'ERROR|check failed|SUMMARY|Test unit written' "$work/log" | head -n 10 || true
    failed="$failed $target"
  fi
done

if [ -n "$failed" ]; then
  echo "fuzzing failed:$failed (inputs and logs kept in $scratch)"
  exit 1
fi
rm -rf "$scratch"
echo "fuzzing passed"
