#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite: the plain
# build, then an AddressSanitizer + UndefinedBehaviorSanitizer build and a
# ThreadSanitizer build. Tests that need real loop-mounted volumes run when
# the suite runs as root.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh test
jobs="$(nproc)"

run_suite() {  # build-dir, extra cmake args...
  local dir="$1"; shift
  cmake -S . -B "$dir" -DKORVEL_BUILD_TESTS=ON "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
  (cd "$dir" && ctest --output-on-failure --no-tests=error -j"$jobs")
}

# A folder of its own: scripts/run.sh builds in build-run, a developer's
# own configuration may be in build.
run_suite build-test -DKORVEL_SANITIZE= -DKORVEL_BUILD_BENCH=ON
# The Debian package: built, installed, run once and removed again.
if [ "$(id -u)" -eq 0 ]; then bash scripts/package-check.sh build-test; fi
run_suite build-asan -DKORVEL_SANITIZE=address -DKORVEL_BUILD_BENCH=OFF
run_suite build-tsan -DKORVEL_SANITIZE=thread -DKORVEL_BUILD_BENCH=OFF
# Windows: korvel.exe and the tests of the folders that build for both
# systems, cross-built with mingw-w64 and run under Wine.
bash scripts/test-windows.sh
# Fuzzing: each target for a bounded time on a copy of the seed corpus.
bash scripts/fuzz.sh
echo "all tests passed"
