// Pictures for the tests, built in code so each shows exactly what it is about.
import { randomBytes } from 'node:crypto';
import zlib from 'node:zlib';

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc(buf) {
  let c = 0xffffffff;
  for (const byte of buf) c = CRC_TABLE[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
  const sum = Buffer.alloc(4);
  sum.writeUInt32BE(crc(body));
  return Buffer.concat([length, body, sum]);
}

/**
 * A PNG data address of the given size. By default one colour, written only for a corner of at most
 * 64 × 64 (enough for a small picture, and a header that claims a huge canvas). `corrupt` breaks the
 * compressed pixel data while keeping every chunk checksum right, so only decoding can tell. `noise`
 * fills the whole canvas with random pixels, which do not compress: a picture as large as its pixels.
 */
export function pngAddress(width, height, { corrupt = false, noise = false } = {}) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8; // bit depth
  header[9] = 2; // truecolour
  const columns = noise ? width : Math.min(width, 64);
  const rows = noise ? height : Math.min(height, 64);
  // Each row: filter type 0, then the pixels.
  const rowBytes = 1 + columns * 3;
  const raw = noise ? randomBytes(rows * rowBytes) : Buffer.alloc(rows * rowBytes, 0x40);
  for (let offset = 0; offset < raw.length; offset += rowBytes) raw[offset] = 0;
  let pixels = zlib.deflateSync(raw);
  if (corrupt) pixels = Buffer.concat([pixels.subarray(0, 2), Buffer.alloc(pixels.length - 2, 0xff)]);
  const file = Buffer.concat([
    Buffer.from('89504e470d0a1a0a', 'hex'), chunk('IHDR', header), chunk('IDAT', pixels), chunk('IEND', Buffer.alloc(0)),
  ]);
  return `data:image/png;base64,${file.toString('base64')}`;
}

/** The largest avatar the server takes: random pixels just under its 200 000-character limit. */
export const largeAvatar = () => pngAddress(216, 216, { noise: true });
