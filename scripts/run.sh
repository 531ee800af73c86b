#!/usr/bin/env bash
# Installs what building korvel needs when it is missing (only that: the
# test tools come with scripts/test.sh), builds korvel in a folder of its
# own and starts it with the given arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh run
cmake -S . -B build-run -DKORVEL_BUILD_TESTS=OFF -DKORVEL_BUILD_BENCH=OFF >/dev/null
cmake --build build-run -j"$(nproc)" --target korvel >/dev/null
exec build-run/korvel "$@"
