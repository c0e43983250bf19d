// The studio's Make side: pictures and sounds in, an installer out. It
// keeps the list in showing order, asks the core (in a worker of its own,
// so cancelling here leaves Inspect's installer open) for the checks, the
// installed names and the build, and saves and opens projects.
import {CoreClient} from './core_client.js';
import {playPreview} from './preview.js';
import {installerFileName, projectEntries} from './project_file.js';
import {$, askMediaKinds, isPictureName, isSoundName, extensionOf, formatBytes, element, shownName, download, count, plural,
  showProgress, phaseStarted, phaseEnded, dropZone} from './ui.js';

const core = new CoreClient();

// The file chooser offers the core's extensions.
function offerMediaKinds() {
  return askMediaKinds(core).then((kinds) => {
    $('add-files').accept = [...kinds.pictures, ...kinds.sounds, 'image/*', 'audio/*'].join(',');
  });
}
offerMediaKinds().catch(() => {});

// Sounds by their extension or type; everything else is offered as a
// picture, so a stray file gets vmpack's own message for it.
function kindOf(file, name) {
  if (isPictureName(name)) return 'picture';
  if (isSoundName(name) || (file.type || '').startsWith('audio/')) return 'sound';
  return 'picture';
}

// The installer as the build sent it, in parts ({offset, blob}) that must
// join end to end from offset 0: one Blob of them, never copied whole.
function joinParts(parts, type) {
  const sorted = [...parts].sort((a, b) => a.offset - b.offset);
  let end = 0;
  for (const {offset, blob} of sorted) {
    if (offset !== end) throw new Error(`the installer's parts do not join at byte ${end}; build it again`);
    end += blob.size;
  }
  return new Blob(sorted.map(({blob}) => blob), {type});
}

const make = {
  items: [],        // {id, kind, name, file, size, key, row}: pictures first, then sounds
  left: [],         // [{name, reason, message}]: what was not added, until dismissed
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
    portrait: $('portrait').value, screens: $('screens').value, caption: $('caption').value, motion: $('motion').value,
  };
}

function pictures() { return make.items.filter((i) => i.kind === 'picture'); }
function sounds() { return make.items.filter((i) => i.kind === 'sound'); }

// One job at a time in Make: while one runs, the buttons that would start
// another wait, and Cancel is offered.
function setBusy(busy) {
  make.busy = busy;
  for (const id of ['build', 'save-project', 'open-project', 'add-files', 'add-folder']) $(id).disabled = busy;
}

// ------------------------------------------------ what was not added
// Files that were not added, grouped by reason as vmpack reports them,
// each group with the core's caption in plain words that say what to do,
// then its files.
let leftOutSerial = 0;
async function renderLeftOut() {
  const box = $('left-out');
  const list = $('left-out-groups');
  const serial = ++leftOutSerial;
  if (make.left.length === 0) {
    list.replaceChildren();
    box.hidden = true;
    return;
  }
  let groups;
  try {
    groups = await core.call('groupLeftOut', {files: make.left});
  } catch (error) {
    return;  // a cancelled job takes this call too; the next change shows them
  }
  if (serial !== leftOutSerial) return;
  list.replaceChildren();
  for (const group of groups) {
    const li = element('li', {attrs: {'data-reason': group.key}});
    li.append(element('span', {className: 'reason', text: group.caption}));
    const details = element('details');
    // The reason of each file's own is shown at once when there are few.
    details.open = group.key === 'damaged' && group.files.length <= 5;
    const what = group.key === 'subfolder' ? ['Which folder', 'Which folders'] : ['Which file', 'Which files'];
    details.append(element('summary', {text: plural(group.files.length, ...what)}));
    const names = element('ul', {className: 'left-out-files'});
    for (const line of group.files) names.append(element('li', {text: shownName(line)}));
    if (group.more) names.append(element('li', {text: group.more}));
    details.append(names);
    li.append(details);
    list.append(li);
  }
  box.hidden = false;
  box.dataset.shown = String(serial);
}

$('dismiss-all').addEventListener('click', () => {
  make.left = [];
  renderLeftOut();
  $('add-files').focus();
});

