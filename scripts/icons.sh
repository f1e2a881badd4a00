#!/usr/bin/env bash
# Draws the packaging icons (32, 128 and 256 px PNGs, in the hicolor theme's
# layout) from the program's mark in packaging/linux/. The PNGs are
# committed; with --check it only tells whether they are current.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
src=$top/packaging/linux/dev.brimwater.Brimwater.svg
out=$top/packaging/linux/icons/hicolor
check=${1:-}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0
for size in 32 128 256; do
  png=$out/${size}x${size}/apps/dev.brimwater.Brimwater.png
  rsvg-convert --width "$size" --height "$size" --format png "$src" >"$tmp/$size.png"
  if [ "$check" = --check ]; then
    if ! cmp -s "$tmp/$size.png" "$png"; then
      echo "icons: $png is not drawn from $src (run scripts/icons.sh)" >&2
      status=1
    fi
  else
    mkdir -p "$(dirname "$png")"
    cp "$tmp/$size.png" "$png"
  fi
done
exit $status
