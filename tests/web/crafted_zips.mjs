// Project zips crafted the ways a reader must refuse, each small, each a
// project the studio would otherwise open: a build file and pictures. The
// studio's browser tests open each and expect a plain refusal; the zip
// reader is JavaScript, so these stand in for a fuzz target of it.
import {deflateRawSync, crc32, constants as zlibConstants} from 'node:zlib';

// A zip from local entries and a directory that names them as it likes:
// locals [{name, data, method, size, crc}] (data as stored), central
// [{name, local, size?, offset?}] (local: the index of the entry it names;
// size and offset override what it declares).
export function craftZip(locals, central) {
  const parts = [];
  const offsets = [];
  let at = 0;
  for (const l of locals) {
    const name = Buffer.from(l.name);
    const head = Buffer.alloc(30);
    head.writeUInt32LE(0x04034b50, 0);
    head.writeUInt16LE(20, 4);
    head.writeUInt16LE(0x0800, 6);
    head.writeUInt16LE(l.method, 8);
    head.writeUInt32LE(l.crc, 14);
    head.writeUInt32LE(l.data.length, 18);
    head.writeUInt32LE(l.size, 22);
    head.writeUInt16LE(name.length, 26);
    offsets.push(at);
    parts.push(head, name, l.data);
    at += 30 + name.length + l.data.length;
  }
  const centralStart = at;
  for (const c of central) {
    const l = locals[c.local];
    const name = Buffer.from(c.name);
    const head = Buffer.alloc(46);
    head.writeUInt32LE(0x02014b50, 0);
    head.writeUInt16LE(20, 4);
    head.writeUInt16LE(20, 6);
    head.writeUInt16LE(0x0800, 8);
    head.writeUInt16LE(l.method, 10);
    head.writeUInt32LE(l.crc, 16);
    head.writeUInt32LE(l.data.length, 20);
    head.writeUInt32LE(c.size ?? l.size, 24);
    head.writeUInt16LE(name.length, 28);
    head.writeUInt32LE(c.offset ?? offsets[c.local], 42);
    parts.push(head, name);
    at += 46 + name.length;
  }
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(central.length, 8);
  end.writeUInt16LE(central.length, 10);
  end.writeUInt32LE(at - centralStart, 12);
  end.writeUInt32LE(centralStart, 16);
  return Buffer.concat([...parts, end]);
}

const stored = (name, data) => ({name, data, method: 0, size: data.length, crc: crc32(data)});
const deflated = (name, data) => ({name, data: deflateRawSync(data), method: 8, size: data.length, crc: crc32(data)});
const buildFile = (lines) => stored('slideshow.ini', Buffer.from(
  ['[package]', 'name = Crafted', '[slideshow]', ...lines, ''].join('\r\n')));
const each = (n, f) => Array.from({length: n}, (_, i) => f(i));