// ------------------------------------------------ adding files
// A batch (a pick, a folder, a drop) comes in the order vmpack takes a
// folder's files, which the core gives; subfolders names the sub-folders
// the batch came with, which are not opened. The same file (same name,
// size and time) is not added twice. The worker takes every file's size,
// which can wait on the disk, so the page never asks. Cancelling leaves
// the list as it was: the batch is added whole once checked, or not at all.
const FILES_HANDED_AT_ONCE = 25;  // handing a file over costs the page's thread a little each
async function addFiles(batch, subfolders = []) {
  if (batch.length === 0 && subfolders.length === 0) return;
  await offerMediaKinds();
  const asked = batch.map(({name, file}) => ({name, file, kind: kindOf(file, name)}));
  const bar = $('make-progress');
  const label = $('make-progress-label');
  setBusy(true);
  setMakeStatus('');
  phaseStarted(bar, label, `Checking ${count(asked.length)} ${plural(asked.length, 'file', 'files')}…`);
  let checked;
  try {
    // Handed over in slices, a task each, so the page stays responsive.
    for (let at = 0; at < asked.length; at += FILES_HANDED_AT_ONCE) {
      await core.call('stageFiles', {files: asked.slice(at, at + FILES_HANDED_AT_ONCE)});
    }
    checked = await core.call('checkFiles', {known: make.items.map((i) => i.key), subfolders},
      {onProgress: (p) => showProgress(bar, label, p, 'Checking')});
  } catch (error) {
    phaseEnded(bar, label, error.kind === 'cancelled' ? 'Cancelled' : 'Not added');
    setMakeStatus(error.kind === 'cancelled' ? 'Adding cancelled: nothing was added; the list is as it was.' : error.message);
    setBusy(false);
    changed();
    return;
  }
  phaseEnded(bar, label, 'Ready');
  setBusy(false);
  const added = [];
  for (const answer of checked.answers) {
    const item = asked[answer.index];
    const size = checked.sizes[answer.index];
    if (answer.ok) {
      added.push({id: make.nextId++, kind: item.kind, name: item.name, file: item.file, size,
        key: checked.keys[answer.index], row: null});
    }
  }
  make.left.push(...checked.leftOut);
  // Pictures stay before sounds, as the installer numbers them.
  make.items = [...pictures(), ...added.filter((i) => i.kind === 'picture'), ...sounds(),
    ...added.filter((i) => i.kind === 'sound')];
  const notAdded = asked.length - added.length;
  setMakeStatus(`${count(added.length)} added${notAdded ? `, ${count(notAdded)} not added (see above)` : ''}.`);
  renderLeftOut();
  changed();
}

function setMakeStatus(text) { $('make-status').textContent = shownName(text); }

$('make-progress-cancel').addEventListener('click', () => core.cancel());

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
  make.items = make.items.filter((i) => i !== item);
}

// ------------------------------------------------ thumbnails
// Decoded to thumbnail size in a worker of their own, a few at a time,
// only for rows in view: after each redraw and scroll the rows in view
// are found from the scroll position (rows are laid out one under the
// other), so the work per frame does not grow with the list. The list's
// data-thumbnails is "done" once every row in view has its picture.
const THUMB_WIDTH = 112;
const THUMB_HEIGHT = 84;
const THUMBS_AT_ONCE = 3;
const THUMB_MARGIN = 200;  // pixels above and below the view also drawn
const thumbs = {worker: new Worker(new URL('thumbs.js', import.meta.url)), waiting: [], asked: new Map(), nextId: 1,
  frame: 0, loading: 0};
thumbs.worker.onmessage = ({data: {id, url}}) => {
  const img = thumbs.asked.get(id);
  thumbs.asked.delete(id);
  if (img && img.isConnected) showThumbnail(img, url);
  askThumbnails();
};

