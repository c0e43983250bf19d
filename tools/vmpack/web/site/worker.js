// The studio's worker: every byte of work (checking pictures, building,
// reading, verifying and extracting installers, zipping) runs here, in
// the toolkit's own core compiled to WebAssembly, so the page stays
// responsive. Files are read with FileReaderSync: a dropped installer in
// slices as the core asks for them, never whole into the core's memory.
//
// Messages in: {id, op, args}. Out: {id, progress: {done, total, label}}
// while working, then {id, ok: true, result} or {id, ok: false, error}.
// An error with fatal set means the core stopped (it ran out of memory,
// say): the page starts a fresh worker.
import createStudioCore from './studio_core.mjs';
import {writeZip, readZip} from './zip.js';
import {readProject} from './project_file.js';

const reader = new FileReaderSync();
let core = null;
let limits = null;  // the core's own: how many media files a build holds, and so on
let fatal = false;
const ready = createStudioCore().then((module) => { core = module; limits = core.limits(); });

function readWhole(file) {
  return new Uint8Array(reader.readAsArrayBuffer(file));
}

// The three Windows programs every slideshow installer packs, served
// beside the page; fetched once.
let programs = null;
async function windowsPrograms() {
  if (programs) return programs;
  const names = ['vminst.exe', 'Slideshow.scr', 'UNINSTAL.exe'];
  const bytes = await Promise.all(names.map(async (name) => {
    const response = await fetch(name);
    if (!response.ok) throw new Error(`${name}: cannot be loaded from the page's folder (${response.status}); scripts/build.sh puts it there`);
    return new Uint8Array(await response.arrayBuffer());
  }));
  programs = {stub: bytes[0], saver: bytes[1], uninstaller: bytes[2], names};
  return programs;
}

// The slices of a dropped installer, as the core's byte source asks for them.
function sliceReader(file) {
  return {
    size: file.size,
    readInto(position, view) {
      const end = Math.min(file.size, position + view.length);
      const bytes = new Uint8Array(reader.readAsArrayBuffer(file.slice(position, end)));
      view.set(bytes);
      return bytes.length;
    },
  };
}

function failure(result) {
  const error = new Error(result.message);
  error.kind = result.kind;
  return error;
}

let opened = null;  // {file, name}: the installer the core holds open

