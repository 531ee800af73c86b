#!/usr/bin/env bash
# The Windows side: first the README's three steps, which must give the ZIP
# without building any test, and a check of that ZIP; then korvel.exe and
# the Windows tests, cross-built with mingw-w64 in a folder of their own
# and run under Wine (a prefix of their own inside build-win-test, with its
# own wineserver, set up and taken down by the tests themselves).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="$(nproc)"
start=$(date +%s)
cmake -S . -B build-win --toolchain cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-win -j"$jobs" --target korvel
(cd build-win && cpack >/dev/null)
bash tests/windows/zip_check.sh build-win

# The test build (build-win-test), warnings as errors: the windows preset.
cmake --preset windows >/dev/null
cmake --build --preset windows -j"$jobs"
ctest --preset windows -j"$jobs"
echo "windows build and tests: $(( $(date +%s) - start )) s"
