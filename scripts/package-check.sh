#!/usr/bin/env bash
# Builds the Debian package from a configured build directory, lints it with
# lintian (no error allowed), installs it on this machine with dpkg, checks
# the installed program and manual page,
# and removes the package again so that the machine is left as it was.
# Needs root (dpkg); meant for CI and other throwaway machines.
#   sudo bash scripts/package-check.sh <build-dir>
set -euo pipefail

if [ $# -ne 1 ] || [ ! -f "$1/CMakeCache.txt" ]; then
  echo "usage: $0 <configured build directory>" >&2
  exit 2
fi
build="$(cd "$1" && pwd)"
if [ "$(id -u)" -ne 0 ]; then
  echo "package-check: needs root to install the package with dpkg" >&2
  exit 2
fi
# Never replace what is already there: a korvel package or a program in the
# package's place would not come back after the removal at the end.
package_state() {  # dpkg's state of korvel; empty when dpkg never heard of it
  dpkg-query -W -f='${db:Status-Status}' korvel 2>/dev/null || true
}
if [ -n "$(package_state)" ] && [ "$(package_state)" != not-installed ]; then
  echo "package-check: dpkg knows korvel already ($(package_state)); not touching it" >&2
  exit 1
fi
for path in /usr/bin/korvel /usr/share/man/man1/korvel.1 /usr/share/man/man1/korvel.1.gz \
            /usr/share/bash-completion/completions/korvel /usr/share/doc/korvel; do
  if [ -e "$path" ]; then
    echo "package-check: $path exists already; not overwriting it" >&2
    exit 1
  fi
done

failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }
step() { echo "== $*"; }

out="$build/package"
rm -rf "$out"
step "building the package"
(cd "$build" && cpack -G DEB -B "$out") >"$build/package.log" 2>&1 || {
  cat "$build/package.log" >&2
  exit 1
}
debs=("$out"/korvel_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "package-check: expected one korvel_*.deb in $out, found: ${debs[*]}" >&2
  exit 1
fi
deb="${debs[0]}"
echo "$deb"

step "checking the control fields and the contents"
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = korvel ] || fail "Package is '$(field Package)'"
[ "$(field Section)" = utils ] || fail "Section is '$(field Section)', not utils"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] ||
  fail "Architecture is '$(field Architecture)'"
depends="$(field Depends)"
grep -q 'libc6 (>= ' <<<"$depends" || fail "Depends '$depends' lacks a versioned libc6"
contents="$(dpkg-deb --contents "$deb" | awk '{print $NF}' | grep -v '/$' | sort)"
expected="$(printf '%s\n' ./usr/bin/korvel ./usr/share/man/man1/korvel.1.gz \
  ./usr/share/bash-completion/completions/korvel \
  ./usr/share/doc/korvel/copyright ./usr/share/doc/korvel/changelog.gz | sort)"
[ "$contents" = "$expected" ] ||
  fail "package holds"$'\n'"$contents"$'\n'"expected"$'\n'"$expected"

step "linting it"
# Errors fail the check; warnings and the rest are shown for whoever reads
# the log.
lintian_status=0
lintian --fail-on error --display-info --tag-display-limit 0 "$deb" >"$build/lintian.log" 2>&1 || lintian_status=$?
cat "$build/lintian.log"
[ "$lintian_status" -eq 0 ] || fail "lintian finds errors in the package (status $lintian_status)"
grep -q '^E: ' "$build/lintian.log" && fail "lintian reports errors"

step "installing it"
remove_package() {
  step "removing it"
  dpkg --purge korvel >/dev/null || echo "package-check: dpkg --purge korvel failed" >&2
}
trap remove_package EXIT
dpkg --install "$deb" >/dev/null

step "running /usr/bin/korvel with its input at an end"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"; remove_package' EXIT
status=0
LC_ALL=C KORVEL_DRIVES="T=$scratch" timeout 60 /usr/bin/korvel </dev/null >"$scratch/out" 2>&1 ||
  status=$?
[ "$status" -eq 0 ] || fail "/usr/bin/korvel </dev/null exited with $status"
grep -qF "Korvel v1.7" "$scratch/out" || fail "no banner in the output:"$'\n'"$(head -20 "$scratch/out")"
grep -qF "press Enter to exit..." "$scratch/out" || fail "the closing prompt is missing"

step "checking the installed bash completion"
bash -c 'source /usr/share/bash-completion/completions/korvel && complete -p korvel' >/dev/null ||
  fail "the installed bash completion does not set one up for korvel"

step "checking the installed manual page"
[ "$(man -w korvel)" = /usr/share/man/man1/korvel.1.gz ] ||
  fail "man -w korvel finds '$(man -w korvel 2>&1)'"
zcat /usr/share/man/man1/korvel.1.gz >"$scratch/korvel.1"
warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l -P cat /usr/share/man/man1/korvel.1.gz 2>&1 >/dev/null)"
[ -z "$warnings" ] || fail "man -l warns:"$'\n'"$warnings"
warnings="$(groff -man -ww -z "$scratch/korvel.1" 2>&1)"
[ -z "$warnings" ] || fail "groff -man -ww -z warns:"$'\n'"$warnings"
warnings="$(mandoc -T lint -W warning "$scratch/korvel.1" 2>&1)" || true
[ -z "$warnings" ] || fail "mandoc -T lint warns:"$'\n'"$warnings"

rm -rf "$scratch"
trap - EXIT
remove_package
[ ! -e /usr/bin/korvel ] || fail "/usr/bin/korvel is still there after the removal"
[ ! -e /usr/share/man/man1/korvel.1.gz ] || fail "the manual page is still there after the removal"
[ ! -e /usr/share/bash-completion/completions/korvel ] || fail "the bash completion is still there after the removal"
[ ! -e /usr/share/doc/korvel ] || fail "/usr/share/doc/korvel is still there after the removal"
if [ -n "$(package_state)" ] && [ "$(package_state)" != not-installed ]; then
  fail "dpkg still lists korvel as $(package_state)"
fi

if [ "$failed" -ne 0 ]; then
  echo "package check FAILED" >&2
  exit 1
fi
echo "package check passed: $(basename "$deb")"
