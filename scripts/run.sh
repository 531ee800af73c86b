#!/usr/bin/env bash
# Installs what is missing, builds korvel and starts it with the given arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DKORVEL_BUILD_TESTS=OFF -DKORVEL_BUILD_BENCH=OFF >/dev/null
cmake --build build -j"$(nproc)" --target korvel >/dev/null
exec build/korvel "$@"
