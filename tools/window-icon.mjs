#!/usr/bin/env node
// Draws the 16 x 16 default window icon (a dark rounded square in blue-grey
// tones with a green leaf and a gold tip) and writes it as a PNG inside a
// GResource tree for GTK's icon theme.
//   node tools/window-icon.mjs OUT_DIR    -> OUT_DIR/icon.gresource.xml + the PNG
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { deflateSync } from 'node:zlib';

const size = 16;
const rgba = Buffer.alloc(size * size * 4);
const set = (x, y, [r, g, b, a = 255]) => rgba.set([r, g, b, a], (y * size + x) * 4);

for (let y = 0; y < size; y++) {
  for (let x = 0; x < size; x++) {
    const shade = Math.round(4 - (y / 15) * 6);  // slightly lighter at the top
    set(x, y, [0x15 + shade, 0x18 + shade, 0x1d + shade]);
  }
}
for (const [x, y] of [[0, 0], [15, 0], [0, 15], [15, 15]]) set(x, y, [0, 0, 0, 0]);
for (const [x, y] of [[1, 0], [0, 1], [14, 0], [15, 1], [0, 14], [1, 15], [15, 14], [14, 15]]) set(x, y, [0x15, 0x18, 0x1d, 0x90]);

// The leaf: a pointed oval from row 3 to row 13, midrib darker.
for (let y = 3; y <= 13; y++) {
  const half = Math.max(0.5, 3.4 * Math.sin((Math.PI * (y - 2.4)) / 11.4));
  for (let x = 0; x < size; x++) {
    const dx = Math.abs(x + 0.5 - 8);
    if (dx <= half) set(x, y, dx < 0.6 ? [0x2c, 0x9a, 0x55] : [0x3e, 0xc4, 0x6d]);
  }
}
set(7, 2, [0xf2, 0xb8, 0x4b]);
set(8, 2, [0xf2, 0xb8, 0x4b]);
set(7, 3, [0xf2, 0xb8, 0x4b]);
set(8, 3, [0xf2, 0xb8, 0x4b]);

function crc32(bytes) {
  let c, crc = 0xffffffff;
  for (const b of bytes) {
    c = (crc ^ b) & 0xff;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    crc = (crc >>> 8) ^ c;
  }
  return (crc ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'ascii');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}
const ihdr = Buffer.alloc(13);
ihdr.writeUInt32BE(size, 0);
ihdr.writeUInt32BE(size, 4);
ihdr.set([8, 6, 0, 0, 0], 8);  // 8 bits, RGBA
const rows = Buffer.concat(
  Array.from({ length: size }, (_, y) => Buffer.concat([Buffer.from([0]), rgba.subarray(y * size * 4, (y + 1) * size * 4)])),
);
const png = Buffer.concat([
  Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
  chunk('IHDR', ihdr),
  chunk('IDAT', deflateSync(rows)),
  chunk('IEND', Buffer.alloc(0)),
]);

const out = process.argv[2];
const rel = 'icons/hicolor/16x16/apps/dev.brimwater.Brimwater.png';
mkdirSync(join(out, 'icons/hicolor/16x16/apps'), { recursive: true });
writeFileSync(join(out, rel), png);
writeFileSync(
  join(out, 'icon.gresource.xml'),
  `<?xml version="1.0" encoding="UTF-8"?>\n<gresources>\n  <gresource prefix="/dev/brimwater/Brimwater">\n    <file>${rel}</file>\n  </gresource>\n</gresources>\n`,
);