const ops = {
  // A batch in the order vmpack takes a folder's files (names it skips
  // left out), each checked as the build checks a picture or a sound, with
  // vmpack's own message when refused. Only a head of each file is read: a
  // file too large to pack is refused by its size, unread.
  async checkFiles({files}, progress) {
    const order = core.folderOrder(files.map(({name}) => name));
    return order.map((index, n) => {
      const {name, file, kind} = files[index];
      const head = new Uint8Array(reader.readAsArrayBuffer(file.slice(0, Math.min(file.size, limits.mediaCheckHead))));
      const result = core.checkMediaHead(name, head, file.size, kind === 'picture');
      progress(n + 1, order.length, name);
      return result.ok ? {index, ok: true} : {index, ok: false, message: result.message};
    });
  },

  async plan({pictures, sounds, sizes, settings}) {
    const p = await windowsPrograms();
    return core.slideshowPlan({pictures, sounds, sizes, settings, saverSize: p.saver.length,
      uninstallerSize: p.uninstaller.length, stubSize: p.stub.length});
  },

  async build(args, progress) {
    const p = await windowsPrograms();
    const read = (list) => list.map(({name, file}) => ({name, bytes: readWhole(file)}));
    const request = {
      name: args.name, licenceName: args.licenceName, licence: args.licence,
      settings: args.settings, stub: p.stub, saver: p.saver, uninstaller: p.uninstaller,
      stubName: p.names[0], saverName: p.names[1], uninstallerName: p.names[2],
      pictures: read(args.pictures), sounds: read(args.sounds),
      progress: (done, total, label) => progress(done, total, label),
    };
    const result = core.buildSlideshow(request);
    if (!result.ok) throw failure(result);
    return {installer: new Blob([result.installer], {type: 'application/octet-stream'}), records: result.records};
  },

  async open({file, name}) {
    opened = null;
    core.closeInstaller();
    const result = core.openInstaller(sliceReader(file), name);
    if (!result.ok) return {ok: false, kind: result.kind, message: result.message};
    opened = {file, name};
    return {ok: true, listing: result.listing};
  },

  // Each record's outcome goes to the page in batches (a message each
  // 50 ms at most), so thousands of small records cost the page few
  // messages and redraws.
  async verify(args, progress) {
    if (!opened) throw new Error('no installer is open');
    let batch = [];
    let sent = performance.now();
    const flush = () => {
      if (batch.length) self.postMessage({id: args.id, checks: batch});
      batch = [];
      sent = performance.now();
    };
    const damaged = core.verifyInstaller((done, total, label) => progress(done, total, label), (check) => {
      batch.push(check);
      if (performance.now() - sent >= 50) flush();
    });
    flush();
    return {damaged};
  },

  // The pictures of one page of the table, for thumbnails: [{index, blob}].
  async thumbnails({indexes}, progress) {
    if (!opened) throw new Error('no installer is open');
    return indexes.map((index, n) => {
      const result = core.extractRecord(index, () => {});
      progress(n + 1, indexes.length, result.ok ? result.name : '');
      return result.ok ? {index, blob: new Blob([result.bytes])} : {index, message: result.message};
    });
  },

  async extract({index}, progress) {
    if (!opened) throw new Error('no installer is open');
    const result = core.extractRecord(index, (done, total) => progress(done, total, ''));
    if (!result.ok) throw failure(result);
    return {name: result.name, blob: new Blob([result.bytes])};
  },

  async extractAll(args, progress) {
    if (!opened) throw new Error('no installer is open');
    const count = core.openedRecordCount();
    const entries = [];
    for (let index = 0; index < count; index++) {
      const result = core.extractRecord(index, (done, total) => progress(index + (total ? done / total : 0), count, ''));
      if (!result.ok) throw failure(result);
      entries.push({name: result.name, bytes: result.bytes});
      progress(index + 1, count, result.name);
    }
    return {blob: writeZip(entries)};
  },

  async fit({width, height, areaWidth, areaHeight}) {
    return core.fitPicture(width, height, areaWidth, areaHeight);
  },

  async zipProject({entries}) {
    return {blob: writeZip(entries.map(({name, file, text}) => ({
      name, bytes: file ? readWhole(file) : new TextEncoder().encode(text)})))};
  },

  // A project zip: no more files than a project holds, each read to its
  // declared size and no further, with progress for every entry; then
  // its build file, with no more pictures and sounds than a build holds.
  async readProject({file}, progress) {
    const entries = await readZip(file, {maxFiles: limits.maxMediaFiles + 2, onProgress: progress});
    return readProject(entries, {maxItems: limits.maxMediaFiles, maxBuildFileSize: limits.maxBuildFileSize,
      maxLicenceFileSize: limits.maxLicenceFileSize});
  },
};

// How much memory the core holds (the benchmark reads it: a dropped
// installer must not end up whole in it).
self.coreMemoryBytes = () => (core ? core.HEAPU8.length : 0);

self.onmessage = async (event) => {
  const {id, op, args} = event.data;
  if (fatal) {
    self.postMessage({id, ok: false, fatal: true, error: 'the studio\'s core stopped; reload the page'});
    return;
  }
  let lastShown = 0;
  const progress = (done, total, label) => {
    const now = performance.now();
    if (now - lastShown < 50 && done < total) return;
    lastShown = now;
    self.postMessage({id, progress: {done, total, label}});
  };
  try {
    await ready;
    const result = await ops[op]({...args, id}, progress);
    self.postMessage({id, ok: true, result});
  } catch (error) {
    // A trap or abort inside the core leaves it unusable.
    if (error instanceof WebAssembly.RuntimeError || (core && core.ABORT)) fatal = true;
    self.postMessage({id, ok: false, fatal, kind: error.kind, error: String(error && error.message || error)});
  }
};
