// The studio's Inspect side: an installer in, what it holds out. The
// core, in a worker of its own (so cancelling here leaves Make's work
// alone), reads, verifies and extracts; this side shows the summary, the
// licence, a page of records at a time with their checks and looks, and
// the playlist.
import {CoreClient} from './core_client.js';
import {$, askMediaKinds, isPictureName, isSoundName, formatBytes, element, shownName, download, count, plural,
  showProgress, phaseStarted, phaseEnded, dropZone} from './ui.js';

const inspectCore = new CoreClient();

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

function setInspectStatus(text) { $('inspect-status').textContent = shownName(text); }

function inspectError(message, kind) {
  const box = $('inspect-error');
  box.textContent = shownName(message);
  if (kind) box.dataset.kind = kind; else delete box.dataset.kind;
}

function summaryRow(list, term, value) {
  list.append(element('dt', {text: term}), element('dd', {text: value}));
}

function hex(n) { return `0x${n.toString(16).toUpperCase().padStart(8, '0')}`; }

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
  summaryRow(summary, 'Name', shownName(listing.name));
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
    const img = element('img', {className: 'thumb', attrs: {alt: shownName(r.name), decoding: 'async'}});
    img.src = look.url;
    cell.replaceChildren(img);
  } else {
    const audio = element('audio', {attrs: {controls: '', 'aria-label': shownName(r.name)}});
    audio.src = look.url;
    cell.replaceChildren(audio);
  }
}

function recordRow(r) {
  const tr = element('tr', {attrs: {'data-index': String(r.index)}});
  const check = element('td', {text: 'waiting', className: 'check'});
  showCheck(check, inspect.checks[r.index]);
  tr.append(element('td', {text: String(r.index), className: 'num'}),
    element('td', {text: shownName(r.name), className: 'name'}),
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
      attrs: {type: 'button', 'aria-label': `${isPictureName(r.name) ? 'Show' : 'Play'} ${shownName(r.name)}`}});
    show.addEventListener('click', () => showRecord(r));
    look.append(show);
  }
  const get = element('td');
  const button = element('button', {text: 'Download', attrs: {type: 'button', 'aria-label': `Download ${shownName(r.name)}`}});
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
      made = await inspectCore.call('thumbnails', {indexes: batch.map((r) => r.index)});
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
  phaseStarted(bar, label, `Extracting ${shownName(r.name)}…`);
  try {
    const result = await inspectCore.call('extract', {index: r.index}, {onProgress: (p) => showProgress(bar, label, p, `Extracting ${shownName(r.name)}`)});
    phaseEnded(bar, label, 'Done', true);
    return result;
  } catch (error) {
    phaseEnded(bar, label, error.kind === 'cancelled' ? 'Cancelled' : 'Stopped');
    throw error;
  }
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
    phaseStarted(bar, label, 'Extracting…');
    const {blob} = await inspectCore.call('extractAll', {sizes: inspect.listing.records.map((r) => r.size)},
      {onProgress: (p) => showProgress(bar, label, p, 'Extracting')});
    download(blob, `${inspect.listing.name || 'installer'} files.zip`);
    phaseEnded(bar, label, 'Done', true);
  } catch (error) {
    phaseEnded(bar, label, error.kind === 'cancelled' ? 'Cancelled' : 'Stopped');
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
  phaseStarted(bar, label, 'Reading…');
  setInspectStatus(`Reading ${file.name}…`);
  document.body.dataset.inspect = 'working';
  delete document.body.dataset.thumbnails;
  try {
    await askMediaKinds(inspectCore);
    const opened = await inspectCore.call('open', {file, name: file.name});
    if (serial !== inspect.serial) return;
    if (!opened.ok) {
      inspectError(opened.message, opened.kind);
      setInspectStatus('');
      phaseEnded(bar, label, 'Not an installer this page can read');
      document.body.dataset.inspect = 'failed';
      return;
    }
    inspect.listing = opened.listing;
    renderListing(opened.listing);
    setInspectStatus(`${file.name}: ${opened.listing.records.length} files. Verifying…`);
    label.textContent = 'Verifying…';
    const files = opened.listing.records.length;
    let verified = 0;
    const {damaged} = await inspectCore.call('verify', {}, {
      onProgress: (p) => showProgress(bar, label, {...p, files: [verified, files]}, 'Verifying'),
      onChecks: (checks) => {
        if (serial !== inspect.serial) return;
        verified += checks.length;
        for (const check of checks) {
          inspect.checks[check.index] = check;
          const row = rowOf(check.index);
          if (row) showCheck(row.querySelector('.check'), check);
          if (!check.sound && !$('inspect-error').textContent) inspectError(check.message, 'damaged');
        }
      },
    });
    if (serial !== inspect.serial) return;
    phaseEnded(bar, label, damaged ? 'Damaged' : `Verified: ${count(files)} ${plural(files, 'file', 'files')}`, true);
    setInspectStatus(damaged ? `${file.name}: ${damaged} damaged record(s)` : `${file.name}: every file verified.`);
    document.body.dataset.inspect = damaged ? 'failed' : 'done';
    if (!damaged) {
      inspect.thumbnails = true;
      makeThumbnails();
    }
  } catch (error) {
    if (serial !== inspect.serial) return;
    const cancelled = error.kind === 'cancelled';
    inspectError(cancelled ? 'Cancelled: the installer was closed; open it again to see it.' : error.message, error.kind);
    phaseEnded(bar, label, cancelled ? 'Cancelled' : 'Stopped');
    if (cancelled) $('inspect-result').hidden = true;
    document.body.dataset.inspect = 'failed';
  }
}

$('inspect-progress-cancel').addEventListener('click', () => inspectCore.cancel());
dropZone($('inspect'), ({files}) => { if (files[0]) openInstaller(files[0].file); });
$('inspect-file').addEventListener('change', (event) => {
  const file = event.target.files[0];
  event.target.value = '';
  if (file) openInstaller(file);
});
