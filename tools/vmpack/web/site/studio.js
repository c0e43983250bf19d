// The studio page: Make (pictures and sounds in, an installer out) and
// Inspect (an installer in, what it holds out). All work is done by the
// toolkit's core in a worker (core_client.js); this file keeps the lists,
// draws them, and puts every name and message into the page as text.
import {CoreClient} from './core_client.js';
import {playPreview} from './preview.js';
import {projectEntries} from './project_file.js';

const core = new CoreClient();
const $ = (id) => document.getElementById(id);

const PICTURE_EXTENSIONS = ['.bmp', '.dib', '.jpg', '.jpeg', '.jpe', '.png', '.gif'];
const SOUND_EXTENSIONS = ['.wav', '.mid', '.midi', '.rmi', '.mp3', '.wma', '.aif', '.aiff', '.aifc', '.au', '.snd'];

function extensionOf(name) {
  const dot = name.lastIndexOf('.');
  return dot < 0 ? '' : name.slice(dot).toLowerCase();
}

// Sounds by their extension or type; everything else is offered as a
// picture, so a stray file gets vmpack's own message for it.
function kindOf(file, name) {
  const extension = extensionOf(name);
  if (PICTURE_EXTENSIONS.includes(extension)) return 'picture';
  if (SOUND_EXTENSIONS.includes(extension) || (file.type || '').startsWith('audio/')) return 'sound';
  return 'picture';
}

function formatBytes(n) {
  if (n < 1024) return `${n} bytes`;
  if (n < 1024 * 1024) return `${(n / 1024).toFixed(1)} KB`;
  return `${(n / (1024 * 1024)).toFixed(1)} MB`;
}

function element(tag, {text, className, attrs} = {}) {
  const e = document.createElement(tag);
  if (text !== undefined) e.textContent = text;
  if (className) e.className = className;
  if (attrs) for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, v);
  return e;
}

