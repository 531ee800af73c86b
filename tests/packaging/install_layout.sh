#!/usr/bin/env bash
# `cmake --install` into a scratch DESTDIR puts exactly the program, its
# manual page, its bash completion, the copyright and the changelog where
# the prefix says, for the configured prefix and for others given on the
# command line.
#   install_layout.sh <build-dir> <configured-prefix> <mandir> <datadir> <completion-source> <docdir> <copyright-source>
set -uo pipefail
build="$1" configured_prefix="$2" mandir="$3" datadir="$4" completion_source="$5"
docdir="$6" copyright_source="$7"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# prefix given to --install ("" = the configured one) | prefix expected
cases=(
  "|$configured_prefix"
  "/usr|/usr"
  "/opt/korvel|/opt/korvel"
)
for entry in "${cases[@]}"; do
  given="${entry%%|*}" prefix="${entry#*|}"
  dest="$scratch/root${given//\//_}"
  args=()
  [ -n "$given" ] && args=(--prefix "$given")
  if ! DESTDIR="$dest" cmake --install "$build" "${args[@]}" >"$scratch/log" 2>&1; then
    fail "cmake --install ${args[*]} failed:"$'\n'"$(cat "$scratch/log")"
    continue
  fi

  case "$mandir" in
    /*) man_dir="$mandir" ;;
    *) man_dir="$prefix/$mandir" ;;
  esac
  case "$datadir" in
    /*) data_dir="$datadir" ;;
    *) data_dir="$prefix/$datadir" ;;
  esac
  case "$docdir" in
    /*) doc_dir="$docdir" ;;
    *) doc_dir="$prefix/$docdir" ;;
  esac
  completion="$dest$data_dir/bash-completion/completions/korvel"
  expected="$(printf '%s\n' "$dest$prefix/bin/korvel" "$dest$man_dir/man1/korvel.1" "$completion" \
    "$dest$doc_dir/copyright" "$dest$doc_dir/changelog.gz" | sort)"
  actual="$(find "$dest" ! -type d | sort)"
  [ "$actual" = "$expected" ] ||
    fail "prefix ${given:-(configured)}: installed"$'\n'"$actual"$'\n'"expected"$'\n'"$expected"

  program="$dest$prefix/bin/korvel"
  page="$dest$man_dir/man1/korvel.1"
  [ -x "$program" ] || fail "$program is not executable"
  cmp -s "$program" "$build/korvel" || fail "$program differs from the built program"
  cmp -s "$page" "$build/packaging/korvel.1" || fail "$page differs from the built manual page"
  [ "$(stat -c %a "$page")" = 644 ] || fail "$page has mode $(stat -c %a "$page"), not 644"
  cmp -s "$completion" "$completion_source" || fail "$completion differs from $completion_source"
  [ "$(stat -c %a "$completion")" = 644 ] || fail "$completion has mode $(stat -c %a "$completion"), not 644"
  cmp -s "$dest$doc_dir/copyright" "$copyright_source" || fail "the installed copyright differs from $copyright_source"
  gzip -t "$dest$doc_dir/changelog.gz" 2>/dev/null || fail "$dest$doc_dir/changelog.gz is no gzip file"
done

exit "$failed"
