#!/usr/bin/env bash
# Cross-builds korvel.exe and the Windows tests with mingw-w64 and runs them
# under Wine (a prefix of their own inside build-win, with its own
# wineserver, set up and taken down by the tests themselves).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="$(nproc)"
start=$(date +%s)
cmake -S . -B build-win --toolchain cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
      -DKORVEL_BUILD_TESTS=ON >/dev/null
cmake --build build-win -j"$jobs"
(cd build-win && ctest --output-on-failure --no-tests=error -j"$jobs")
(cd build-win && cpack >/dev/null)
echo "windows build and tests: $(( $(date +%s) - start )) s"
