// The project as one zip: a build file that `vmpack build --from` reads,
// beside the media files themselves. The build file is read and written
// by the toolkit's core (the worker asks it), so the studio takes and
// refuses what vmpack does; here is only how the zip names its entries and
// how the names a build file gives are found among them.

export const BUILD_FILE_NAME = 'slideshow.ini';

// A name that is safe as a file on Windows and as a value in the build
// file: the file's own name, every letter of any script kept (the zip
// marks its names as UTF-8), with only what Windows forbids in a file name
// (<>:"/\|?* and control characters) and ";" (a build file's value ends
// there) made "_". Leading blanks and dots (a dot would hide the file) and
// trailing ones (Windows drops them) go, and a long name keeps its last 80
// characters, its extension among them, within 160 bytes of UTF-8, so its
// line in the build file stays within what the core reads.
export function safeFileName(name) {
  const base = name.split('/').pop();
  const characters = Array.from(base.replace(/[<>:"/\\|?*;\u0000-\u001f\u007f]/g, '_').replace(/^[ .]+|[ .]+$/g, ''));
  let kept = characters.slice(-80);
  while (new TextEncoder().encode(kept.join('')).length > 160) kept = kept.slice(1);
  let safe = kept.join('');
  if (safe === '') safe = 'file';
  return safe;
}

function uniqueName(folder, name, used) {
  let candidate = `${folder}/${name}`;
  const dot = name.lastIndexOf('.');
  const stem = dot > 0 ? name.slice(0, dot) : name;
  const extension = dot > 0 ? name.slice(dot) : '';
  for (let n = 2; used.has(candidate.toLowerCase()); n++) candidate = `${folder}/${stem} (${n})${extension}`;
  used.add(candidate.toLowerCase());
  return candidate;
}

// The installer's file name, as vmpack names it when no output is given.
export const installerFileName = (name) => `${name.trim()} Setup.exe`;

// Returns the zip's entries: [{name, file} | {name, text} | {name, buildFile, comment}],
// the build file's first: its settings as the core writes them (the
// worker asks it), the ones kept from an opened project (kept) included.
export function projectEntries({name, licence, settings, pictures, sounds, kept}) {
  const used = new Set();
  const entries = [];
  const project = {kept, name, output: installerFileName(name), licence: null, pictures: [], sounds: [], settings};
  if (licence) {
    project.licence = 'licence.txt';
    entries.push(licence.file ? {name: 'licence.txt', file: licence.file} : {name: 'licence.txt', text: licence.text});
    used.add('licence.txt');
  }
  for (const [folder, list, paths] of [['pictures', pictures, project.pictures], ['sounds', sounds, project.sounds]]) {
    for (const item of list) {
      const path = uniqueName(folder, safeFileName(item.name), used);
      paths.push(path);
      entries.push({name: path, file: item.file});
    }
  }
  const comment = ['; A slideshow made with Vistamere Studio. Build it with', ';   vmpack build --from ' + BUILD_FILE_NAME];
  entries.unshift({name: BUILD_FILE_NAME, buildFile: project, comment});
  return entries;
}

// The project's build file among the zip's names: the .ini at its top.
export function buildFileOf(names) {
  const name = names.find((n) => n.toLowerCase().endsWith('.ini') && !n.includes('/'));
  if (!name) throw new Error(`the zip holds no build file (${BUILD_FILE_NAME})`);
  return name;
}

// Finds what a build file the core has read ({licence, pictures, sounds},
// each path as written) names among the zip's names, before any other
// entry is read. Returns {licence: path or null, pictures: [{name, path}],
// sounds}, each path a name of the zip, or throws an Error that says what
// is missing or too much: more pictures and sounds than one installer
// holds (maxItems). folderOrder(names) gives the indexes of the names a
// folder shows, in the order it shows them (the core's, as vmpack takes a
// folder).
export function findProjectFiles(buildFile, read, names, {maxItems = Infinity, folderOrder}) {
  const held = new Set(names);
  let items = 0;
  // Counted before a folder's files are gathered, so a build file naming
  // one folder many times stops at the limit.
  const count = (key, value, n) => {
    items += n;
    if (items > maxItems) {
      throw new Error(`${buildFile}: ${key} = ${value}: the project would hold more than ${maxItems} pictures and sounds, more than one installer can`);
    }
  };
  const take = (key, value) => {
    // A folder stands for its files, in the order and with the skips
    // vmpack gives a folder.
    if (held.has(value)) {
      count(key, value, 1);
      return [{name: value.split('/').pop(), path: value}];
    }
    const prefix = value.replace(/\/$/, '') + '/';
    const inFolder = names.filter((n) => n.startsWith(prefix) && !n.slice(prefix.length).includes('/'));
    const shown = folderOrder(inFolder).map((index) => inFolder[index]);
    if (shown.length === 0) throw new Error(`${buildFile}: ${key} = ${value}: the zip holds no such file or folder`);
    count(key, value, shown.length);
    return shown.map((path) => ({name: path.split('/').pop(), path}));
  };
  if (read.licence && !held.has(read.licence)) throw new Error(`${buildFile}: licence = ${read.licence}: the zip holds no such file`);
  return {
    licence: read.licence || null,
    pictures: read.pictures.flatMap((path) => take('pictures', path)),
    sounds: read.sounds.flatMap((path) => take('sounds', path)),
  };
}
