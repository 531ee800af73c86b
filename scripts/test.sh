#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite: the plain
# build, then an AddressSanitizer + UndefinedBehaviorSanitizer build and a
# ThreadSanitizer build. Tests that need real loop-mounted volumes run when
# the suite runs as root.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh test
jobs="$(nproc)"

# Each build is a preset of CMakePresets.json (warnings are errors there),
# so `cmake --preset NAME` gives a developer the same build.
run_suite() {  # preset
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j"$jobs"
  ctest --preset "$1" -j"$jobs"
}

# build-test, a folder of its own: scripts/run.sh builds in build-run, a
# developer's own configuration may be in build.
run_suite plain
# The Debian package: built, installed, run once and removed again.
if [ "$(id -u)" -eq 0 ]; then bash scripts/package-check.sh build-test; fi
# The checkers make a test up to 8 times slower, so what each build runs is
# chosen by ctest labels (the presets' filters), to keep the whole run well
# within CI's time:
#   slow   a long test (a minute or more under a checker: a fill of a GiB or
#          more, a table of fills on the counterfeit stand-in) runs in the
#          plain build only. Give a test this label only where the checkers
#          still see its code: the unit tests on the in-memory platform for
#          the engine and the probe, shorter tests on real volumes for the
#          platform's side (the same calls on a small volume).
#   probe  the probe, its unit tests and its table on the stand-in: it runs
#          no threads, so the thread checker has nothing to look at there;
#          the plain and the address builds run it.
# A test's time in each build is on its "Test #N" line of the output.
run_suite address
run_suite thread
# Windows: korvel.exe and the tests of the folders that build for both
# systems, cross-built with mingw-w64 and run under Wine.
bash scripts/test-windows.sh
# Fuzzing: each target for a bounded time on a copy of the seed corpus.
bash scripts/fuzz.sh
echo "all tests passed"
