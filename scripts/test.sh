#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite: the plain
# build, then an AddressSanitizer + UndefinedBehaviorSanitizer build and a
# ThreadSanitizer build. Tests that need real loop-mounted volumes run when
# the suite runs as root.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh test
jobs="$(nproc)"

run_suite() {  # build-dir, extra ctest args (quoted, may be empty), extra cmake args...
  local dir="$1" ctest_args="$2"; shift 2
  cmake -S . -B "$dir" -DKORVEL_BUILD_TESTS=ON "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
  # shellcheck disable=SC2086
  (cd "$dir" && ctest --output-on-failure --no-tests=error -j"$jobs" $ctest_args)
}

# A folder of its own: scripts/run.sh builds in build-run, a developer's
# own configuration may be in build.
run_suite build-test "" -DKORVEL_SANITIZE= -DKORVEL_BUILD_BENCH=ON
# The Debian package: built, installed, run once and removed again.
if [ "$(id -u)" -eq 0 ]; then bash scripts/package-check.sh build-test; fi
# Tables of long fills on the counterfeit stand-in (label slow) run in the
# plain build only: the sanitizers see the same code in the unit tests.
run_suite build-asan "-LE slow" -DKORVEL_SANITIZE=address -DKORVEL_BUILD_BENCH=OFF
# The probe's table on the counterfeit stand-in (label probe) runs a
# program without threads for minutes: the thread checker has nothing to
# look at there, the other two builds run it.
run_suite build-tsan "-LE probe|slow" -DKORVEL_SANITIZE=thread -DKORVEL_BUILD_BENCH=OFF
# Windows: korvel.exe and the tests of the folders that build for both
# systems, cross-built with mingw-w64 and run under Wine.
bash scripts/test-windows.sh
# Fuzzing: each target for a bounded time on a copy of the seed corpus.
bash scripts/fuzz.sh
echo "all tests passed"
