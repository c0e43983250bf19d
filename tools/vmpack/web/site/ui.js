// What Make and Inspect both use to show their work: the page's elements
// by id, names and messages put in as text (shownName), sizes and counts
// in words, a side's progress bar with its label and Cancel, downloads, the
// drop zones, and the extensions that say a file is a picture or a sound.
export const $ = (id) => document.getElementById(id);

// Which extensions are pictures and which are sounds is the core's media
// table ({pictures, sounds}, each ['.bmp', ...]). It is asked for once,
// through whichever side's core asks first, and again only if that answer
// was lost to a cancelled job.
let mediaKinds = {pictures: [], sounds: []};
let mediaKindsAsked = null;
export function askMediaKinds(core) {
  mediaKindsAsked ??= core.call('mediaKinds').then((kinds) => {
    mediaKinds = kinds;
    return kinds;
  }, (error) => {
    mediaKindsAsked = null;
    throw error;
  });
  return mediaKindsAsked;
}
export function isPictureName(name) { return mediaKinds.pictures.includes(extensionOf(name)); }
export function isSoundName(name) { return mediaKinds.sounds.includes(extensionOf(name)); }

export function extensionOf(name) {
  const dot = name.lastIndexOf('.');
  return dot < 0 ? '' : name.slice(dot).toLowerCase();
}

export function formatBytes(n) {
  if (n < 1024) return `${n} bytes`;
  if (n < 1024 * 1024) return `${(n / 1024).toFixed(1)} KB`;
  if (n < 1024 * 1024 * 1024) return `${(n / (1024 * 1024)).toFixed(1)} MB`;
  return `${(n / (1024 * 1024 * 1024)).toFixed(2)} GB`;
}

export function element(tag, {text, className, attrs} = {}) {
  const e = document.createElement(tag);
  if (text !== undefined) e.textContent = text;
  if (className) e.className = className;
  if (attrs) for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, v);
  return e;
}

// A name (or a message naming files) as the page shows it: control
// characters and the invisible marks that reorder text (bidirectional
// overrides, embeddings, isolates) become visible escapes such as \u202E,
// so "photo\u202Egpj.exe" cannot pass for "photoexe.jpg" nor reorder the
// words beside it. The elements that hold a name also isolate it
// (unicode-bidi: isolate in studio.css), so a right-to-left name stays in
// its place. Every name and message the page shows goes through here.
const HIDDEN_MARKS = /[\u0000-\u001f\u007f-\u009f\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069]/g;
export function shownName(text) {
  return String(text).replace(HIDDEN_MARKS, (c) => {
    const code = c.charCodeAt(0).toString(16).toUpperCase();
    return code.length <= 2 ? `\\x${code.padStart(2, '0')}` : `\\u${code.padStart(4, '0')}`;
  });
}

export function download(blob, name) {
  const url = URL.createObjectURL(blob);
  const a = element('a', {attrs: {href: url, download: name}});
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

// One formatter for every count (making one each time costs far more).
const numbers = new Intl.NumberFormat('en-US');
export const count = (n) => numbers.format(n);
export const plural = (n, one, many) => (n === 1 ? one : many);

// The bar follows the bytes; the label says what is done, with the count
// of files and the bytes; the line under it names the file at hand.
export function showProgress(bar, label, {done, total, label: what, files, phase}, verb) {
  bar.max = total > 0 ? total : 1;
  bar.value = Math.min(done, bar.max);
  const parts = [];
  if (files) parts.push(`${count(files[0])} of ${count(files[1])} ${plural(files[1], 'file', 'files')}`);
  if (total > 0) parts.push(`${formatBytes(done)} of ${formatBytes(total)}`);
  label.textContent = `${phase || verb}: ${parts.join(' · ')}`;
  const line = $(`${bar.id}-file`);
  if (line) line.textContent = shownName(what || '');
}

// Shows a phase starting (label, bar at 0, Cancel offered) or ended.
export function phaseStarted(bar, label, text) {
  bar.max = 1;
  bar.value = 0;
  label.textContent = text;
  $(`${bar.id}-file`).textContent = '';
  $(`${bar.id}-cancel`).hidden = false;
}

export function phaseEnded(bar, label, text, full) {
  bar.value = full ? bar.max : 0;
  label.textContent = text;
  $(`${bar.id}-file`).textContent = '';
  $(`${bar.id}-cancel`).hidden = true;
}

// Files from a drop: folders are read one level deep, as vmpack reads a
// folder (its files, not its subfolders, which are named as not opened).
async function filesOfDrop(dataTransfer) {
  const entries = [...dataTransfer.items].map((item) => item.webkitGetAsEntry && item.webkitGetAsEntry()).filter(Boolean);
  if (entries.length === 0) return {files: [...dataTransfer.files].map((file) => ({name: file.name, file})), subfolders: []};
  const files = [];
  const subfolders = [];
  const fileOf = (entry) => new Promise((resolve, reject) => entry.file(resolve, reject));
  for (const entry of entries) {
    if (entry.isFile) {
      files.push({name: entry.name, file: await fileOf(entry)});
    } else if (entry.isDirectory) {
      const reader = entry.createReader();
      let chunk;
      do {
        chunk = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
        for (const child of chunk) {
          if (child.isFile) files.push({name: `${entry.name}/${child.name}`, file: await fileOf(child)});
          else if (child.isDirectory) subfolders.push(`${entry.name}/${child.name}`);
        }
      } while (chunk.length > 0);
    }
  }
  return {files, subfolders};
}

// A zone that takes dropped files; ignoring() says when a drag is the
// page's own (a row of Make's list being moved), which the zone leaves be.
export function dropZone(zone, onFiles, ignoring = () => false) {
  zone.addEventListener('dragover', (event) => {
    if (ignoring()) return;
    event.preventDefault();
    zone.classList.add('over');
  });
  zone.addEventListener('dragleave', () => zone.classList.remove('over'));
  zone.addEventListener('drop', async (event) => {
    if (ignoring()) return;
    event.preventDefault();
    zone.classList.remove('over');
    onFiles(await filesOfDrop(event.dataTransfer));
  });
}
