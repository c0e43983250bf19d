// The studio's worker: every byte of work (checking pictures, building,
// reading, verifying and extracting installers, zipping) runs here, in
// the toolkit's own core compiled to WebAssembly, so the page stays
// responsive. The core reads with FileReaderSync: a dropped installer in
// slices as the core asks for them, never whole into the core's memory,
// and the pictures and sounds of a build the same way, one file open at a
// time, the build a file per turn of the worker's loop; the installer
// leaves the core in parts, as Blobs the page joins.
// What the worker reads for itself (the heads it checks, the files it
// checksums for a project) comes through streams, in the browser's own
// small chunks: a whole read makes a new buffer of each file's bytes, and
// thousands of those wait for the garbage collector, so the page's memory
// would grow with the collection.
//
// Messages in: {id, op, args}. Out: {id, progress: {done, total, label, files?, phase?}}
// while working, then {id, ok: true, result} or {id, ok: false, error}.
// An error with fatal set means the core stopped (it ran out of memory,
// say): the page starts a fresh worker.
import createStudioCore from './studio_core.mjs';
import {writeZip, listZip, readEntry, crc32} from './zip.js';
import {buildFileOf, findProjectFiles} from './project_file.js';

const reader = new FileReaderSync();
const LEFT_OUT_SHOWN = 200;  // files named under each reason; the rest are counted
const HEADS_AT_ONCE = 16;    // files read at once when checking: their reads overlap
const SUMS_AT_ONCE = 4;      // files read at once when checksumming a project's files
const PROJECT_BYTES = 2 ** 32;  // a project's files, inflated, as a zip holds at most
let core = null;
let limits = null;  // the core's own: how many media files a build holds, and so on
let fatal = false;
const ready = createStudioCore().then((module) => { core = module; limits = core.limits(); });

