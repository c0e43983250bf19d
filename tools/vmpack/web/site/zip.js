// A small zip reader and writer for the studio's own needs: projects and
// "download all" archives are written stored (pictures and installers are
// already compressed, and storing keeps the page fast); the reader also
// takes deflated entries, inflated by the browser's DecompressionStream,
// so a project zipped again by another program still opens.

const CRC_TABLE = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

export function crc32(bytes, crc = 0) {
  let c = ~crc >>> 0;
  for (let i = 0; i < bytes.length; i++) c = CRC_TABLE[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
  return ~c >>> 0;
}

const encoder = new TextEncoder();

// MS-DOS date and time fields for a JavaScript time.
function dosTime(date) {
  const time = (date.getHours() << 11) | (date.getMinutes() << 5) | (date.getSeconds() >> 1);
  const day = ((Math.max(date.getFullYear(), 1980) - 1980) << 9) | ((date.getMonth() + 1) << 5) | date.getDate();
  return [time, day];
}

// entries: [{name, bytes: Uint8Array}] in order. Returns a Blob holding the
// archive; the bytes are not copied into one buffer.
export function writeZip(entries, date = new Date()) {
  const [time, day] = dosTime(date);
  const parts = [];
  const central = [];
  let offset = 0;
  for (const entry of entries) {
    const name = encoder.encode(entry.name);
    const size = entry.bytes.length;
    if (size > 0xfffffffe || offset > 0xfffffffe) throw new Error('a zip of 4 GiB or more cannot be written');
    const crc = crc32(entry.bytes);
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
    parts.push(local, name, entry.bytes);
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

async function inflateRaw(bytes) {
  const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate-raw'));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

// Reads a zip's entries (files only, folders skipped) from a Blob.
// Returns [{name, bytes}] or throws an Error whose message says what is
// wrong with the archive.
export async function readZip(blob) {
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
  const central = new DataView(await blob.slice(centralOffset, centralOffset + centralSize).arrayBuffer());
  const decoder = new TextDecoder('utf-8');
  const entries = [];
  let p = 0;
  for (let n = 0; n < count; n++) {
    if (p + 46 > central.byteLength || central.getUint32(p, true) !== 0x02014b50)
      throw new Error('the zip file\'s directory is damaged');
    const method = central.getUint16(p + 10, true);
    const crc = central.getUint32(p + 16, true);
    const packed = central.getUint32(p + 20, true);
    const size = central.getUint32(p + 24, true);
    const nameLength = central.getUint16(p + 28, true);
    const extraLength = central.getUint16(p + 30, true);
    const commentLength = central.getUint16(p + 32, true);
    const localOffset = central.getUint32(p + 42, true);
    const name = decoder.decode(new Uint8Array(central.buffer, central.byteOffset + p + 46, nameLength));
    p += 46 + nameLength + extraLength + commentLength;
    if (name.endsWith('/')) continue;
    const local = new DataView(await blob.slice(localOffset, localOffset + 30).arrayBuffer());
    if (local.byteLength < 30 || local.getUint32(0, true) !== 0x04034b50)
      throw new Error(`${name}: the zip entry is damaged`);
    const start = localOffset + 30 + local.getUint16(26, true) + local.getUint16(28, true);
    if (start + packed > blob.size) throw new Error(`${name}: the zip entry is cut short`);
    const raw = new Uint8Array(await blob.slice(start, start + packed).arrayBuffer());
    let bytes;
    if (method === 0) bytes = raw;
    else if (method === 8) bytes = await inflateRaw(raw);
    else throw new Error(`${name}: compressed in a way this page cannot read (method ${method})`);
    if (bytes.length !== size || crc32(bytes) !== crc) throw new Error(`${name}: the zip entry is damaged (its checksum does not match)`);
    entries.push({name, bytes});
  }
  return entries;
}
