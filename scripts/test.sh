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
# Tables of long fills on the counterfeit stand-in (label slow) run in the
# plain build only: the sanitizers see the same code in the unit tests.
run_suite address
# The thread build also leaves out the probe's table on the counterfeit
# stand-in (label probe): it runs a program without threads for minutes, the
# thread checker has nothing to look at there, the other two builds run it.
run_suite thread
# Windows: korvel.exe and the tests of the folders that build for both
# systems, cross-built with mingw-w64 and run under Wine.
bash scripts/test-windows.sh
# Fuzzing: each target for a bounded time on a copy of the seed corpus.
bash scripts/fuzz.sh
echo "all tests passed"
