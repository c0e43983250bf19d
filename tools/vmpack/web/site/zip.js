// A small zip reader and writer for the studio's own needs: projects and
// "download all" archives are written stored (pictures and installers are
// already compressed, and storing keeps the page fast); the reader also
// takes deflated entries, inflated by the browser's DecompressionStream,
// so a project zipped again by another program still opens.

// CRC-32, eight bytes a step (a table for each byte's place), so a
// project of a gigabyte is checked in a few seconds.
const CRC_TABLES = (() => {
  const tables = new Int32Array(256 * 8);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    tables[n] = c;
  }
  for (let n = 0; n < 256; n++) {
    for (let k = 1; k < 8; k++) {
      const previous = tables[(k - 1) * 256 + n];
      tables[k * 256 + n] = tables[previous & 0xff] ^ (previous >>> 8);
    }
  }
  return tables;
})();

export function crc32(bytes, crc = 0) {
  const t = CRC_TABLES;
  let c = ~crc;
  let i = 0;
  for (const last = bytes.length - 8; i <= last; i += 8) {
    const a = c ^ (bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 | bytes[i + 3] << 24);
    c = t[1792 + (a & 0xff)] ^ t[1536 + ((a >>> 8) & 0xff)] ^ t[1280 + ((a >>> 16) & 0xff)] ^ t[1024 + (a >>> 24)] ^
      t[768 + bytes[i + 4]] ^ t[512 + bytes[i + 5]] ^ t[256 + bytes[i + 6]] ^ t[bytes[i + 7]];
  }
  for (; i < bytes.length; i++) c = t[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
  return ~c >>> 0;
}

const encoder = new TextEncoder();

// MS-DOS date and time fields for a JavaScript time.
function dosTime(date) {
  const time = (date.getHours() << 11) | (date.getMinutes() << 5) | (date.getSeconds() >> 1);
  const day = ((Math.max(date.getFullYear(), 1980) - 1980) << 9) | ((date.getMonth() + 1) << 5) | date.getDate();
  return [time, day];
}

// entries: [{name, bytes: Uint8Array} | {name, blob, crc}] in order (a
// Blob entry comes with its CRC-32, computed by the caller as it read it).
// Returns a Blob holding the archive; the bytes are not copied into one
// buffer, and a Blob entry is not read at all.
export function writeZip(entries, date = new Date()) {
  const [time, day] = dosTime(date);
  const parts = [];
  const central = [];
  let offset = 0;
  for (const entry of entries) {
    const name = encoder.encode(entry.name);
    const size = entry.blob ? entry.blob.size : entry.bytes.length;
    if (size > 0xfffffffe || offset + 30 + name.length + size > 0xfffffffe) throw new Error('a zip of 4 GiB or more cannot be written');
    const crc = entry.blob ? entry.crc : crc32(entry.bytes);
    const local = new DataView(new ArrayBuffer(30));
    local.setUint32(0, 0x04034b50, true);
    local.setUint16(4, 20, true);
    local.setUint16(6, 0x0800, true);  // names are UTF-8
    local.setUint16(8, 0, true);       // stored
    local.setUint16(10, time, true);
    local.setUint16(12, day, true);
    local.setUint32(14, crc, true);
    local.setUint32(18, size, true);
    local.setUint32(22, size, true);
    local.setUint16(26, name.length, true);
    local.setUint16(28, 0, true);
    const head = new DataView(new ArrayBuffer(46));
    head.setUint32(0, 0x02014b50, true);
    head.setUint16(4, 20, true);
    head.setUint16(6, 20, true);
    head.setUint16(8, 0x0800, true);
    head.setUint16(10, 0, true);
    head.setUint16(12, time, true);
    head.setUint16(14, day, true);
    head.setUint32(16, crc, true);
    head.setUint32(20, size, true);
    head.setUint32(24, size, true);
    head.setUint16(28, name.length, true);
    head.setUint32(42, offset, true);
    parts.push(local, name, entry.blob || entry.bytes);
    central.push(head, name);
    offset += 30 + name.length + size;
  }
  let centralSize = 0;
  for (const part of central) centralSize += part.byteLength;
  const end = new DataView(new ArrayBuffer(22));
  end.setUint32(0, 0x06054b50, true);
  end.setUint16(8, entries.length, true);
  end.setUint16(10, entries.length, true);
  end.setUint32(12, centralSize, true);
  end.setUint32(16, offset, true);
  return new Blob([...parts, ...central, end], {type: 'application/zip'});
}

// The reader trusts nothing the archive declares: every entry is read to
// its declared size and no further, entries may not share or overlap
// bytes, names may not repeat, the number of files and the size of the
// directory are bounded, and no large entry may claim to inflate further
// than real pictures and sounds compress, so a small crafted zip cannot
// make large work. Entries are listed first and read one by one, only
// those the caller asks for.

const CHUNK = 4 << 20;             // bytes read from the file at a time
const INFLATE_PIECE = 4096;        // compressed bytes inflated at a time
const BLOB_PIECE = 4 << 20;        // inflated bytes gathered before they join the entry's Blob
const LARGEST_DIRECTORY = 16 << 20;  // far more than any project's names take
// Photos and compressed sounds barely deflate, and even a BMP or WAV of a
// few colours or silence that does is far smaller than this floor.
export const RATIO_FLOOR = 16 << 20;
export const MAX_RATIO = 100;

class ZipError extends Error {}

// The entry's data [start, start + packed), CRC-checked and, when deflated,
// inflated through the browser's DecompressionStream, stopping as soon as
// the output would pass the declared size. Returns a Blob; the bytes are
// never gathered into one buffer (inflated ones join the Blob a few
// megabytes at a time), and a stored entry is not copied at all.
// onBytes(n) hears of every piece read. head, when given, is {size,
// accept(bytes)}: the entry's first size bytes go to accept before the
// rest is read, and when it returns false nothing more is read and the
// answer is null.
export async function readEntry(blob, entry, {onBytes = () => {}, head = null} = {}) {
  const {name, method, crc, packed, size, start} = entry;
  const data = blob.slice(start, start + packed);
  if (method === 0) {
    if (packed !== size) throw new ZipError(`${name}: the zip entry is damaged (its sizes disagree)`);
    if (head && !head.accept(new Uint8Array(await data.slice(0, head.size).arrayBuffer()))) return null;
    let c = 0;
    for (let at = 0; at < size; at += CHUNK) {
      const part = new Uint8Array(await data.slice(at, Math.min(size, at + CHUNK)).arrayBuffer());
      c = crc32(part, c);
      onBytes(part.length);
    }
    if (c !== crc) throw new ZipError(`${name}: the zip entry is damaged (its checksum does not match)`);
    return data;
  }
  if (method !== 8) throw new ZipError(`${name}: compressed in a way this page cannot read (method ${method})`);
  // The compressed bytes go in a few kilobytes at a time, read back
  // between pieces: a piece inflates to a few megabytes at most, so the
  // output never runs far past the declared size before it stops.
  const inflater = new DecompressionStream('deflate-raw');
  const writer = inflater.writable.getWriter();
  const reader = inflater.readable.getReader();
  let stopped = false;
  const feeding = (async () => {
    for (let at = 0; at < packed && !stopped; at += CHUNK) {
      const part = new Uint8Array(await data.slice(at, Math.min(packed, at + CHUNK)).arrayBuffer());
      for (let i = 0; i < part.length && !stopped; i += INFLATE_PIECE) await writer.write(part.subarray(i, i + INFLATE_PIECE));
    }
    if (!stopped) await writer.close();
  })();
  feeding.catch(() => {});  // a damaged stream fails the reads below too
  const stop = () => {
    stopped = true;
    reader.cancel().catch(() => {});
    writer.abort().catch(() => {});
  };
  let out = new Blob([]);
  let pending = [];
  let pendingBytes = 0;
  const firstBytes = head ? new Uint8Array(head.size) : null;
  let headDone = !head;
  let total = 0;
  let c = 0;
  try {
    for (;;) {
      const {done, value} = await reader.read();
      if (done) break;
      if (value.length > size - total) {
        throw new ZipError(`${name}: the zip entry inflates past its declared size of ${size} bytes (damaged or crafted)`);
      }
      if (!headDone) firstBytes.set(value.subarray(0, head.size - total), total);
      total += value.length;
      c = crc32(value, c);
      pending.push(value);
      pendingBytes += value.length;
      onBytes(value.length);
      if (pendingBytes >= BLOB_PIECE) {
        out = new Blob([out, ...pending]);
        pending = [];
        pendingBytes = 0;
      }
      if (!headDone && total >= head.size) {
        headDone = true;
        if (!head.accept(firstBytes)) {
          stop();
          return null;
        }
      }
    }
  } catch (error) {
    stop();
    if (error instanceof ZipError) throw error;
    throw new ZipError(`${name}: the zip entry is damaged (its compressed data does not inflate)`);
  }
  if (total !== size) throw new ZipError(`${name}: the zip entry ends after ${total} of its declared ${size} bytes (cut short?)`);
  if (c !== crc) throw new ZipError(`${name}: the zip entry is damaged (its checksum does not match)`);
  if (!headDone && !head.accept(firstBytes.subarray(0, total))) return null;
  return new Blob([out, ...pending]);
}

// A zip's entries (files only, folders skipped) from a Blob, checked as
// above but none of them read: [{name, method, crc, packed, size, start}]
// in the directory's order; or throws an Error whose message says what is
// wrong with the archive. maxFiles bounds the files it may hold.
export async function listZip(blob, {maxFiles = 0xffff} = {}) {
  const tailSize = Math.min(blob.size, 22 + 0xffff);
  const tail = new Uint8Array(await blob.slice(blob.size - tailSize).arrayBuffer());
  let at = -1;
  for (let i = tail.length - 22; i >= 0; i--) {
    if (tail[i] === 0x50 && tail[i + 1] === 0x4b && tail[i + 2] === 5 && tail[i + 3] === 6) { at = i; break; }
  }
  if (at < 0) throw new Error('not a zip file (no end of central directory)');
  const end = new DataView(tail.buffer, at);
  const count = end.getUint16(10, true);
  const centralSize = end.getUint32(12, true);
  const centralOffset = end.getUint32(16, true);
  if (centralOffset + centralSize > blob.size) throw new Error('the zip file is cut short');
  if (centralSize > LARGEST_DIRECTORY) throw new Error(`the zip file's directory is ${centralSize} bytes, larger than any project's`);
  const central = new DataView(await blob.slice(centralOffset, centralOffset + centralSize).arrayBuffer());
  const decoder = new TextDecoder('utf-8');
  const entries = [];
  const names = new Set();
  let p = 0;
  for (let n = 0; n < count; n++) {
    if (p + 46 > central.byteLength || central.getUint32(p, true) !== 0x02014b50)
      throw new Error('the zip file\'s directory is damaged');
    const nameLength = central.getUint16(p + 28, true);
    const extraLength = central.getUint16(p + 30, true);
    const commentLength = central.getUint16(p + 32, true);
    if (p + 46 + nameLength > central.byteLength) throw new Error('the zip file\'s directory is damaged');
    const entry = {
      name: decoder.decode(new Uint8Array(central.buffer, central.byteOffset + p + 46, nameLength)),
      flags: central.getUint16(p + 8, true),
      method: central.getUint16(p + 10, true),
      crc: central.getUint32(p + 16, true),
      packed: central.getUint32(p + 20, true),
      size: central.getUint32(p + 24, true),
      localOffset: central.getUint32(p + 42, true),
    };
    p += 46 + nameLength + extraLength + commentLength;
    if (entry.name.endsWith('/')) continue;
    if (names.has(entry.name)) throw new Error(`${entry.name}: the zip holds two entries of this name (damaged or crafted)`);
    names.add(entry.name);
    if (names.size > maxFiles) throw new Error(`the zip holds more than ${maxFiles} files, more than a project can`);
    if (entry.flags & 1) throw new Error(`${entry.name}: the zip entry is encrypted`);
    if (entry.size > RATIO_FLOOR && entry.size > MAX_RATIO * entry.packed) {
      throw new Error(`${entry.name}: the zip entry claims to inflate from ${entry.packed} to ${entry.size} bytes, ` +
        `more than ${MAX_RATIO} times over; no picture or sound that large compresses so well (damaged or crafted)`);
    }
    entries.push(entry);
  }
  // Each entry's local header and data must lie before the directory, and
  // no two may share a byte: one set of bytes named many times would be
  // read again for every name.
  const byPlace = [...entries].sort((a, b) => a.localOffset - b.localOffset);
  let reached = 0;
  for (const entry of byPlace) {
    if (entry.localOffset < reached) throw new Error(`${entry.name}: the zip entry overlaps another (damaged or crafted)`);
    if (entry.localOffset + 30 > centralOffset) throw new Error(`${entry.name}: the zip entry lies outside the file`);
    const local = new DataView(await blob.slice(entry.localOffset, entry.localOffset + 30).arrayBuffer());
    if (local.getUint32(0, true) !== 0x04034b50) throw new Error(`${entry.name}: the zip entry is damaged`);
    entry.start = entry.localOffset + 30 + local.getUint16(26, true) + local.getUint16(28, true);
    reached = entry.start + entry.packed;
    if (reached > centralOffset) throw new Error(`${entry.name}: the zip entry lies outside the file (cut short?)`);
  }
  return entries;
}

// Every entry of a zip, read: [{name, blob}] in the directory's order.
export async function readZip(blob, {maxFiles = 0xffff} = {}) {
  const out = [];
  for (const entry of await listZip(blob, {maxFiles})) out.push({name: entry.name, blob: await readEntry(blob, entry)});
  return out;
}
