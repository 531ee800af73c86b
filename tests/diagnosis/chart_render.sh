#!/usr/bin/env bash
# The charts of a verify with missing MiB, of a run a signal stopped, of a
# refused run, and of the three as drives tested at once (three panels),
# render with rsvg-convert, without a complaint, to PNGs of the chart's size
# (the batch's three times as high). KORVEL_CHART_PNG_DIR keeps them there
# to be looked at.
#
#   chart_render.sh CHART_SAMPLES
set -euo pipefail
samples="$1"
command -v rsvg-convert >/dev/null || { echo "rsvg-convert is not installed (scripts/install-deps.sh test)"; exit 77; }
if [ -n "${KORVEL_CHART_PNG_DIR:-}" ]; then
  out="$KORVEL_CHART_PNG_DIR"
  mkdir -p "$out"
else
  out="$(mktemp -d)"
  trap 'rm -rf "$out"' EXIT
fi
"$samples" "$out"
# batch.svg: the three runs as drives tested at once, one panel each.
for name in missing stopped refused batch; do
  if ! rsvg-convert -o "$out/$name.png" "$out/$name.svg" 2>"$out/$name.err" || [ -s "$out/$name.err" ]; then
    echo "FAIL: $name.svg did not render:"; cat "$out/$name.err"; exit 1
  fi
  # PNG signature, then the IHDR chunk's width and height (big-endian).
  header="$(od -A n -t x1 -N 24 "$out/$name.png" | tr -d ' \n')"
  [ "${header:0:16}" = "89504e470d0a1a0a" ] || { echo "FAIL: $name.png is no PNG"; exit 1; }
  size="$((16#${header:32:8}))x$((16#${header:40:8}))"
  want=960x460
  [ "$name" = batch ] && want=960x1380
  [ "$size" = "$want" ] || { echo "FAIL: $name.png is $size, not $want"; exit 1; }
  echo "$name: $size, $(stat -c %s "$out/$name.png") bytes"
done