function thumbnailsInView() {
  if (thumbs.frame) return;
  // Rows are looked for once the frame that shows them is drawn, so that
  // frame neither waits on a layout of its own nor shares the cores with
  // the decoding this starts.
  thumbs.frame = requestAnimationFrame(() => setTimeout(() => {
    thumbs.frame = 0;
    const list = $('media-list');
    const rows = list.children;
    const top = list.scrollTop - THUMB_MARGIN;
    const bottom = list.scrollTop + list.clientHeight + THUMB_MARGIN;
    let at = rows.length && rows[0].offsetHeight ? Math.floor(top / rows[0].offsetHeight) : 0;
    at = Math.min(Math.max(0, at), Math.max(0, rows.length - 1));
    while (at > 0 && rows[at].offsetTop > top) at--;
    while (at + 1 < rows.length && rows[at + 1].offsetTop <= top) at++;
    const waiting = [];
    for (; at < rows.length && rows[at].offsetTop < bottom; at++) {
      const img = rows[at].firstChild;
      if (img.tagName === 'IMG' && !img.asked) waiting.push(img);
    }
    thumbs.waiting = waiting;
    askThumbnails();
  }, 0));
}
$('media-list').addEventListener('scroll', thumbnailsInView, {passive: true});

function askThumbnails() {
  while (thumbs.asked.size < THUMBS_AT_ONCE && thumbs.waiting.length) {
    const img = thumbs.waiting.shift();
    if (!img.isConnected) continue;
    const id = thumbs.nextId++;
    img.asked = true;
    thumbs.asked.set(id, img);
    thumbs.worker.postMessage({id, file: img.file, width: THUMB_WIDTH, height: THUMB_HEIGHT});
  }
  markThumbnails();
}

function markThumbnails() {
  $('media-list').dataset.thumbnails = thumbs.asked.size || thumbs.waiting.length || thumbs.loading ? 'pending' : 'done';
}

// The thumbnail in its row; a picture the browser cannot decode gets its
// type written instead.
function showThumbnail(img, url) {
  if (url) {
    thumbs.loading++;
    const loaded = () => { thumbs.loading--; markThumbnails(); };
    img.addEventListener('load', loaded, {once: true});
    img.addEventListener('error', loaded, {once: true});
    img.src = url;
    return;
  }
  const type = extensionOf(img.file.name || '').slice(1).toUpperCase() || 'picture';
  img.replaceWith(element('span', {className: 'thumb type', text: type, attrs: {'aria-hidden': 'true'}}));
}