function download(blob, name) {
  const url = URL.createObjectURL(blob);
  const a = element('a', {attrs: {href: url, download: name}});
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

function showProgress(bar, label, {done, total, label: what}) {
  bar.max = total > 0 ? total : 1;
  bar.value = Math.min(done, bar.max);
  if (what) label.textContent = what;
}

// ---------------------------------------------------------------- tabs
const tabs = [$('tab-make'), $('tab-inspect')];
function selectTab(tab) {
  for (const t of tabs) {
    const selected = t === tab;
    t.setAttribute('aria-selected', String(selected));
    t.tabIndex = selected ? 0 : -1;
    $(t.getAttribute('aria-controls')).hidden = !selected;
  }
}
for (const tab of tabs) {
  tab.addEventListener('click', () => selectTab(tab));
  tab.addEventListener('keydown', (event) => {
    if (event.key !== 'ArrowLeft' && event.key !== 'ArrowRight') return;
    const next = tabs[(tabs.indexOf(tab) + 1) % tabs.length];
    selectTab(next);
    next.focus();
    event.preventDefault();
  });
}

// ---------------------------------------------------------------- Make
const make = {
  items: [],        // {id, kind, name, file, url}: pictures first, then sounds
  refused: [],      // {id, name, message}
  nextId: 1,
  licenceFile: null,  // {name, file, text}: the loaded licence, while the text is as loaded
  plan: null,
  busy: false,
};

function settings() {
  const seconds = Math.round(Number($('seconds').value));
  return {
    seconds: Number.isFinite(seconds) ? Math.min(3600, Math.max(1, seconds)) : 5,
    fade: $('fade').checked, sound: $('sound').checked, random: $('random').checked,
  };
}

function pictures() { return make.items.filter((i) => i.kind === 'picture'); }
function sounds() { return make.items.filter((i) => i.kind === 'sound'); }

// A batch (a pick, a folder, a drop) comes in the order vmpack takes a
// folder's files, which the core gives.
async function addFiles(batch) {
  if (batch.length === 0) return;
  setMakeStatus(`Checking ${batch.length} file${batch.length === 1 ? '' : 's'}…`);
  const asked = batch.map(({name, file}) => ({name, file, kind: kindOf(file, name)}));
  let answers;
  const bar = $('make-progress');
  const label = $('make-progress-label');
  try {
    answers = await core.call('checkFiles', {files: asked}, {onProgress: (p) => showProgress(bar, label, p)});
    bar.value = 0;
    label.textContent = 'Ready';
  } catch (error) {
    setMakeStatus(error.message);
    return;
  }
  const added = [];
  answers.forEach((answer) => {
    const item = asked[answer.index];
    if (answer.ok) {
      const entry = {id: make.nextId++, kind: item.kind, name: item.name, file: item.file, url: null};
      added.push(entry);
    } else {
      make.refused.push({id: make.nextId++, name: item.name, message: answer.message});
    }
  });
  // Pictures stay before sounds, as the installer numbers them.
  make.items = [...pictures(), ...added.filter((i) => i.kind === 'picture'), ...sounds(),
    ...added.filter((i) => i.kind === 'sound')];
  const refused = answers.length - added.length;
  setMakeStatus(`${added.length} added${refused ? `, ${refused} refused` : ''}.`);
  changed();
}

function setMakeStatus(text) { $('make-status').textContent = text; }

function renderRefused() {
  const list = $('refused');
  list.replaceChildren();
  for (const r of make.refused) {
    const li = element('li', {text: r.message});
    const dismiss = element('button', {text: 'Dismiss', attrs: {type: 'button', 'aria-label': `Dismiss the message about ${r.name}`}});
    dismiss.addEventListener('click', () => {
      make.refused = make.refused.filter((x) => x !== r);
      renderRefused();
      $('add-files').focus();
    });
    li.append(dismiss);
    list.append(li);
  }
}

function move(item, by) {
  const group = make.items.filter((i) => i.kind === item.kind);
  const at = group.indexOf(item);
  const to = at + by;
  if (to < 0 || to >= group.length) return false;
  group.splice(at, 1);
  group.splice(to, 0, item);
  make.items = item.kind === 'picture' ? [...group, ...sounds()] : [...pictures(), ...group];
  return true;
}

function remove(item) {
  if (item.url) URL.revokeObjectURL(item.url);
  make.items = make.items.filter((i) => i !== item);
}

// Draws the list again and puts the focus back where it was (the same
// row, or the same button of it).
function renderMake(focus) {
  renderRefused();
  const list = $('media-list');
  list.replaceChildren();
  const plan = make.plan;
  let pictureIndex = 0;
  let soundIndex = 0;
  for (const item of make.items) {
    const installed = plan ? (item.kind === 'picture' ? plan.pictures[pictureIndex] : plan.sounds[soundIndex]) : '';
    if (item.kind === 'picture') pictureIndex++; else soundIndex++;
    const li = element('li', {attrs: {draggable: 'true', tabindex: '0', 'data-id': String(item.id)}});
    li.setAttribute('aria-label', `${item.name}${installed ? `, installed as ${installed}` : ''}, ${formatBytes(item.file.size)}`);
    let thumb;
    if (item.kind === 'picture') {
      // One image per item, kept across redraws, so a picture is decoded once.
      if (!item.thumb) {
        item.url = URL.createObjectURL(item.file);
        item.thumb = element('img', {className: 'thumb', attrs: {alt: '', loading: 'lazy', decoding: 'async'}});
        item.thumb.src = item.url;
      }
      thumb = item.thumb;
    } else {
      thumb = element('span', {className: 'thumb sound', text: 'sound', attrs: {'aria-hidden': 'true'}});
    }
    const names = element('div', {className: 'item-names'});
    names.append(element('div', {className: 'original', text: item.name}),
      element('div', {className: 'installed', text: `${plan ? installed || '(no installed name)' : '…'} · ${formatBytes(item.file.size)}`}));
    const tools = element('div', {className: 'item-tools'});
    const up = element('button', {text: '↑', attrs: {type: 'button', 'aria-label': `Move ${item.name} up`, 'data-tool': 'up'}});
    const down = element('button', {text: '↓', attrs: {type: 'button', 'aria-label': `Move ${item.name} down`, 'data-tool': 'down'}});
    const drop = element('button', {text: 'Remove', attrs: {type: 'button', 'aria-label': `Remove ${item.name}`, 'data-tool': 'remove'}});
    up.addEventListener('click', () => { if (move(item, -1)) changed({id: item.id, tool: 'up'}); });
    down.addEventListener('click', () => { if (move(item, 1)) changed({id: item.id, tool: 'down'}); });
    drop.addEventListener('click', () => {
      const rows = make.items;
      const at = rows.indexOf(item);
      remove(item);
      const neighbour = make.items[Math.min(at, make.items.length - 1)];
      changed(neighbour ? {id: neighbour.id} : {element: 'add-files'});
    });
    tools.append(up, down, drop);
    li.append(thumb, names, tools);
    li.addEventListener('keydown', (event) => {
      if (event.target !== li) return;
      if (event.altKey && (event.key === 'ArrowUp' || event.key === 'ArrowDown')) {
        if (move(item, event.key === 'ArrowUp' ? -1 : 1)) changed({id: item.id});
        event.preventDefault();
      } else if (event.key === 'ArrowUp' || event.key === 'ArrowDown') {
        const sibling = event.key === 'ArrowUp' ? li.previousElementSibling : li.nextElementSibling;
        if (sibling) sibling.focus();
        event.preventDefault();
      } else if (event.key === 'Delete') {
        drop.click();
        event.preventDefault();
      }
    });
    addDragHandlers(li, item);
    list.append(li);
  }
  $('empty-list').hidden = make.items.length > 0;
  $('build').disabled = make.busy;
  if (plan) {
    $('sizes').textContent = `${pictures().length} picture${pictures().length === 1 ? '' : 's'}, ${sounds().length} sound${sounds().length === 1 ? '' : 's'} · installed size ${formatBytes(plan.installedSize)} · installer about ${formatBytes(Math.round(plan.estimate))}`;
  }
  if (focus) {
    const target = focus.element ? $(focus.element)
      : list.querySelector(`li[data-id="${focus.id}"]${focus.tool ? ` [data-tool="${focus.tool}"]` : ''}`);
    if (target) target.focus();
  }
}

let planSerial = 0;
async function changed(focus) {
  make.plan = null;  // the names follow the new order once the core has them
  renderMake(focus);
  const serial = ++planSerial;
  try {
    const plan = await core.call('plan', {
      pictures: pictures().map((i) => i.name), sounds: sounds().map((i) => i.name),
      sizes: make.items.map((i) => i.file.size), settings: settings()});
    if (serial !== planSerial) return;
    make.plan = plan;
    const active = document.activeElement;
    const row = active && active.closest ? active.closest('#media-list li') : null;
    renderMake(row ? {id: Number(row.dataset.id), tool: active.dataset.tool} : null);
  } catch (error) {
    setMakeStatus(error.message);
  }
}

// Dragging a row onto another puts it before that row (within its kind).
let dragged = null;
function addDragHandlers(li, item) {
  li.addEventListener('dragstart', (event) => {
    dragged = item;
    li.classList.add('dragging');
    event.dataTransfer.effectAllowed = 'move';
    event.dataTransfer.setData('text/plain', item.name);
  });
  li.addEventListener('dragend', () => { dragged = null; li.classList.remove('dragging'); });
  li.addEventListener('dragover', (event) => {
    if (!dragged || dragged.kind !== item.kind || dragged === item) return;
    event.preventDefault();
    li.classList.add('drop-before');
  });
  li.addEventListener('dragleave', () => li.classList.remove('drop-before'));
  li.addEventListener('drop', (event) => {
    li.classList.remove('drop-before');
    if (!dragged || dragged.kind !== item.kind || dragged === item) return;
    event.preventDefault();
    event.stopPropagation();
    const group = make.items.filter((i) => i.kind === item.kind && i !== dragged);
    group.splice(group.indexOf(item), 0, dragged);
    make.items = item.kind === 'picture' ? [...group, ...sounds()] : [...pictures(), ...group];
    const id = dragged.id;
    dragged = null;
    changed({id});
  });
}

// Files from a drop: folders are read one level deep, as vmpack reads a
// folder (its files, not its subfolders).
async function filesOfDrop(dataTransfer) {
  const entries = [...dataTransfer.items].map((item) => item.webkitGetAsEntry && item.webkitGetAsEntry()).filter(Boolean);
  if (entries.length === 0) return [...dataTransfer.files].map((file) => ({name: file.name, file}));
  const out = [];
  const fileOf = (entry) => new Promise((resolve, reject) => entry.file(resolve, reject));
  for (const entry of entries) {
    if (entry.isFile) {
      out.push({name: entry.name, file: await fileOf(entry)});
    } else if (entry.isDirectory) {
      const reader = entry.createReader();
      let chunk;
      do {
        chunk = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
        for (const child of chunk) if (child.isFile) out.push({name: `${entry.name}/${child.name}`, file: await fileOf(child)});
      } while (chunk.length > 0);
    }
  }
  return out;
}

function dropZone(zone, onFiles) {
  zone.addEventListener('dragover', (event) => {
    if (dragged) return;
    event.preventDefault();
    zone.classList.add('over');
  });
  zone.addEventListener('dragleave', () => zone.classList.remove('over'));
  zone.addEventListener('drop', async (event) => {
    if (dragged) return;
    event.preventDefault();
    zone.classList.remove('over');
    onFiles(await filesOfDrop(event.dataTransfer));
  });
}

dropZone($('make'), (files) => addFiles(files));
$('add-files').addEventListener('change', (event) => {
  addFiles([...event.target.files].map((file) => ({name: file.name, file})));
  event.target.value = '';
});
$('add-folder').addEventListener('change', (event) => {
  // A folder's own files; its subfolders' files are left out, as vmpack does.
  const files = [...event.target.files].filter((file) => file.webkitRelativePath.split('/').length === 2);
  addFiles(files.map((file) => ({name: file.webkitRelativePath, file})));
  event.target.value = '';
});
$('licence-file').addEventListener('change', async (event) => {
  const file = event.target.files[0];
  event.target.value = '';
  if (!file) return;
  const text = await file.text();
  make.licenceFile = {name: file.name, file, text};
  $('licence').value = text;
  setMakeStatus(`Licence loaded from ${file.name}.`);
});
for (const id of ['seconds', 'fade', 'sound', 'random']) $(id).addEventListener('change', () => changed());

// The licence as the build takes it: the loaded file's own bytes while
// the text is as loaded, else the typed text; none when empty.
function licence() {
  const text = $('licence').value;
  if (make.licenceFile && text === make.licenceFile.text.replace(/\r\n?/g, '\n')) return make.licenceFile;
  if (make.licenceFile && text === make.licenceFile.text) return make.licenceFile;
  if (text.trim() === '') return null;
  return {name: 'Licence', text};
}

async function build() {
  if (make.busy) return;
  const name = $('saver-name').value;
  const bar = $('make-progress');
  const label = $('make-progress-label');
  make.busy = true;
  $('build').disabled = true;
  label.textContent = 'Building…';
  setMakeStatus('');
  const chosen = licence();
  const licenceBytes = chosen ? (chosen.file ? new Uint8Array(await chosen.file.arrayBuffer()) : new TextEncoder().encode(chosen.text)) : null;
  try {
    const result = await core.call('build', {
      name, settings: settings(),
      licenceName: chosen ? chosen.name : null, licence: licenceBytes,
      pictures: pictures().map(({name, file}) => ({name, file})),
      sounds: sounds().map(({name, file}) => ({name, file})),
    }, {onProgress: (p) => showProgress(bar, label, p)});
    bar.value = bar.max;
    const fileName = `${name.trim()}Setup.exe`;
    label.textContent = 'Done';
    setMakeStatus(`Built ${fileName} (${formatBytes(result.installer.size)}).`);
    download(result.installer, fileName);
  } catch (error) {
    label.textContent = 'Not built';
    setMakeStatus(error.message);
  } finally {
    make.busy = false;
    $('build').disabled = false;
  }
}
$('build').addEventListener('click', build);

function fit(width, height, areaWidth, areaHeight) {
  return core.call('fit', {width, height, areaWidth, areaHeight});
}

async function preview(fullScreen) {
  if (pictures().length === 0) {
    setMakeStatus('Add a picture to preview the slideshow.');
    return;
  }
  await playPreview({
    layer: $('preview-layer'), canvas: $('preview-canvas'),
    pictures: pictures().map((i) => i.file), sounds: sounds().map((i) => i.file),
    settings: settings(), fullScreen, fit, onEnd: () => {},
  });
}
$('preview').addEventListener('click', () => preview(false));
$('preview-full').addEventListener('click', () => preview(true));

$('save-project').addEventListener('click', async () => {
  const name = $('saver-name').value.trim() || 'Slideshow';
  const chosen = licence();
  try {
    const {blob} = await core.call('zipProject', {entries: projectEntries({
      name, settings: settings(), pictures: pictures(), sounds: sounds(),
      licence: chosen ? (chosen.file ? {file: chosen.file} : {text: chosen.text}) : null})});
    download(blob, `${name} project.zip`);
    setMakeStatus(`Saved ${name} project.zip.`);
  } catch (error) {
    setMakeStatus(error.message);
  }
});

$('open-project').addEventListener('change', async (event) => {
  const file = event.target.files[0];
  event.target.value = '';
  if (!file) return;
  const bar = $('make-progress');
  const label = $('make-progress-label');
  try {
    setMakeStatus(`Opening ${file.name}…`);
    const project = await core.call('readProject', {file}, {onProgress: (p) => showProgress(bar, label, p)});
    bar.value = 0;
    label.textContent = 'Ready';
    for (const item of make.items) if (item.url) URL.revokeObjectURL(item.url);
    make.items = [];
    make.refused = [];
    make.plan = null;
    $('saver-name').value = project.name;
    $('seconds').value = String(project.settings.seconds);
    $('fade').checked = project.settings.fade;
    $('sound').checked = project.settings.sound;
    $('random').checked = project.settings.random;
    if (project.licence) {
      const licenceFile = new File([project.licence.blob], project.licence.name);
      make.licenceFile = {name: project.licence.name, file: licenceFile, text: await licenceFile.text()};
      $('licence').value = make.licenceFile.text;
    } else {
      make.licenceFile = null;
      $('licence').value = '';
    }
    // In the project's order, not sorted again.
    for (const [kind, list] of [['picture', project.pictures], ['sound', project.sounds]])
      for (const {name, blob} of list) make.items.push({id: make.nextId++, kind, name, file: new File([blob], name), url: null});
    setMakeStatus(`Opened ${file.name}: ${project.pictures.length} pictures, ${project.sounds.length} sounds.`);
    changed();
  } catch (error) {
    bar.value = 0;
    label.textContent = 'Not opened';
    setMakeStatus(`${file.name}: ${error.message}`);
  }
});

// ---------------------------------------------------------------- Inspect
// The table shows one page of records at a time, so an installer of
// thousands of files costs the page no more than a hundred rows; checks
// arrive in batches, and thumbnails are made for the page in view only.
const PAGE_ROWS = 100;
const AUTO_THUMBNAIL_LIMIT = 16 * 1024 * 1024;   // larger pictures show on request
const THUMBNAIL_BATCH_BYTES = 64 * 1024 * 1024;  // extracted in one worker call at most

const inspect = {
  file: null, listing: null, serial: 0,
  checks: [],          // by record index: the verification's outcome, once known
  page: 0,
  looks: new Map(),    // record index -> {url, kind}: what the Look cell shows
  thumbnails: false,   // true once every record verified: the page in view gets thumbnails
};

function setInspectStatus(text) { $('inspect-status').textContent = text; }

function inspectError(message, kind) {
  const box = $('inspect-error');
  box.textContent = message;
  if (kind) box.dataset.kind = kind; else delete box.dataset.kind;
}

function summaryRow(list, term, value) {
  list.append(element('dt', {text: term}), element('dd', {text: value}));
}

function hex(n) { return `0x${n.toString(16).toUpperCase().padStart(8, '0')}`; }

function isPictureName(name) { return PICTURE_EXTENSIONS.includes(extensionOf(name)); }
function isSoundName(name) { return SOUND_EXTENSIONS.includes(extensionOf(name)); }

function forgetLooks(keep = () => false) {
  for (const [index, look] of inspect.looks) {
    if (keep(index)) continue;
    URL.revokeObjectURL(look.url);
    inspect.looks.delete(index);
  }
}

function renderListing(listing) {
  const summary = $('summary');
  summary.replaceChildren();
  summaryRow(summary, 'Name', listing.name);
  summaryRow(summary, 'Licence', `${listing.licenceLength} bytes`);
  summaryRow(summary, 'Media base', String(listing.mediaBase));
  summaryRow(summary, 'Manifest at', `0x${listing.manifestOffset.toString(16).toUpperCase()}`);
  summaryRow(summary, 'Installed size', `${listing.installedSize} bytes (${formatBytes(listing.installedSize)})`);
  summaryRow(summary, 'Signature', listing.signed
    ? `certificate table of ${listing.signature.size} bytes at 0x${listing.signature.offset.toString(16).toUpperCase()}` : 'none');
  $('licence-text').textContent = listing.licence;
  inspect.checks = new Array(listing.records.length);
  inspect.page = 0;
  renderPage();
  $('playlist').textContent = listing.playlist.length ? listing.playlist.join('\n') : '(not a slideshow)';
  $('inspect-result').hidden = false;
}

function showCheck(cell, check) {
  if (!check) return;
  cell.textContent = check.sound ? `ok (${check.detail})` : `DAMAGED: ${check.detail}`;
  cell.className = `check ${check.sound ? 'ok' : 'bad'}`;
}

function showLook(cell, r, look) {
  if (look.kind === 'picture') {
    const img = element('img', {className: 'thumb', attrs: {alt: r.name, decoding: 'async'}});
    img.src = look.url;
    cell.replaceChildren(img);
  } else {
    const audio = element('audio', {attrs: {controls: '', 'aria-label': r.name}});
    audio.src = look.url;
    cell.replaceChildren(audio);
  }
}

function recordRow(r) {
  const tr = element('tr', {attrs: {'data-index': String(r.index)}});
  const check = element('td', {text: 'waiting', className: 'check'});
  showCheck(check, inspect.checks[r.index]);
  tr.append(element('td', {text: String(r.index), className: 'num'}),
    element('td', {text: r.name}),
    element('td', {text: r.folder === 'windows' ? 'Windows directory' : 'data folder'}),
    element('td', {text: r.compressed ? 'compressed' : 'raw'}),
    element('td', {text: String(r.stored), className: 'num'}),
    element('td', {text: String(r.size), className: 'num'}),
    element('td', {text: hex(r.offset), className: 'num'}),
    check);
  const look = element('td', {className: 'look'});
  if (inspect.looks.has(r.index)) {
    showLook(look, r, inspect.looks.get(r.index));
  } else if (isPictureName(r.name) || isSoundName(r.name)) {
    const show = element('button', {text: isPictureName(r.name) ? 'Show' : 'Play',
      attrs: {type: 'button', 'aria-label': `${isPictureName(r.name) ? 'Show' : 'Play'} ${r.name}`}});
    show.addEventListener('click', () => showRecord(r));
    look.append(show);
  }
  const get = element('td');
  const button = element('button', {text: 'Download', attrs: {type: 'button', 'aria-label': `Download ${r.name}`}});
  button.addEventListener('click', () => downloadRecord(r));
  get.append(button);
  tr.append(look, get);
  return tr;
}

// The row of a record, when it is on the page in view.
function rowOf(index) {
  const at = index - inspect.page * PAGE_ROWS;
  const rows = $('records').tBodies[0].rows;
  return at >= 0 && at < rows.length ? rows[at] : null;
}

function renderPage() {
  const {records} = inspect.listing;
  const pages = Math.max(1, Math.ceil(records.length / PAGE_ROWS));
  inspect.page = Math.min(Math.max(0, inspect.page), pages - 1);
  const first = inspect.page * PAGE_ROWS;
  const shown = records.slice(first, first + PAGE_ROWS);
  forgetLooks((index) => index >= first && index < first + shown.length);
  $('records').tBodies[0].replaceChildren(...shown.map(recordRow));
  const pager = $('records-pager');
  pager.hidden = pages === 1;
  $('records-range').textContent = `Files ${first + 1}–${first + shown.length} of ${records.length}`;
  $('records-previous').disabled = inspect.page === 0;
  $('records-next').disabled = inspect.page === pages - 1;
  makeThumbnails();
}

function turnPage(by) {
  inspect.page += by;
  renderPage();
}
$('records-previous').addEventListener('click', () => turnPage(-1));
$('records-next').addEventListener('click', () => turnPage(1));

// Thumbnails of the pictures on the page in view, extracted in batches of
// a bounded size; a turned page or another installer drops the rest.
let thumbnailSerial = 0;
async function makeThumbnails() {
  if (!inspect.thumbnails) return;
  const serial = ++thumbnailSerial;
  const first = inspect.page * PAGE_ROWS;
  const wanted = inspect.listing.records.slice(first, first + PAGE_ROWS)
    .filter((r) => isPictureName(r.name) && r.size <= AUTO_THUMBNAIL_LIMIT && !inspect.looks.has(r.index));
  while (wanted.length > 0 && serial === thumbnailSerial) {
    const batch = [];
    let bytes = 0;
    while (wanted.length > 0 && (batch.length === 0 || bytes + wanted[0].size <= THUMBNAIL_BATCH_BYTES)) {
      bytes += wanted[0].size;
      batch.push(wanted.shift());
    }
    let made;
    try {
      made = await core.call('thumbnails', {indexes: batch.map((r) => r.index)});
    } catch (error) {
      inspectError(error.message, error.kind);
      return;
    }
    if (serial !== thumbnailSerial) return;
    for (const {index, blob} of made) {
      const row = blob ? rowOf(index) : null;
      if (!row || inspect.looks.has(index)) continue;
      const look = {url: URL.createObjectURL(blob), kind: 'picture'};
      inspect.looks.set(index, look);
      showLook(row.querySelector('.look'), inspect.listing.records[index], look);
    }
  }
  if (serial === thumbnailSerial) document.body.dataset.thumbnails = String(inspect.page);
}

async function extractRecord(r) {
  const bar = $('inspect-progress');
  const label = $('inspect-progress-label');
  label.textContent = r.name;
  const result = await core.call('extract', {index: r.index}, {onProgress: (p) => showProgress(bar, label, p)});
  bar.value = bar.max;
  return result;
}

async function showRecord(r) {
  try {
    const {blob} = await extractRecord(r);
    const row = rowOf(r.index);
    if (!row) return;
    const look = {url: URL.createObjectURL(blob), kind: isPictureName(r.name) ? 'picture' : 'sound'};
    inspect.looks.set(r.index, look);
    const cell = row.querySelector('.look');
    showLook(cell, r, look);
    if (look.kind === 'sound') cell.querySelector('audio').play().catch(() => {});
  } catch (error) {
    inspectError(error.message, error.kind);
  }
}

async function downloadRecord(r) {
  try {
    const {blob, name} = await extractRecord(r);
    download(blob, name);
  } catch (error) {
    inspectError(error.message, error.kind);
  }
}

$('download-all').addEventListener('click', async () => {
  const bar = $('inspect-progress');
  const label = $('inspect-progress-label');
  try {
    label.textContent = 'Extracting…';
    const {blob} = await core.call('extractAll', {}, {onProgress: (p) => showProgress(bar, label, p)});
    download(blob, `${inspect.listing.name || 'installer'} files.zip`);
    label.textContent = 'Done';
  } catch (error) {
    inspectError(error.message, error.kind);
  }
});

async function openInstaller(file) {
  const serial = ++inspect.serial;
  ++thumbnailSerial;
  forgetLooks();
  inspect.thumbnails = false;
  inspect.file = file;
  inspect.listing = null;
  inspectError('');
  $('inspect-result').hidden = true;
  const bar = $('inspect-progress');
  const label = $('inspect-progress-label');
  bar.value = 0;
  label.textContent = 'Reading…';
  setInspectStatus(`Reading ${file.name}…`);
  document.body.dataset.inspect = 'working';
  delete document.body.dataset.thumbnails;
  try {
    const opened = await core.call('open', {file, name: file.name});
    if (serial !== inspect.serial) return;
    if (!opened.ok) {
      inspectError(opened.message, opened.kind);
      setInspectStatus('');
      label.textContent = 'Not an installer this page can read';
      document.body.dataset.inspect = 'failed';
      return;
    }
    inspect.listing = opened.listing;
    renderListing(opened.listing);
    setInspectStatus(`${file.name}: ${opened.listing.records.length} files. Verifying…`);
    label.textContent = 'Verifying';
    const {damaged} = await core.call('verify', {}, {
      onProgress: (p) => showProgress(bar, label, p),
      onChecks: (checks) => {
        if (serial !== inspect.serial) return;
        for (const check of checks) {
          inspect.checks[check.index] = check;
          const row = rowOf(check.index);
          if (row) showCheck(row.querySelector('.check'), check);
          if (!check.sound && !$('inspect-error').textContent) inspectError(check.message, 'damaged');
        }
      },
    });
    if (serial !== inspect.serial) return;
    bar.value = bar.max;
    label.textContent = damaged ? 'Damaged' : 'Verified';
    setInspectStatus(damaged ? `${file.name}: ${damaged} damaged record(s)` : `${file.name}: every file verified.`);
    document.body.dataset.inspect = damaged ? 'failed' : 'done';
    if (!damaged) {
      inspect.thumbnails = true;
      makeThumbnails();
    }
  } catch (error) {
    if (serial !== inspect.serial) return;
    inspectError(error.message, error.kind);
    label.textContent = 'Stopped';
    document.body.dataset.inspect = 'failed';
  }
}

dropZone($('inspect'), (files) => { if (files[0]) openInstaller(files[0].file); });
$('inspect-file').addEventListener('change', (event) => {
  const file = event.target.files[0];
  event.target.value = '';
  if (file) openInstaller(file);
});

changed();
document.body.dataset.ready = 'yes';
