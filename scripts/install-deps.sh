#!/usr/bin/env bash
# Installs the Debian packages that are missing, for one of two purposes:
#   install-deps.sh run    what building and running korvel needs (scripts/run.sh)
#   install-deps.sh test   that and everything the tests need (scripts/test.sh; the default)
set -euo pipefail
purpose="${1:-test}"
# The compiler, the build tool and CMake: all the program itself needs.
run_packages=(cmake g++ make)
# The tests: GoogleTest and Google Benchmark, loop volumes of several file
# systems, FUSE, fio, the sanitizer and fuzzer runtimes, the manual page and
# package linters, the report schema check, and the Windows cross build
# with Wine to run it.
test_packages=(libgtest-dev libbenchmark-dev
               util-linux mount e2fsprogs xfsprogs btrfs-progs exfatprogs exfat-fuse fuse3
               fio jq clang libclang-rt-14-dev groff mandoc dpkg-dev file strace lintian
               pkg-config libfuse3-dev python3 python3-jsonschema librsvg2-bin openssl
               g++-mingw-w64-x86-64-posix wine wine64 googletest)
case "$purpose" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: $0 [run|test]" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq </dev/null
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
fi
