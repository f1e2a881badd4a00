#!/usr/bin/env bash
# The Linux packaging files: the desktop entry passes desktop-file-validate
# and names the program's application id as its icon; the icons are PNGs of
# their sizes, drawn from the mark as it is now.
set -uo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
id=dev.brimwater.Brimwater
entry=packaging/linux/$id.desktop
status=0
fail() {
  echo "packaging: $*" >&2
  status=1
}

if [ ! -f "$entry" ]; then
  fail "no desktop entry $entry"
else
  desktop-file-validate "$entry" || fail "$entry does not validate"
  grep -qx "Icon=$id" "$entry" || fail "$entry: Icon is not $id"
  grep -qx "Exec=brimwater" "$entry" || fail "$entry: Exec is not the program"
fi

for size in 32 128 256; do
  png=packaging/linux/icons/hicolor/${size}x${size}/apps/$id.png
  [ -f "$png" ] || {
    fail "no $png"
    continue
  }
  # The PNG header: signature, then the IHDR chunk's width and height.
  python3 - "$png" "$size" <<'PY' || fail "$png is not a $size x $size PNG"
import struct, sys
head = open(sys.argv[1], 'rb').read(33)
size = int(sys.argv[2])
ok = head[:8] == b'\x89PNG\r\n\x1a\n' and head[12:16] == b'IHDR' and struct.unpack('>II', head[16:24]) == (size, size)
sys.exit(0 if ok else 1)
PY
done
[ $status -ne 0 ] || scripts/icons.sh --check || status=1
[ $status -eq 0 ] && echo "packaging: desktop entry and icons OK"
exit $status