// [{what, zip, message}]: message is a part of the refusal the page must show.
// picture: the bytes of a small picture the studio accepts.
export function craftedZips(picture) {
  // A picture padded to a megabyte: deflated, it stays a few kilobytes.
  const padded = Buffer.concat([picture, Buffer.alloc((1 << 20) - picture.length)]);
  const names8 = each(8, (i) => `pictures/p${i}.png`);
  return [
    {what: 'one deflated entry named by several directory entries',
      zip: craftZip([buildFile(names8.map((n) => `pictures = ${n}`)), deflated('pictures/p0.png', padded)],
        [{name: 'slideshow.ini', local: 0}, ...names8.map((name) => ({name, local: 1}))]),
      message: 'pictures/p1.png: the zip entry overlaps another'},
    {what: 'a stored entry named 2,000 times',
      zip: craftZip([buildFile(['pictures = pictures/p.png']), stored('pictures/p.png', picture)],
        [{name: 'slideshow.ini', local: 0}, ...each(2000, () => ({name: 'pictures/p.png', local: 1}))]),
      message: 'pictures/p.png: the zip holds two entries of this name'},
    {what: 'a build file naming one folder 2,000 times',
      zip: craftZip([buildFile(each(2000, () => 'pictures = pictures')), ...each(10, (i) => stored(`pictures/p${i}.png`, picture))],
        each(11, (i) => ({name: i === 0 ? 'slideshow.ini' : `pictures/p${i - 1}.png`, local: i}))),
      message: 'slideshow.ini: pictures = pictures: the project would hold more than 10000 pictures and sounds'},
    {what: 'an entry inflating past its declared size',
      zip: craftZip([buildFile(['pictures = pictures/p.png']), deflated('pictures/p.png', Buffer.alloc(64 << 20))],
        [{name: 'slideshow.ini', local: 0}, {name: 'pictures/p.png', local: 1, size: picture.length}]),
      message: `pictures/p.png: the zip entry inflates past its declared size of ${picture.length} bytes`},
    {what: 'an entry ending short of its declared size',
      zip: craftZip([buildFile(['pictures = pictures/p.png']), deflated('pictures/p.png', picture)],
        [{name: 'slideshow.ini', local: 0}, {name: 'pictures/p.png', local: 1, size: picture.length + 1000}]),
      message: `pictures/p.png: the zip entry ends after ${picture.length} of its declared ${picture.length + 1000} bytes`},
    {what: 'an entry outside the file',
      zip: craftZip([buildFile(['pictures = pictures/p.png']), stored('pictures/p.png', picture)],
        [{name: 'slideshow.ini', local: 0}, {name: 'pictures/p.png', local: 1, offset: 0x7000000}]),
      message: 'pictures/p.png: the zip entry lies outside the file'},
  ];
}

// A deflate stream of n * 64 MiB of zeros and its CRC-32, made cheaply: the
// deflated 64 MiB ends on a byte boundary (a sync flush) and needs nothing
// before it, so copies of it follow one another, then an empty last block.
function deflatedZeros(pieces) {
  const zeros = Buffer.alloc(64 << 20);
  const piece = deflateRawSync(zeros, {finishFlush: zlibConstants.Z_SYNC_FLUSH});
  let crc = 0;
  for (let i = 0; i < pieces; i++) crc = crc32(zeros, crc);
  return {data: Buffer.concat([...each(pieces, () => piece), deflateRawSync(Buffer.alloc(0))]), size: pieces * zeros.length, crc};
}

// [{what, zip, message, leftOut?}]: honest zips (no overlap, no repeated
// name, every size true) whose entries inflate to far more than their
// bytes. message: a part of the page's refusal; leftOut: instead, the
// project opens with that entry left out, in that group.
export function zipBombs(picture) {
  const gib2 = deflatedZeros(32);  // 2 GiB
  const zeros = (name, {data, size, crc}) => ({name, data, method: 8, size, crc});
  const project = (lines, locals) => craftZip([buildFile(lines), ...locals], [{name: 'slideshow.ini', local: 0},
    ...locals.map((l, i) => ({name: l.name, local: i + 1}))]);
  const named = zeros('pictures/zeros.png', gib2);
  const unnamed = zeros('extra/zeros.bin', gib2);
  // Under the floor of the ratio rule, so read until its head is checked.
  const small = {...zeros('pictures/zeros.png', {data: deflateRawSync(Buffer.alloc(12 << 20)), size: 12 << 20,
    crc: crc32(Buffer.alloc(12 << 20))})};
  const ratio = `claims to inflate from ${gib2.data.length} to ${gib2.size} bytes`;
  return [
    {what: '2 GiB of zeros named by the build file',
      zip: project(['pictures = pictures/zeros.png', 'pictures = pictures/p.png'], [named, stored('pictures/p.png', picture)]),
      message: `pictures/zeros.png: the zip entry ${ratio}`},
    {what: '2 GiB of zeros the build file never names',
      zip: project(['pictures = pictures/p.png'], [stored('pictures/p.png', picture), unnamed]),
      message: `extra/zeros.bin: the zip entry ${ratio}`},
    {what: '12 MiB of zeros named as a picture',
      zip: project(['pictures = pictures/zeros.png', 'pictures = pictures/p.png'], [small, stored('pictures/p.png', picture)]),
      leftOut: 'damaged'},
  ];
}