// The three Windows programs every slideshow installer packs, served
// beside the page; fetched once, kept as Blobs the build reads in slices.
let programs = null;
async function windowsPrograms() {
  if (programs) return programs;
  // Each address spelled out, so the single-file release can give its own.
  const addresses = [new URL('vminst.exe', import.meta.url), new URL('Slideshow.scr', import.meta.url),
    new URL('UNINSTAL.exe', import.meta.url)];
  const names = ['vminst.exe', 'Slideshow.scr', 'UNINSTAL.exe'];
  const blobs = await Promise.all(names.map(async (name, at) => {
    const response = await fetch(addresses[at]);
    if (!response.ok) throw new Error(`${name}: cannot be loaded from the page's folder (${response.status}); scripts/build.sh puts it there`);
    return response.blob();
  }));
  programs = {stub: blobs[0], saver: blobs[1], uninstaller: blobs[2], names};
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

// The slices of a build's input. A file that can no longer be read (moved
// or changed since it was added) reads short, so the core says it changed
// while it was read; counted(n) hears of every slice read.
function inputReader({name, file}, counted = () => {}) {
  return {
    name, size: file.size,
    reader: {
      size: file.size,
      readInto(position, view) {
        let bytes;
        try {
          bytes = new Uint8Array(reader.readAsArrayBuffer(file.slice(position, Math.min(file.size, position + view.length))));
        } catch {
          return 0;
        }
        view.set(bytes);
        counted(bytes.length);
        return bytes.length;
      },
    },
  };
}

// Lets the worker's own loop run once. A long job of the core is taken a
// file at a time with a turn between files: only in its loop does the
// browser let go of the buffers a file's reads left behind.
const turns = new MessageChannel();
function nextTurn() {
  return new Promise((resolve) => {
    turns.port1.onmessage = () => resolve();
    turns.port2.postMessage(null);
  });
}

function unreadable(name) {
  return new Error(`${name}: could not be read; it was moved or changed after it was added. Remove it and add it again.`);
}

// Hands blob's bytes to onChunk in the chunks its stream gives, and
// returns how many there were. A file moved or changed since it was added
// cannot be read: that is said in plain words.
async function readChunks(blob, name, onChunk) {
  const chunks = blob.stream().getReader();
  let read = 0;
  for (;;) {
    let next;
    try {
      next = await chunks.read();
    } catch {
      throw unreadable(name);
    }
    if (next.done) return read;
    read += next.value.length;
    onChunk(next.value);
  }
}

// Runs work(0) to work(count - 1), at most limit of them at once; the
// first failure stops the rest from starting and is thrown.
async function eachAtOnce(count, limit, work) {
  let next = 0;
  let failed = false;
  const lane = async () => {
    while (!failed && next < count) {
      try {
        await work(next++);
      } catch (error) {
        failed = true;
        throw error;
      }
    }
  };
  await Promise.all(Array.from({length: Math.min(limit, count)}, lane));
}

function failure(result) {
  const error = new Error(result.message);
  error.kind = result.kind;
  return error;
}

let opened = null;  // {file, name}: the installer the core holds open
let working = '';   // the file the build is at, for a message if the core stops
let staged = [];    // [{name, file, kind}]: the files the next check takes

const ops = {
  // The files come in slices first (stageFiles), as handing a dropped
  // file over takes the page's thread a while each.
  async stageFiles({files}) {
    staged.push(...files);
    return staged.length;
  },

  // The staged batch, in the order vmpack takes a folder's files, each checked as
  // the build checks a picture or a sound, with vmpack's own message when
  // refused. Names vmpack skips in a folder (hidden and system files) come
  // back as skipped, and files already listed (known: their keys) or given
  // twice as duplicates, with the sub-folders the batch came with, as
  // leftOut, each in vmpack's group. Every size and key is taken here, as asking a
  // dropped file its size can wait on the disk. Only a head of each file is
  // read, a few files at a time: a file too large to pack is refused by its
  // size, unread.
  async checkFiles({known, subfolders}, progress) {
    const files = staged;
    staged = [];
    const sizes = files.map(({file}) => file.size);
    const keys = files.map(({name, file}, index) => `${name}\u0000${sizes[index]}\u0000${file.lastModified}`);
    const seen = new Set(known);
    const duplicates = [];
    const fresh = [];
    files.forEach((_, index) => {
      if (seen.has(keys[index])) duplicates.push(index);
      else fresh.push(index);
      seen.add(keys[index]);
    });
    const order = core.folderOrder(fresh.map((index) => files[index].name)).map((at) => fresh[at]);
    const kept = new Set(order);
    const skipped = fresh.filter((index) => !kept.has(index));
    const heads = order.map((index) => Math.min(sizes[index], limits.mediaCheckHead));
    const bytes = heads.reduce((sum, n) => sum + n, 0);
    // Each read in flight fills a buffer of its own, kept for the file
    // read after it: file n goes into buffer n % HEADS_AT_ONCE, which the
    // file before it there has left by the time n starts.
    const buffers = Array.from({length: HEADS_AT_ONCE}, () => new Uint8Array(0));
    const reading = order.map(() => null);
    const startReading = (n) => {
      if (n >= order.length) return;
      const at = n % HEADS_AT_ONCE;
      if (buffers[at].length < heads[n]) buffers[at] = new Uint8Array(heads[n]);
      const into = buffers[at];
      const {name, file} = files[order[n]];
      let filled = 0;
      reading[n] = readChunks(file.slice(0, heads[n]), name, (chunk) => {
        into.set(chunk.subarray(0, heads[n] - filled), filled);
        filled = Math.min(heads[n], filled + chunk.length);
      }).then((read) => {
        // A head that comes short is a file changed since it was added,
        // as a project's checksum that comes short is.
        if (read !== heads[n]) throw unreadable(name);
        return into.subarray(0, heads[n]);
      });
    };
    for (let n = 0; n < HEADS_AT_ONCE; n++) startReading(n);
    let read = 0;
    const answers = [];
    for (let n = 0; n < order.length; n++) {
      const index = order[n];
      const {name, kind} = files[index];
      progress(read, bytes, name, {files: [n, order.length]});
      const head = await reading[n];
      reading[n] = null;
      const result = core.checkMediaHead(name, head, sizes[index], kind === 'picture');
      startReading(n + HEADS_AT_ONCE);
      read += heads[n];
      answers.push(result.ok ? {index, ok: true} : {index, ok: false, reason: result.reason, message: result.message});
    }
    progress(bytes, bytes, '', {files: [order.length, order.length]});
    // What was not added, each in vmpack's group for it.
    const leftOut = [
      ...subfolders.map((name) => ({name, reason: limits.skipped.subFolder, message: ''})),
      ...skipped.map((index) => ({name: files[index].name, reason: limits.skipped.hidden, message: ''})),
      ...duplicates.map((index) => ({name: files[index].name, reason: limits.skipped.repeated, message: ''})),
      ...answers.filter((a) => !a.ok).map((a) => ({name: files[a.index].name, reason: a.reason, message: a.message})),
    ];
    return {answers, leftOut, sizes, keys};
  },

  // The extensions the core takes as pictures and as sounds.
  async mediaKinds() {
    return core.mediaKinds();
  },

  // What was not added, grouped and worded as vmpack reports it.
  async groupLeftOut({files}) {
    return core.groupLeftOut(files, LEFT_OUT_SHOWN);
  },

  async plan({pictures, sounds, sizes, settings}) {
    const p = await windowsPrograms();
    return core.slideshowPlan({pictures, sounds, sizes, settings, saverSize: p.saver.size,
      uninstallerSize: p.uninstaller.size, stubSize: p.stub.size});
  },

  // The core checks every picture and sound from its head first, as
  // vmpack does (counted here as the slices are read), then packs them one
  // file at a time, reporting each file and its progress within a large
  // one. The installer goes to the page as parts ({offset, blob}) as it is
  // written; the page joins them.
  async build(args, progress) {
    const p = await windowsPrograms();
    const media = [...args.pictures, ...args.sounds];
    const headBytes = media.reduce((sum, {file}) => sum + Math.min(file.size, limits.mediaCheckHead), 0);
    let checking = true;
    let checked = 0;
    let checkedFiles = 0;
    const checkingInput = (item, index) => inputReader(item, (n) => {
      working = item.name;
      if (!checking) return;
      checked += n;
      checkedFiles = Math.max(checkedFiles, index);
      progress(checked, headBytes, item.name, {files: [checkedFiles, media.length], phase: 'Checking'});
    });
    const files = media.length + 3;  // and the saver, its data file and the uninstaller
    let label = null;
    let encoded = 0;
    const request = {
      name: args.name, licenceName: args.licenceName, licence: args.licence, settings: args.settings,
      stub: inputReader({name: p.names[0], file: p.stub}),
      saver: inputReader({name: p.names[1], file: p.saver}),
      uninstaller: inputReader({name: p.names[2], file: p.uninstaller}),
      pictures: args.pictures.map(checkingInput),
      sounds: args.sounds.map((item, index) => checkingInput(item, args.pictures.length + index)),
      progress: (done, total, name) => {
        checking = false;
        if (name !== label) {
          if (label !== null) encoded++;
          label = name;
          if (name) working = name;
        }
        progress(done, total, name, {files: [name ? encoded : files, files], phase: 'Building'});
      },
      onPart: (offset, view) => self.postMessage({id: args.id, part: {offset, blob: new Blob([view])}}),
    };
    progress(0, headBytes, '', {files: [0, media.length], phase: 'Checking'});
    working = '';
    let result = core.startSlideshowBuild(request);
    while (result.more) {
      await nextTurn();
      result = core.continueSlideshowBuild();
    }
    if (!result.ok) throw failure(result);
    return {records: result.records};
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

  // Every record into one zip; sizes are the records' installed sizes
  // (from the listing), for the bytes the progress counts.
  async extractAll({sizes}, progress) {
    if (!opened) throw new Error('no installer is open');
    const count = core.openedRecordCount();
    const total = sizes.reduce((sum, n) => sum + n, 0);
    let before = 0;
    const entries = [];
    for (let index = 0; index < count; index++) {
      const result = core.extractRecord(index, (done) => progress(before + done, total, '', {files: [index, count]}));
      if (!result.ok) throw failure(result);
      // Kept as a Blob, so the worker never holds every file at once.
      entries.push({name: result.name, blob: new Blob([result.bytes]), crc: crc32(result.bytes)});
      before += sizes[index] || 0;
      progress(before, total, result.name, {files: [index + 1, count]});
    }
    return {blob: writeZip(entries)};
  },

  // The preview's slides, laid out, filled and captioned as the saver
  // does it (slide_drawing.js draws them).
  async slideLayout({width, height, areaWidth, areaHeight, settings, forward}) {
    return core.slideLayout(width, height, areaWidth, areaHeight, settings, forward);
  },

  async slideBackdrop({pixels, width, height, areaWidth, areaHeight}) {
    return core.slideBackdrop(pixels, width, height, areaWidth, areaHeight);
  },

  async slideCaption({caption, name, head}) {
    return core.slideCaption(caption, name, head);
  },

  // The project's zip, made of the dropped files themselves (a Blob of
  // Blobs): only their checksums are computed here, as their chunks are
  // read, a few files at a time, so no file is held whole in the worker.
  async zipProject({entries}, progress) {
    const bytes = entries.reduce((sum, {file}) => sum + (file ? file.size : 0), 0);
    let done = 0;
    let finished = 0;
    const crcs = entries.map(() => 0);
    progress(0, bytes, '', {files: [0, entries.length]});
    await eachAtOnce(entries.length, SUMS_AT_ONCE, async (n) => {
      const {name, file} = entries[n];
      if (file) {
        // A failure names the file as the list does, not by its place in the zip.
        const shown = file.name || name;
        let crc = 0;
        const read = await readChunks(file, shown, (chunk) => {
          crc = crc32(chunk, crc);
          done += chunk.length;
          progress(done, bytes, name, {files: [finished, entries.length]});
        });
        if (read !== file.size) throw unreadable(shown);
        crcs[n] = crc;
      }
      finished++;
    });
    progress(bytes, bytes, '', {files: [entries.length, entries.length]});
    const parts = entries.map(({name, file, text, buildFile, comment}, n) =>
      file ? {name, blob: file, crc: crcs[n]} : {name, bytes: new TextEncoder().encode(buildFile ? buildFileText(buildFile, comment) : text)});
    return {blob: writeZip(parts)};
  },

  // A project zip: no more files than a project holds; its build file
  // read first, with no more pictures and sounds than a build holds; then
  // only the entries it names, each no larger than its kind can be, each
  // picture and sound checked from its head as an added file is before
  // the rest of it is inflated. One that cannot be used is left out, in
  // vmpack's group for it, as when it is added.
  async readProject({file}, progress) {
    const entries = await listZip(file, {maxFiles: limits.maxMediaFiles + 2});
    const byName = new Map(entries.map((entry) => [entry.name, entry]));
    const names = entries.map((entry) => entry.name);
    const buildFile = byName.get(buildFileOf(names));
    if (buildFile.size > limits.maxBuildFileSize) {
      throw new Error(`${buildFile.name}: is ${buildFile.size} bytes, more than the ${limits.maxBuildFileSize} a build file can be`);
    }
    const bytes = new Uint8Array(await (await readEntry(file, buildFile)).arrayBuffer());
    const settings = core.readBuildFile(bytes, buildFile.name);
    if (!settings.ok) throw failure(settings);
    const project = findProjectFiles(buildFile.name, settings, names, {maxItems: limits.maxMediaFiles,
      folderOrder: (list) => core.folderOrder(list)});
    const licence = project.licence ? byName.get(project.licence) : null;
    if (licence && licence.size > limits.maxLicenceFileSize) {
      throw new Error(`${licence.name}: is ${licence.size} bytes, more than the ${limits.maxLicenceFileSize} a licence file can be`);
    }
    const media = [...project.pictures.map((item) => ({...item, picture: true})),
      ...project.sounds.map((item) => ({...item, picture: false}))];
    const named = new Set(media.map((item) => item.path));
    let total = licence ? licence.size : 0;
    for (const path of named) total += byName.get(path).size;
    if (total > PROJECT_BYTES) {
      throw new Error(`the files its build file names come to ${total} bytes inflated, more than a project can hold (4 GiB)`);
    }
    let done = 0;
    progress(0, total, '', {files: [0, media.length]});
    const result = {name: settings.name, settings: settings.settings, kept: settings.kept, pictures: [], sounds: [], leftOut: [],
      licence: null};
    if (licence) {
      result.licence = {name: licence.name.split('/').pop(), blob: await readEntry(file, licence)};
      done += licence.size;
    }
    const read = new Map();  // path -> its Blob, or its refusal
    for (const [n, item] of media.entries()) {
      const entry = byName.get(item.path);
      let outcome = read.get(item.path);
      if (!outcome) {
        const check = (head) => core.checkMediaHead(item.path, head, entry.size, item.picture);
        let refusal = entry.size > limits.maxFileSize ? check(new Uint8Array(0)) : null;
        const before = done;
        const blob = refusal ? null : await readEntry(file, entry, {
          onBytes: (bytes) => { done += bytes; progress(done, total, item.path, {files: [n, media.length]}); },
          head: {size: Math.min(entry.size, limits.mediaCheckHead), accept: (head) => {
            const answer = check(head);
            if (!answer.ok) refusal = answer;
            return answer.ok;
          }},
        });
        done = before + entry.size;
        outcome = blob ? {blob} : {refusal};
        read.set(item.path, outcome);
        if (outcome.refusal) result.leftOut.push({name: item.path, reason: outcome.refusal.reason, message: outcome.refusal.message});
      }
      if (outcome.blob) (item.picture ? result.pictures : result.sounds).push({name: item.name, blob: outcome.blob});
      progress(done, total, item.path, {files: [n + 1, media.length]});
    }
    return result;
  },
};

// A project's build file, written by the core after the comment lines.
function buildFileText(project, comment) {
  const written = core.writeBuildFile(project);
  if (!written.ok) throw failure(written);
  return comment.map((line) => line + '\r\n').join('') + written.text;
}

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
  // At most one message each 50 ms; extra may add {files: [done, total],
  // phase}, so the page can show a count beside the bytes.
  const progress = (done, total, label, extra) => {
    const now = performance.now();
    if (now - lastShown < 50 && done < total) return;
    lastShown = now;
    self.postMessage({id, progress: {done, total, label, ...extra}});
  };
  try {
    await ready;
    const result = await ops[op]({...args, id}, progress);
    self.postMessage({id, ok: true, result});
  } catch (error) {
    // A trap or abort inside the core leaves it unusable. The core stops
    // so when its memory cannot grow (a file far larger than the studio
    // can hold while it packs it), and says only "Aborted()": the author
    // is told that in plain words, with the file the build was at.
    // A C++ exception that leaves the core (it throws one only when an
    // allocation fails) comes as a bare number.
    let message = String(error && error.message || error);
    const escaped = typeof error === 'number';
    if (escaped || error instanceof WebAssembly.RuntimeError || (core && core.ABORT)) fatal = true;
    if (escaped || (fatal && /^Aborted\(|out of memory/i.test(message))) {
      message = op === 'build' && working
        ? `${working}: the file is too large for the studio: it ran out of memory while packing it. ` +
          'Leave it out or make it smaller, or build with vmpack.'
        : 'The studio ran out of memory: the file is too large for it. Nothing was changed; reload the page.';
    }
    self.postMessage({id, ok: false, fatal, kind: error.kind, error: message});
  }
};
