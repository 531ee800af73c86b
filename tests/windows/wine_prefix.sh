#!/bin/bash
# wine_prefix.sh setup|cleanup PREFIX
#
# setup: a fresh Wine prefix in PREFIX (a scratch folder of the build) with
# its own wineserver kept running, so that the tests do not pay for a
# server start each; cleanup: that server stopped and the prefix removed.
set -u
action=$1
prefix=$2
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='

case $action in
  setup)
    # A prefix left by an interrupted run may hold anything: start over.
    WINEPREFIX=$prefix timeout 30 wineserver -k 2>/dev/null
    rm -rf "$prefix"
    mkdir -p "$prefix" || exit 1
    # Its own output elsewhere: a server that keeps the test's output open
    # would make the test look unfinished.
    timeout 60 wineserver -p </dev/null >/dev/null 2>&1 || exit 1
    timeout 240 wineboot -i </dev/null >/dev/null 2>&1 || { echo "wineboot failed"; exit 1; }
    [ -d "$prefix/dosdevices" ] || { echo "no dosdevices in $prefix"; exit 1; }
    ;;
  cleanup)
    timeout 30 wineserver -k </dev/null >/dev/null 2>&1
    rm -rf "$prefix"
    ;;
  *)
    echo "usage: $0 setup|cleanup PREFIX" >&2
    exit 2
    ;;
esac
