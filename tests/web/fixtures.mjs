// Test inputs the studio tests make for themselves: a picture of known
// colour blocks (PNG), the demo pictures and chime, a picture that does not
// decode, and the native toolkit's answers for the same inputs.
import {execFileSync, spawnSync} from 'node:child_process';
import {mkdirSync, writeFileSync} from 'node:fs';
import {join} from 'node:path';
import {deflateSync, crc32} from 'node:zlib';
import {ROOT} from './harness.mjs';

function pngChunk(kind, data) {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(kind, 4, 'latin1');
  data.copy(out, 8);
  out.writeUInt32BE(crc32(Buffer.concat([Buffer.from(kind, 'latin1'), data])), 8 + data.length);
  return out;
}

// A width x height RGB PNG; colour(x, y) gives [r, g, b].
export function writePng(path, width, height, colour) {
  const rows = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; y++) {
    const at = y * (width * 3 + 1);
    for (let x = 0; x < width; x++) rows.set(colour(x, y), at + 1 + x * 3);
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  writeFileSync(path, Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    pngChunk('IHDR', header), pngChunk('IDAT', deflateSync(rows)), pngChunk('IEND', Buffer.alloc(0))]));
}

export const RED = [220, 30, 30];
export const BLUE = [30, 60, 220];

// folder/pictures: 0-blocks.png (400x200, left half red, right half blue,
// so it fills a 1280x720 window's width between black bands of 40 pixels)
// and the demo pictures; folder/sounds: the demo chime.
export function makeMedia(folder) {
  execFileSync('python3', [join(ROOT, 'scripts/make_demo_media.py'), folder]);
  writePng(join(folder, 'pictures', '0-blocks.png'), 400, 200, (x) => (x < 200 ? RED : BLUE));
  mkdirSync(join(folder, 'refused'), {recursive: true});
  writeFileSync(join(folder, 'refused', 'broken.jpg'), Buffer.from('not a picture at all, only words'));
  return {pictures: join(folder, 'pictures'), sounds: join(folder, 'sounds'), broken: join(folder, 'refused', 'broken.jpg')};
}

// Runs vmpack with an argument vector; {status, stdout, stderr}.
export function vmpack(binary, args, cwd) {
  const run = spawnSync(binary, args, {cwd, encoding: 'utf8', env: {...process.env, ASAN_OPTIONS: 'detect_leaks=0'}});
  return {status: run.status, stdout: run.stdout, stderr: run.stderr};
}

// A 2 x 2 grey TIFF, uncompressed, in one strip: the smallest the
// slideshow takes.
export function writeTiff(path) {
  const entries = [[256, 3, 2], [257, 3, 2], [258, 3, 8], [259, 3, 1], [262, 3, 1], [273, 4, 126], [277, 3, 1],
    [278, 3, 2], [279, 4, 4]];
  const out = Buffer.alloc(126 + 4);
  out.write('II', 0, 'latin1');
  out.writeUInt16LE(42, 2);
  out.writeUInt32LE(8, 4);
  out.writeUInt16LE(entries.length, 8);
  entries.forEach(([tag, type, value], n) => {
    const at = 10 + 12 * n;
    out.writeUInt16LE(tag, at);
    out.writeUInt16LE(type, at + 2);
    out.writeUInt32LE(1, at + 4);
    if (type === 3) out.writeUInt16LE(value, at + 8); else out.writeUInt32LE(value, at + 8);
  });
  // The next directory's offset (none) is at 118; the pixels follow at 126.
  out.set([0x20, 0x60, 0xA0, 0xE0], 126);
  writeFileSync(path, out);
}
