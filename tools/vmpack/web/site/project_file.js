// The project as one zip: a build file that `vmpack build --from` reads
// (a [package] section with the name, the output and the licence, and a
// [slideshow] section naming every picture and sound in showing order,
// with the settings), beside the media files themselves.

export const BUILD_FILE_NAME = 'slideshow.ini';

// A name that is safe as a file on Windows and as a value in the build
// file: the file's own name, every letter of any script kept (the zip
// marks its names as UTF-8), with only what Windows forbids in a file name
// (<>:"/\|?* and control characters) made "_". Leading blanks and dots
// (a dot would hide the file) and trailing ones (Windows drops them) go,
// and a long name keeps its last 80 characters, its extension among them.
export function safeFileName(name) {
  const base = name.split('/').pop();
  const characters = Array.from(base.replace(/[<>:"/\\|?*\u0000-\u001f\u007f]/g, '_').replace(/^[ .]+|[ .]+$/g, ''));
  let safe = characters.slice(-80).join('');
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

const yesNo = (flag) => (flag ? 'yes' : 'no');

// The installer's file name, as vmpack names it when no output is given.
export const installerFileName = (name) => `${name.trim()} Setup.exe`;

// Returns the zip's entries: [{name, file} | {name, text}].
export function projectEntries({name, licence, settings, pictures, sounds}) {
  const used = new Set();
  const entries = [];
  const lines = [
    '; A slideshow made with Vistamere Studio. Build it with',
    ';   vmpack build --from ' + BUILD_FILE_NAME,
    '[package]',
    `name = ${name}`,
    `output = ${installerFileName(name)}`,
  ];
  if (licence) {
    lines.push('licence = licence.txt');
    entries.push(licence.file ? {name: 'licence.txt', file: licence.file} : {name: 'licence.txt', text: licence.text});
    used.add('licence.txt');
  }
  lines.push('[slideshow]');
  for (const [key, folder, list] of [['pictures', 'pictures', pictures], ['sounds', 'sounds', sounds]]) {
    for (const item of list) {
      const path = uniqueName(folder, safeFileName(item.name), used);
      lines.push(`${key} = ${path}`);
      entries.push({name: path, file: item.file});
    }
  }
  lines.push(`seconds = ${settings.seconds}`, `fade = ${yesNo(settings.fade)}`, `sound = ${yesNo(settings.sound)}`,
    `order = ${settings.random ? 'shuffle' : 'sequence'}`);
  for (const key of Object.keys(CHOICES)) {
    if (key !== 'order') lines.push(`${key} = ${settings[key] || CHOICES[key][0]}`);
  }
  entries.unshift({name: BUILD_FILE_NAME, text: lines.join('\r\n') + '\r\n'});
  return entries;
}

// The slideshow settings chosen among words, each with its default first,
// as vmpack's build file names them.
export const CHOICES = {
  portrait: ['fill', 'black'],
  screens: ['each', 'same'],
  order: ['sequence', 'shuffle'],
  caption: ['none', 'date', 'name', 'both'],
  motion: ['none', 'gentle'],
};

function parseBoolean(value) {
  const v = value.toLowerCase();
  if (['yes', 'true', 'on', '1'].includes(v)) return true;
  if (['no', 'false', 'off', '0'].includes(v)) return false;
  return null;
}

// The project's build file among the zip's names: the .ini at its top.
export function buildFileOf(names) {
  const name = names.find((n) => n.toLowerCase().endsWith('.ini') && !n.includes('/'));
  if (!name) throw new Error(`the zip holds no build file (${BUILD_FILE_NAME})`);
  return name;
}

// Reads a project's build file (its name and text) against the names the
// zip holds, before any other entry is read. Returns {name, licence: path
// or null, settings, pictures: [{name, path}], sounds}, each path a name
// of the zip, or throws an Error that says what is missing or too much:
// more pictures and sounds than one installer holds (maxItems).
// folderOrder(names) gives the indexes of the names a folder shows, in the
// order it shows them (the core's, as vmpack takes a folder).
export function readBuildFile(buildFile, text, names, {maxItems = Infinity, folderOrder}) {
  const held = new Set(names);
  const project = {name: '', licence: null, settings: {seconds: 5, fade: true, sound: true, random: false,
    portrait: 'fill', screens: 'each', caption: 'none', motion: 'none'}, pictures: [], sounds: []};
  let section = '';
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
  for (const raw of text.replace(/^\uFEFF/, '').split(/\r?\n/)) {
    const line = raw.trim();
    if (line === '' || line.startsWith(';') || line.startsWith('#')) continue;
    const header = /^\[(.*)\]$/.exec(line);
    if (header) { section = header[1].trim().toLowerCase(); continue; }
    const at = line.indexOf('=');
    if (at < 0) continue;
    const key = line.slice(0, at).trim().toLowerCase();
    const value = line.slice(at + 1).trim().replace(/^"(.*)"$/, '$1');
    if (section === 'package' && key === 'name') project.name = value;
    else if (section === 'package' && (key === 'licence' || key === 'license')) {
      if (!held.has(value)) throw new Error(`${buildFile}: licence = ${value}: the zip holds no such file`);
      project.licence = value;
    } else if (section === 'slideshow' && key === 'pictures') project.pictures.push(...take(key, value));
    else if (section === 'slideshow' && key === 'sounds') project.sounds.push(...take(key, value));
    else if (section === 'slideshow' && key === 'seconds') {
      const seconds = Number(value);
      if (Number.isInteger(seconds) && seconds >= 1 && seconds <= 3600) project.settings.seconds = seconds;
    } else if (section === 'slideshow' && ['fade', 'sound', 'random'].includes(key)) {
      const flag = parseBoolean(value);
      if (flag !== null) project.settings[key] = flag;
    } else if (section === 'slideshow' && key === 'order' && CHOICES.order.includes(value)) {
      project.settings.random = value === 'shuffle';
    } else if (section === 'slideshow' && key in CHOICES && CHOICES[key].includes(value)) {
      project.settings[key] = value;
    }
  }
  return project;
}
