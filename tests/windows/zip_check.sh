#!/bin/bash
# zip_check.sh BUILD_DIR
#
# The ZIP that the README's three Windows steps make in BUILD_DIR: built
# without GoogleTest or any test program, holding exactly korvel.exe (the
# one built), README.txt and LICENSE.txt, both texts with CR LF line ends,
# the readme covering the options, the licence the MIT one.
set -u
build=$1
failed=0
fail() { echo "FAIL: $*"; failed=1; }

[ -e "$build/googletest" ] && fail "cpack built GoogleTest in $build"
tests=$(find "$build" -name '*_tests.exe' | head -5)
[ -z "$tests" ] || fail "cpack built test programs: $tests"

zips=("$build"/korvel-*-win64.zip)
[ ${#zips[@]} -eq 1 ] && [ -f "${zips[0]}" ] || { echo "FAIL: no single ZIP in $build: ${zips[*]}"; exit 1; }
python3 - "${zips[0]}" "$build/korvel.exe" <<'PY' || failed=1
import sys, zipfile
archive, built = sys.argv[1], sys.argv[2]
ok = True
def fail(text):
    global ok
    print("FAIL: " + text)
    ok = False
with zipfile.ZipFile(archive) as z:
    names = sorted(z.namelist())
    if names != ["LICENSE.txt", "README.txt", "korvel.exe"]:
        fail("the ZIP holds %s" % names)
    else:
        if z.read("korvel.exe") != open(built, "rb").read():
            fail("korvel.exe in the ZIP is not the one built")
        for name in ("README.txt", "LICENSE.txt"):
            text = z.read(name)
            if text.count(b"\n") == 0 or text.count(b"\n") != text.count(b"\r\n"):
                fail(name + " does not end every line with CR LF")
        readme = z.read("README.txt").decode("ascii")
        for word in ("korvel E:", "--drives", "--report", "--chart", "--fail-fast", "LICENSE.txt"):
            if word not in readme:
                fail("README.txt does not cover " + word)
        licence = z.read("LICENSE.txt").decode("ascii")
        for words in ("MIT License", "Copyright (c) 2026 the Korvel authors"):
            if words not in licence:
                fail("LICENSE.txt lacks " + words)
sys.exit(0 if ok else 1)
PY
exit "$failed"