// ------------------------------------------------ the list
// Each item's row is made once and kept, so a redraw of thousands of rows
// only updates their names and puts them in order.
function rowOfItem(item) {
  if (item.row) return item.row;
  const li = element('li', {attrs: {draggable: 'true', tabindex: '0', 'data-id': String(item.id)}});
  let thumb;
  if (item.kind === 'picture') {
    thumb = element('img', {className: 'thumb', attrs: {width: String(THUMB_WIDTH), height: String(THUMB_HEIGHT), alt: '', 'aria-hidden': 'true', decoding: 'async'}});
    thumb.file = item.file;
  } else {
    thumb = element('span', {className: 'thumb sound', text: 'sound', attrs: {'aria-hidden': 'true'}});
  }
  const names = element('div', {className: 'item-names'});
  const installed = element('div', {className: 'installed'});
  const shown = shownName(item.name);
  names.append(element('div', {className: 'original', text: shown}), installed);
  const tools = element('div', {className: 'item-tools'});
  const up = element('button', {text: '↑', attrs: {type: 'button', 'aria-label': `Move ${shown} up`, 'data-tool': 'up'}});
  const down = element('button', {text: '↓', attrs: {type: 'button', 'aria-label': `Move ${shown} down`, 'data-tool': 'down'}});
  const drop = element('button', {text: 'Remove', attrs: {type: 'button', 'aria-label': `Remove ${shown}`, 'data-tool': 'remove'}});
  up.addEventListener('click', () => { if (move(item, -1)) changed({id: item.id, tool: 'up'}); });
  down.addEventListener('click', () => { if (move(item, 1)) changed({id: item.id, tool: 'down'}); });
  drop.addEventListener('click', () => {
    const at = make.items.indexOf(item);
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
  item.row = li;
  item.installedLine = installed;
  return li;
}

// Draws the list again and puts the focus back where it was (the same
// row, or the same button of it). New rows are made a slice of time at a
// time, the rest in the tasks that follow, so adding thousands of files
// never holds the page up; rows already shown are only renamed.
const ROW_BUDGET_MS = 12;
let moreRows = false;
function renderMake(focus) {
  const started = performance.now();
  const list = $('media-list');
  const plan = make.plan;
  let pictureIndex = 0;
  let soundIndex = 0;
  let later = false;
  const rows = [];
  for (const item of make.items) {
    const installed = plan ? (item.kind === 'picture' ? plan.pictures[pictureIndex] : plan.sounds[soundIndex]) : '';
    if (item.kind === 'picture') pictureIndex++; else soundIndex++;
    if (!item.row && performance.now() - started > ROW_BUDGET_MS) {
      later = true;
      continue;
    }
    const li = rowOfItem(item);
    const line = `${plan ? installed || '(no installed name)' : '…'} · ${formatBytes(item.size)}`;
    if (item.shown !== line) {
      item.shown = line;
      li.setAttribute('aria-label', `${shownName(item.name)}${installed ? `, installed as ${installed}` : ''}, ${formatBytes(item.size)}`);
      item.installedLine.textContent = line;
    }
    rows.push(li);
  }
  // Rows that follow those shown are appended; any other change puts
  // them all in order again.
  const shown = list.children;
  let same = 0;
  while (same < rows.length && same < shown.length && shown[same] === rows[same]) same++;
  if (same === shown.length) list.append(...rows.slice(same));
  else list.replaceChildren(...rows);
  // Thumbnails are asked for once every row is made (finding the rows in
  // view lays the list out).
  if (later && !moreRows) {
    moreRows = true;
    setTimeout(() => { moreRows = false; renderMake(); }, 0);
  } else if (!later) {
    thumbnailsInView();
  }
  $('empty-list').hidden = make.items.length > 0;
  if (plan) {
    $('sizes').textContent = `${count(pictures().length)} picture${pictures().length === 1 ? '' : 's'}, ${count(sounds().length)} sound${sounds().length === 1 ? '' : 's'} · installed size ${formatBytes(plan.installedSize)} · installer about ${formatBytes(Math.round(plan.estimate))}`;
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
      sizes: make.items.map((i) => i.size), settings: settings()});
    if (serial !== planSerial) return;
    make.plan = plan;
    const active = document.activeElement;
    const row = active && active.closest ? active.closest('#media-list li') : null;
    renderMake(row ? {id: Number(row.dataset.id), tool: active.dataset.tool} : null);
  } catch (error) {
    // A cancelled job takes the plan asked beside it; the next change asks again.
    if (error.kind !== 'cancelled') setMakeStatus(error.message);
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

dropZone($('make'), ({files, subfolders}) => { if (!make.busy) addFiles(files, subfolders); }, () => Boolean(dragged));
$('add-files').addEventListener('change', (event) => {
  addFiles([...event.target.files].map((file) => ({name: file.name, file})));
  event.target.value = '';
});
$('add-folder').addEventListener('change', (event) => {
  // A folder's own files; its sub-folders are not opened, as vmpack does,
  // and are named as such.
  const files = [];
  const subfolders = new Set();
  for (const file of event.target.files) {
    const parts = file.webkitRelativePath.split('/');
    if (parts.length === 2) files.push({name: file.webkitRelativePath, file});
    else subfolders.add(parts.slice(0, 2).join('/'));
  }
  addFiles(files, [...subfolders]);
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
for (const id of ['seconds', 'fade', 'sound', 'random', 'portrait', 'screens', 'caption', 'motion']) {
  $(id).addEventListener('change', () => changed());
}

// ------------------------------------------------ the name
// Windows keeps a screen saver's name in Windows-1252, so a character it
// lacks is refused here, at the field, as it is typed.
const WINDOWS_1252 = new Set(new TextDecoder('windows-1252').decode(Uint8Array.from({length: 128}, (_, i) => 128 + i)));
for (const undefinedByte of [0x81, 0x8d, 0x8f, 0x90, 0x9d]) WINDOWS_1252.delete(String.fromCharCode(undefinedByte));

function nameProblem(name) {
  for (const character of name) {
    if (character < '\u0080' || WINDOWS_1252.has(character)) continue;
    return `“${character}” cannot be in the name: Windows shows screen-saver names in Western European letters ` +
      '(Windows-1252) only. Leave it out or use another character.';
  }
  return '';
}

function showNameProblem(text) {
  $('saver-name-problem').textContent = text;
  if (text) $('saver-name').setAttribute('aria-invalid', 'true');
  else $('saver-name').removeAttribute('aria-invalid');
}
$('saver-name').addEventListener('input', () => showNameProblem(nameProblem($('saver-name').value)));

// The licence as the build takes it: the loaded file's own bytes while
// the text is as loaded, else the typed text; none when empty.
function licence() {
  const text = $('licence').value;
  if (make.licenceFile && text === make.licenceFile.text.replace(/\r\n?/g, '\n')) return make.licenceFile;
  if (make.licenceFile && text === make.licenceFile.text) return make.licenceFile;
  if (text.trim() === '') return null;
  return {name: 'Licence', text};
}

// ------------------------------------------------ build, save, open
async function build() {
  if (make.busy) return;
  if (pictures().length === 0) {
    setMakeStatus('Add some pictures first');
    $('add-files').focus();
    return;
  }
  const name = $('saver-name').value;
  const problem = nameProblem(name);
  if (problem) {
    showNameProblem(problem);
    $('saver-name').focus();
    return;
  }
  const bar = $('make-progress');
  const label = $('make-progress-label');
  setBusy(true);
  phaseStarted(bar, label, 'Building…');
  setMakeStatus('');
  const chosen = licence();
  const licenceBytes = chosen ? (chosen.file ? new Uint8Array(await chosen.file.arrayBuffer()) : new TextEncoder().encode(chosen.text)) : null;
  const parts = [];
  try {
    await core.call('build', {
      name, settings: settings(),
      licenceName: chosen ? chosen.name : null, licence: licenceBytes,
      pictures: pictures().map(({name, file}) => ({name, file})),
      sounds: sounds().map(({name, file}) => ({name, file})),
    }, {onProgress: (p) => showProgress(bar, label, p, 'Building'), onPart: (part) => parts.push(part)});
    const installer = joinParts(parts, 'application/octet-stream');
    const fileName = installerFileName(name);
    phaseEnded(bar, label, 'Done', true);
    setMakeStatus(`Built ${fileName} (${formatBytes(installer.size)}).`);
    download(installer, fileName);
  } catch (error) {
    const cancelled = error.kind === 'cancelled';
    phaseEnded(bar, label, cancelled ? 'Cancelled' : 'Not built');
    if (cancelled) {
      setMakeStatus('Build cancelled: no installer was made.');
      changed();
    } else if (error.message.startsWith('Screen-saver name')) {
      // A name the build refuses is shown where it is typed.
      showNameProblem(error.message.replace(/^Screen-saver name "[^]*?": /, ''));
      setMakeStatus('The name needs a change (see under it).');
      $('saver-name').focus();
    } else {
      setMakeStatus(error.message);
    }
  } finally {
    setBusy(false);
  }
}
$('build').addEventListener('click', build);

async function preview(fullScreen) {
  if (pictures().length === 0) {
    setMakeStatus('Add a picture to preview the slideshow.');
    return;
  }
  await playPreview({
    layer: $('preview-layer'), canvas: $('preview-canvas'),
    pictures: pictures().map((i) => i.file), sounds: sounds().map((i) => i.file),
    settings: settings(), fullScreen, core, onEnd: () => {},
  });
}
$('preview').addEventListener('click', () => preview(false));
$('preview-full').addEventListener('click', () => preview(true));

$('save-project').addEventListener('click', async () => {
  if (make.busy) return;
  const name = $('saver-name').value.trim() || 'Slideshow';
  const chosen = licence();
  const bar = $('make-progress');
  const label = $('make-progress-label');
  setBusy(true);
  phaseStarted(bar, label, 'Saving the project…');
  try {
    const {blob} = await core.call('zipProject', {entries: projectEntries({
      name, settings: settings(), pictures: pictures(), sounds: sounds(), kept: make.kept,
      licence: chosen ? (chosen.file ? {file: chosen.file} : {text: chosen.text}) : null})},
    {onProgress: (p) => showProgress(bar, label, p, 'Saving')});
    phaseEnded(bar, label, 'Saved', true);
    download(blob, `${name} project.zip`);
    setMakeStatus(`Saved ${name} project.zip.`);
  } catch (error) {
    const cancelled = error.kind === 'cancelled';
    phaseEnded(bar, label, cancelled ? 'Cancelled' : 'Not saved');
    setMakeStatus(cancelled ? 'Saving cancelled: no project was saved.' : error.message);
    if (cancelled) changed();
  } finally {
    setBusy(false);
  }
});

$('open-project').addEventListener('change', async (event) => {
  const file = event.target.files[0];
  event.target.value = '';
  if (!file || make.busy) return;
  const bar = $('make-progress');
  const label = $('make-progress-label');
  setBusy(true);
  try {
    setMakeStatus(`Opening ${file.name}…`);
    phaseStarted(bar, label, 'Opening the project…');
    const project = await core.call('readProject', {file}, {onProgress: (p) => showProgress(bar, label, p, 'Reading')});
    phaseEnded(bar, label, 'Ready');
    make.items = [];
    make.left = [];
    make.plan = null;
    renderLeftOut();
    make.kept = project.kept;  // the settings the page has no control for, saved again as they were
    $('saver-name').value = project.name;
    showNameProblem(nameProblem(project.name));
    $('seconds').value = String(project.settings.seconds);
    $('fade').checked = project.settings.fade;
    $('sound').checked = project.settings.sound;
    $('random').checked = project.settings.random;
    for (const key of ['portrait', 'screens', 'caption', 'motion']) $(key).value = project.settings[key];
    if (project.licence) {
      const licenceFile = new File([project.licence.blob], project.licence.name);
      make.licenceFile = {name: project.licence.name, file: licenceFile, text: await licenceFile.text()};
      $('licence').value = make.licenceFile.text;
    } else {
      make.licenceFile = null;
      $('licence').value = '';
    }
    // In the project's order, not sorted again.
    for (const [kind, list] of [['picture', project.pictures], ['sound', project.sounds]]) {
      for (const {name, blob} of list) {
        const itemFile = new File([blob], name);
        make.items.push({id: make.nextId++, kind, name, file: itemFile, size: itemFile.size,
          key: `${name}\u0000${itemFile.size}\u0000${itemFile.lastModified}`, row: null});
      }
    }
    // Files of the project that cannot be used are left out, as when added.
    make.left.push(...project.leftOut);
    renderLeftOut();
    const notAdded = project.leftOut.length ? `; ${count(project.leftOut.length)} not added (see above)` : '';
    setMakeStatus(`Opened ${file.name}: ${count(project.pictures.length)} ${plural(project.pictures.length, 'picture', 'pictures')}, ` +
      `${count(project.sounds.length)} ${plural(project.sounds.length, 'sound', 'sounds')}${notAdded}.`);
    changed();
  } catch (error) {
    const cancelled = error.kind === 'cancelled';
    phaseEnded(bar, label, cancelled ? 'Cancelled' : 'Not opened');
    setMakeStatus(cancelled ? `${file.name}: opening cancelled; the list is as it was.` : `${file.name}: ${error.message}`);
    if (cancelled) changed();
  } finally {
    setBusy(false);
  }
});

changed();
// A row laid out once, unseen, while the page loads: the rows a first
// batch adds then find their fonts and styles ready, instead of paying
// for them in the frame that shows them.
{
  const item = {id: 0, kind: 'picture', name: 'IMG_0000.jpg', file: new Blob(), size: 0};
  const li = rowOfItem(item);
  item.installedLine.textContent = 'IMG_0000.JPG · 0 bytes';
  li.style.visibility = 'hidden';
  li.style.contentVisibility = 'visible';
  $('media-list').append(li);
  li.getBoundingClientRect();
  li.remove();
}
