// The studio in a real browser (Debian's chromium, headless): Make builds
// the installer vmpack builds, byte for byte; a saved project builds the
// same bytes with vmpack build --from; Inspect gives vmpack's messages for
// crafted installers and bit-exact files; installer text stays text; the
// keyboard alone makes an installer; the preview fits the first picture,
// and draws fill and caption as the slideshow saver does;
// and no request leaves the page's origin.
//
// Usage: node studio_test.mjs --site build/web --vmpack VMPACK --stub vminst.exe
//        --crafted CRAFTED_INSTALLERS --artifacts DIR
// Each test stands alone (a page and a scratch folder of its own), so any
// of them runs by itself: node --test-name-pattern='^inspect_' studio_test.mjs ...
import assert from 'node:assert/strict';
import test, {after} from 'node:test';
import {closeSync, copyFileSync, ftruncateSync, linkSync, mkdirSync, mkdtempSync, openSync, readFileSync, readdirSync, rmSync,
  writeFileSync, writeSync} from 'node:fs';
import {execFileSync} from 'node:child_process';
import {tmpdir} from 'node:os';
import {dirname, join, resolve} from 'node:path';
import {serveSite, launchBrowser, downloadOf, option, browserMemory, ROOT} from './harness.mjs';
import {makeMedia, vmpack, writePng, writeTiff, RED, BLUE} from './fixtures.mjs';
import {craftedZips, zipBombs} from './crafted_zips.mjs';
import {readZip, writeZip} from '../../tools/vmpack/web/site/zip.js';
const SITE = resolve(option('site', join(ROOT, 'build/web')));
const VMPACK = resolve(option('vmpack', join(ROOT, 'build/native/tools/vmpack')));
const STUB = resolve(option('stub', join(ROOT, 'build/win/vminst.exe')));
const CRAFTED = resolve(option('crafted', join(ROOT, 'build/native/tests/crafted_installers')));
const ARTIFACTS = resolve(option('artifacts', join(ROOT, 'build/web-artifacts')));
const REFERENCE = join(ROOT, 'tests/web/reference');

// What every test reads and none changes: the media and the licence.
const shared = mkdtempSync(join(tmpdir(), 'studio-test-'));
const media = makeMedia(join(shared, 'media'));
mkdirSync(ARTIFACTS, {recursive: true});
after(() => rmSync(shared, {recursive: true, force: true}));

const NAME = 'Northern Lights';
const LICENCE = 'Free to share with friends.\nÉté: no warranty.\n';
const licencePath = join(shared, 'licence.txt');
writeFileSync(licencePath, LICENCE);

const sorted = (folder) => readdirSync(folder).filter((n) => !n.startsWith('.')).sort().map((n) => join(folder, n));
const PICTURES = sorted(media.pictures);
const SOUNDS = sorted(media.sounds);

// The site's server and the browser start when a test first asks for a
// page and serve every test after it; neither keeps anything a page leaves
// (the page stores nothing in the browser, and the server has the browser
// ask for every file again).
let studio = null;
function startStudio() {
  studio ??= (async () => {
    const server = await serveSite(SITE);
    const browser = await launchBrowser();
    return {server, browser};
  })();
  return studio;
}
after(async () => {
  if (!studio) return;
  const {server, browser} = await studio;
  await browser.close();
  server.stop();
});

// A test on a freshly loaded page of its own, given a scratch folder of its
// own. It fails on an error in the page, on a request the page's
// Content-Security-Policy stopped (it was still asked for), and on any
// request the page or its workers made to another origin.
function pageTest(name, body) {
  test(name, async () => {
    const {server, browser} = await startStudio();
    const work = mkdtempSync(join(shared, `${name}-`));
    const page = await browser.context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    page.on('console', (message) => {
      if (/Content Security Policy/i.test(message.text())) errors.push(message.text());
    });
    const asked = browser.requests.length;
    try {
      await page.goto(server.url);
      await page.waitForSelector('body[data-ready="yes"]');
      await body(page, work);
      assert.deepEqual(errors, [], 'errors in the page');
      const foreign = browser.requests.slice(asked)
        .filter((url) => !url.startsWith(server.origin + '/') && !url.startsWith('blob:' + server.origin + '/'));
      assert.deepEqual(foreign, [], 'requests that left the page\'s origin');
    } catch (error) {
      await page.screenshot({path: join(ARTIFACTS, `failed-${name}.png`)}).catch(() => {});
      throw error;
    } finally {
      await page.close();
      rmSync(work, {recursive: true, force: true});
    }
  });
}

function nativeBuild(output, extra) {
  const run = vmpack(VMPACK, ['build', '-q', '--stub', STUB, '-o', output, '--name', NAME, ...extra]);
  assert.equal(run.status, 0, run.stderr);
  return readFileSync(output);
}

function sameBytes(actual, expected, what) {
  assert.equal(actual.length, expected.length, `${what}: ${actual.length} bytes, vmpack wrote ${expected.length}`);
  assert.ok(Buffer.compare(actual, expected) === 0, `${what}: the bytes differ from vmpack's`);
}

async function addMedia(page, files) {
  await page.setInputFiles('#add-files', files);
}

async function listedCount(page, count) {
  await page.waitForFunction((n) => document.querySelectorAll('#media-list li').length === n &&
    !document.querySelector('#media-list .installed').textContent.startsWith('…'), count);
}

async function fillMake(page) {
  await page.fill('#saver-name', NAME);
  await page.fill('#licence', LICENCE);
  await addMedia(page, [...PICTURES, ...SOUNDS]);
  await listedCount(page, PICTURES.length + SOUNDS.length);
}

// What the page says was not added, by reason: {reason: {text, files}}.
function leftOut(page) {
  return page.$$eval('#left-out-groups > li', (groups) => Object.fromEntries(groups.map((g) => [g.dataset.reason,
    {text: g.querySelector('.reason').textContent, files: [...g.querySelectorAll('.left-out-files li')].map((li) => li.textContent)}])));
}

async function buildInPage(page) {
  const download = await downloadOf(page, () => page.click('#build'));
  assert.equal(download.name, `${NAME} Setup.exe`);
  return readFileSync(download.path);
}

// Opens a file in Inspect and waits until the page has finished with it.
async function inspectFile(page, path) {
  await page.click('#tab-inspect');
  await page.evaluate(() => { delete document.body.dataset.inspect; });
  await page.setInputFiles('#inspect-file', path);
  await page.waitForFunction(() => ['done', 'failed'].includes(document.body.dataset.inspect), null, {timeout: 60000});
  return page.evaluate(() => ({
    state: document.body.dataset.inspect,
    error: document.getElementById('inspect-error').textContent,
    kind: document.getElementById('inspect-error').dataset.kind || '',
  }));
}

// 512 MiB of silence as a WAV, sparse on disk, in folder/long.
function longSound(folder) {
  const n = 512 * 1024 * 1024;
  const header = Buffer.alloc(44);
  header.write('RIFF', 0, 'latin1');
  header.writeUInt32LE(36 + n, 4);
  header.write('WAVEfmt ', 8, 'latin1');
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20);       // PCM
  header.writeUInt16LE(1, 22);       // mono
  header.writeUInt32LE(44100, 24);
  header.writeUInt32LE(88200, 28);
  header.writeUInt16LE(2, 32);
  header.writeUInt16LE(16, 34);
  header.write('data', 36, 'latin1');
  header.writeUInt32LE(n, 40);
  mkdirSync(join(folder, 'long'), {recursive: true});
  const path = join(folder, 'long', 'long.wav');
  const file = openSync(path, 'w');
  writeSync(file, header);
  ftruncateSync(file, 44 + n);
  closeSync(file);
  return path;
}

// Starts a phase with start(); the page clicks the side's Cancel as soon
// as the label matches and the bar has moved. Resolves, once the label
// says Cancelled, to the milliseconds from the click.
async function cancelAtFirstProgress(page, side, label, start) {
  await page.evaluate(({side, source}) => {
    const pattern = new RegExp(source);
    const text = document.getElementById(`${side}-progress-label`);
    const bar = document.getElementById(`${side}-progress`);
    window.cancelledAt = 0;
    const watch = new MutationObserver(() => {
      if (!window.cancelledAt && pattern.test(text.textContent) && bar.value > 0 && bar.value < bar.max) {
        window.cancelledAt = performance.now();
        document.getElementById(`${side}-progress-cancel`).click();
        watch.disconnect();
      }
    });
    watch.observe(text, {childList: true, characterData: true, subtree: true});
  }, {side, source: label.source});
  await start();
  await page.waitForFunction((side) => window.cancelledAt &&
    document.getElementById(`${side}-progress-label`).textContent === 'Cancelled', side, {timeout: 120000});
  return Math.round(await page.evaluate(() => performance.now() - window.cancelledAt));
}

pageTest('make_builds_what_vmpack_builds', async (page, work) => {
  await fillMake(page);
  // The page shows the installed names vmpack gives.
  const installed = await page.$$eval('#media-list .installed', (rows) => rows.map((r) => r.textContent.split(' · ')[0]));
  assert.deepEqual(installed, ['FILE0001.PNG', 'FILE0002.PNG', 'FILE0003.JPG', 'FILE0004.BMP', 'FILE0005.GIF',
    'FILE0006.JPG', 'JUK_0007.WAV']);
  // A picture that does not decode is refused with vmpack's own message,
  // and the others stay.
  await addMedia(page, [media.broken]);
  const native = vmpack(VMPACK, ['build', '--stub', STUB, '-o', join(work, 'never.exe'), '--name', NAME, '--pictures', 'broken.jpg'],
    dirname(media.broken));
  assert.equal(native.status, 1);
  await page.waitForSelector('#left-out-groups li[data-reason="damaged"]');
  assert.deepEqual((await leftOut(page)).damaged.files.map((shown) => `vmpack: ${shown}\n`), [native.stderr]);
  assert.equal(await page.$$eval('#media-list li', (rows) => rows.length), PICTURES.length + SOUNDS.length);
  // Every picture's row shows its thumbnail, made at thumbnail size off
  // the page's thread.
  await page.waitForFunction(() => document.getElementById('media-list').dataset.thumbnails === 'done');
  assert.deepEqual(await page.$$eval('#media-list img.thumb', (imgs) => imgs.map((img) => img.complete && img.naturalWidth)),
    PICTURES.map(() => 112));
  await page.screenshot({path: join(ARTIFACTS, 'make.png')});
  const built = await buildInPage(page);
  const expected = nativeBuild(join(work, 'native.exe'), ['--licence', licencePath, '--pictures', media.pictures, '--sounds', media.sounds]);
  sameBytes(built, expected, 'the page\'s installer');
});

// The page takes its extensions from the core's media table: a TIFF is
// a picture it builds as vmpack does, and .au (a sound Windows plays
// that the slideshow does not) is not added.
pageTest('media_kinds_are_the_cores', async (page, work) => {
  const folder = join(work, 'kinds');
  mkdirSync(folder, {recursive: true});
  const tiff = join(folder, 'scan.tif');
  writeTiff(tiff);
  const au = join(folder, 'chime.au');
  writeFileSync(au, Buffer.from('.snd\0\0\0\x18\0\0\0\x04\0\0\0\x02\0\0\x1f\x40\0\0\0\x01\0\0\0\0', 'latin1'));
  await page.waitForFunction(() => document.getElementById('add-files').accept.includes('.tif,'));
  const accept = (await page.getAttribute('#add-files', 'accept')).split(',');
  for (const extension of ['.tif', '.tiff', '.jpg', '.wav', '.aifc']) assert.ok(accept.includes(extension), extension);
  for (const extension of ['.au', '.snd', '.rmi']) assert.ok(!accept.includes(extension), extension);
  await page.fill('#saver-name', NAME);
  await addMedia(page, [tiff, au]);
  await listedCount(page, 1);
  await page.waitForSelector('#left-out-groups li');
  const left = await leftOut(page);
  assert.deepEqual(Object.keys(left), ['not-a-sound']);
  assert.deepEqual(left['not-a-sound'].files, ['chime.au']);
  const refused = vmpack(VMPACK, ['build', '--stub', STUB, '-o', join(work, 'never.exe'), '--name', NAME,
    '--pictures', tiff, '--sounds', au]);
  assert.equal(refused.status, 1);
  assert.match(refused.stderr, /chime\.au: not a sound the slideshow plays/);
  sameBytes(await buildInPage(page), nativeBuild(join(work, 'kinds.exe'), ['--pictures', tiff]), 'a TIFF built in the page');
});

pageTest('saved_project_builds_the_same_bytes', async (page, work) => {
  await fillMake(page);
  await page.fill('#seconds', '9');
  await page.uncheck('#fade');
  await page.keyboard.press('Tab');
  const zip = await downloadOf(page, () => page.click('#save-project'));
  assert.equal(zip.name, `${NAME} project.zip`);
  const folder = join(work, 'project');
  mkdirSync(folder, {recursive: true});
  for (const {name, blob} of await readZip(new Blob([readFileSync(zip.path)]))) {
    mkdirSync(join(folder, name, '..'), {recursive: true});
    writeFileSync(join(folder, name), Buffer.from(await blob.arrayBuffer()));
  }
  const fromProject = vmpack(VMPACK, ['build', '-q', '--from', 'slideshow.ini', '--stub', STUB], folder);
  assert.equal(fromProject.status, 0, fromProject.stderr);
  const built = readFileSync(join(folder, `${NAME} Setup.exe`));
  const expected = nativeBuild(join(work, 'native9.exe'), ['--licence', licencePath, '--pictures', media.pictures,
    '--sounds', media.sounds, '--seconds', '9', '--fade', 'no']);
  sameBytes(built, expected, 'vmpack build --from of the saved project');
  // The page opens the project again and builds the same bytes.
  await page.reload();
  await page.waitForSelector('body[data-ready="yes"]');
  await page.setInputFiles('#open-project', zip.path);
  await listedCount(page, PICTURES.length + SOUNDS.length);
  assert.equal(await page.inputValue('#saver-name'), NAME);
  assert.equal(await page.inputValue('#seconds'), '9');
  assert.equal(await page.isChecked('#fade'), false);
  sameBytes(await buildInPage(page), expected, 'the reopened project');
});

pageTest('preview_fits_the_first_picture', async (page, work) => {
  await fillMake(page);
  // On black, so the bands beside the picture can be seen.
  await page.selectOption('#portrait', 'black');
  await page.click('#preview');
  await page.waitForFunction(() => document.getElementById('preview-layer').dataset.shown === '1');
  // 400x200 in 1280x720: 1280x640 at the top of 40, black above and below.
  const samples = await page.evaluate(() => {
    const canvas = document.getElementById('preview-canvas');
    const g = canvas.getContext('2d');
    const at = (x, y) => [...g.getImageData(x, y, 1, 1).data.slice(0, 3)];
    return {size: [canvas.width, canvas.height], top: at(640, 20), bottom: at(640, 700), left: at(320, 360),
      right: at(960, 360), edgeIn: at(5, 45), edgeOut: at(5, 35)};
  });
  assert.deepEqual(samples.size, [1280, 720]);
  const near = (a, b, what) => assert.ok(a.every((v, i) => Math.abs(v - b[i]) <= 3), `${what}: ${a} is not ${b}`);
  near(samples.top, [0, 0, 0], 'above the picture');
  near(samples.bottom, [0, 0, 0], 'below the picture');
  near(samples.edgeOut, [0, 0, 0], 'just above the picture');
  near(samples.left, RED, 'the left half');
  near(samples.edgeIn, RED, 'the picture\'s top left');
  near(samples.right, BLUE, 'the right half');
  await page.screenshot({path: join(ARTIFACTS, 'preview.png')});
  await page.keyboard.press('x');
  await page.waitForFunction(() => document.getElementById('preview-layer').hidden);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'preview');
});

// A tall photo with an Exif date, previewed with fill and a date caption
// on a screen of the emulated machine's size, against the slideshow
// saver's own screenshot of it there (made once from its Wine test): the
// same fill, picture and caption, within what fonts and smoothing allow.
pageTest('preview_draws_fill_and_caption_as_the_saver_does', async (page, work) => {
  await page.setViewportSize({width: 1024, height: 768});
  await page.fill('#saver-name', NAME);
  await addMedia(page, [join(REFERENCE, 'harbour.jpg')]);
  await listedCount(page, 1);
  assert.equal(await page.inputValue('#portrait'), 'fill', 'fill is the default');
  await page.selectOption('#caption', 'date');
  await page.click('#preview');
  await page.waitForFunction(() => document.getElementById('preview-layer').dataset.shown === '1');
  const saver = readFileSync(join(REFERENCE, 'saver-fill-caption.png')).toString('base64');
  const compared = await page.evaluate(async (png) => {
    const canvas = document.getElementById('preview-canvas');
    const shown = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    // From the bytes, not a data: address, which the page's policy refuses.
    const bytes = Uint8Array.from(atob(png), (c) => c.charCodeAt(0));
    const image = await createImageBitmap(new Blob([bytes], {type: 'image/png'}));
    const c = document.createElement('canvas');
    c.width = image.width;
    c.height = image.height;
    const g = c.getContext('2d');
    g.drawImage(image, 0, 0);
    const saver = g.getImageData(0, 0, c.width, c.height).data;
    let total = 0;
    let far = 0;
    for (let i = 0; i < saver.length; i += 4) {
      const d = Math.max(Math.abs(shown[i] - saver[i]), Math.abs(shown[i + 1] - saver[i + 1]),
        Math.abs(shown[i + 2] - saver[i + 2]));
      total += d;
      if (d > 40) far++;
    }
    // Light letters in the bottom-right corner, in each.
    const light = (data) => {
      let n = 0;
      for (let y = 700; y < 745; y++) {
        for (let x = 700; x < 1000; x++) {
          const i = (y * 1024 + x) * 4;
          if (Math.min(data[i], data[i + 1], data[i + 2]) > 200) n++;
        }
      }
      return n;
    };
    const at = (data, x, y) => [...data.slice((y * 1024 + x) * 4, (y * 1024 + x) * 4 + 3)];
    return {size: [canvas.width, canvas.height, c.width, c.height], mean: total / (saver.length / 4),
      far: far / (saver.length / 4), light: [light(shown), light(saver)], fill: at(shown, 100, 100)};
  }, saver);
  await page.screenshot({path: join(ARTIFACTS, 'preview-fill-caption.png')});
  assert.deepEqual(compared.size, [1024, 768, 1024, 768]);
  assert.ok(compared.fill[0] > 70 && compared.fill[1] < 40, `the fill beside the photo is dark red: ${compared.fill}`);
  assert.ok(compared.light[0] > 40 && compared.light[1] > 40, `a caption in each: ${compared.light}`);
  assert.ok(compared.mean < 6, `the preview differs from the saver by ${compared.mean.toFixed(2)} on average`);
  assert.ok(compared.far < 0.02, `${(compared.far * 100).toFixed(2)}% of the pixels differ by more than 40`);
  await page.keyboard.press('x');
  await page.waitForFunction(() => document.getElementById('preview-layer').hidden);
});

pageTest('inspect_gives_vmpacks_messages_for_crafted_installers', async (page, work) => {
  const folder = join(work, 'crafted');
  mkdirSync(folder, {recursive: true});
  execFileSync(CRAFTED, [folder]);
  // Also: the bare stub, a file that is no program, and a cut download.
  copyFileSync(STUB, join(folder, 'bare stub.exe'));
  writeFileSync(join(folder, 'letter.txt'), 'Dear friend, this is no installer.\n');
  const whole = nativeBuild(join(work, 'native.exe'), ['--pictures', media.pictures]);
  writeFileSync(join(folder, 'cut.exe'), whole.subarray(0, whole.length - 100));
  const files = readdirSync(folder).sort();
  assert.ok(files.length >= 15, `only ${files.length} crafted files`);
  for (const file of files) {
    const native = vmpack(VMPACK, ['list', '-q', file], folder);
    assert.equal(native.status, 2, `${file}: vmpack list gave ${native.status}: ${native.stderr}`);
    const expected = native.stderr.replace(/^vmpack: /, '').replace(/\n$/, '');
    const shown = await inspectFile(page, join(folder, file));
    assert.equal(shown.state, 'failed', `${file}: the page did not refuse it`);
    assert.equal(shown.error, expected, `${file}: the page's message differs from vmpack's`);
    assert.equal(shown.kind, expected.includes(': holds no package:') ? 'no package' : 'damaged', `${file}: kind`);
  }
});

pageTest('inspect_extracts_bit_exact_files', async (page, work) => {
  // The installer Make builds (make_builds_what_vmpack_builds shows the
  // page's is the same, byte for byte).
  const installer = join(work, 'native.exe');
  nativeBuild(installer, ['--licence', licencePath, '--pictures', media.pictures, '--sounds', media.sounds]);
  const shown = await inspectFile(page, installer);
  assert.equal(shown.state, 'done', shown.error);
  const list = JSON.parse(vmpack(VMPACK, ['list', '--json', installer]).stdout);
  const rows = await page.$$eval('#records tbody tr', (trs) => trs.map((tr) => [...tr.cells].slice(0, 8).map((c) => c.textContent)));
  assert.deepEqual(rows.map((r) => r[1]), list.records.map((r) => r.name));
  assert.ok(rows.every((r) => r[7].startsWith('ok')), 'every record verified');
  assert.equal(await page.$eval('#summary', (dl) => dl.querySelector('dd').textContent), NAME);
  const playlist = vmpack(VMPACK, ['list', installer]).stdout.split('\n');
  const pagePlaylist = (await page.$eval('#playlist', (pre) => pre.textContent)).split('\n');
  assert.ok(pagePlaylist.length > 3 && pagePlaylist.every((line) => playlist.includes(line)), 'the playlist as vmpack lists it');
  await page.waitForFunction((n) => document.querySelectorAll('#records img.thumb').length === n, PICTURES.length);
  await page.screenshot({path: join(ARTIFACTS, 'inspect.png'), fullPage: true});
  const out = join(work, 'extracted');
  assert.equal(vmpack(VMPACK, ['extract', '-q', installer, '-o', out]).status, 0);
  const zip = await downloadOf(page, () => page.click('#download-all'));
  const entries = await readZip(new Blob([readFileSync(zip.path)]));
  assert.deepEqual(entries.map((e) => e.name), list.records.map((r) => r.name));
  for (const {name, blob} of entries) sameBytes(Buffer.from(await blob.arrayBuffer()), readFileSync(join(out, name)), name);
  const one = await downloadOf(page, () => page.click('#records tbody tr:nth-child(4) button[aria-label^="Download"]'));
  assert.equal(one.name, list.records[3].name);
  sameBytes(readFileSync(one.path), readFileSync(join(out, one.name)), one.name);
});

pageTest('licence_markup_shows_as_text', async (page, work) => {
  const markup = '<img src=x onerror=alert(1)><script>alert(2)</script>';
  const licence = join(work, 'markup.txt');
  writeFileSync(licence, markup + '\n');
  const installer = join(work, 'markup.exe');
  nativeBuild(installer, ['--licence', licence, '--pictures', PICTURES[0]]);
  let dialogs = 0;
  page.on('dialog', (dialog) => { dialogs++; dialog.dismiss(); });
  const shown = await inspectFile(page, installer);
  assert.equal(shown.state, 'done', shown.error);
  assert.equal(await page.$eval('#licence-text', (pre) => pre.textContent), markup + '\r\n');
  assert.equal(await page.$$eval('#licence-text *', (nodes) => nodes.length), 0);
  assert.equal(await page.$$eval('img[src="x"], body script:not([src])', (nodes) => nodes.length), 0);
  await page.waitForTimeout(300);
  assert.equal(dialogs, 0);
});

pageTest('keyboard_alone_makes_an_installer', async (page, work) => {
  // Listening from the start lets the file chooser be caught when a key
  // opens it (starting to listen is not immediate).
  const chooserOpened = new Promise((resolve) => page.once('filechooser', resolve));
  // Every control has a label a screen reader reads.
  const unlabelled = await page.evaluate(() => [...document.querySelectorAll('input, textarea, button, select')]
    .filter((e) => !(e.labels && e.labels.length) && !e.getAttribute('aria-label') && !e.textContent.trim())
    .map((e) => e.id || e.outerHTML));
  assert.deepEqual(unlabelled, []);
  const focused = () => page.evaluate(() => {
    const e = document.activeElement;
    return e.id || (e.dataset.tool ? `${e.closest('li').dataset.id}:${e.dataset.tool}` : e.tagName.toLowerCase());
  });
  async function tabTo(id) {
    for (let i = 0; i < 80; i++) {
      if (await focused() === id) return;
      await page.keyboard.press('Tab');
    }
    throw new Error(`Tab never reached ${id}`);
  }
  // Focus is visible on every stop that matters.
  const outline = () => page.evaluate(() => {
    const e = document.activeElement;
    const target = e.classList.contains('chooser') ? e.previousElementSibling : e;
    return getComputedStyle(target).outlineStyle;
  });
  await tabTo('saver-name');
  assert.notEqual(await outline(), 'none');
  await page.keyboard.type(NAME);
  await tabTo('add-files');
  assert.notEqual(await outline(), 'none', 'the file chooser\'s button shows its focus');
  await page.keyboard.press('Enter');
  const chooser = await chooserOpened;
  await chooser.setFiles([PICTURES[0], PICTURES[1], PICTURES[2], SOUNDS[0]]);
  await listedCount(page, 4);
  await tabTo('seconds');
  await page.keyboard.press('Control+A');
  await page.keyboard.type('7');
  await tabTo('fade');
  await page.keyboard.press('Space');
  // Move the second picture first: focus its row, Alt+Up.
  const second = await page.$eval('#media-list li:nth-child(2)', (li) => li.dataset.id);
  for (let i = 0; i < 80 && await page.evaluate((id) => document.activeElement.dataset.id !== id, second); i++)
    await page.keyboard.press('Tab');
  assert.notEqual(await outline(), 'none');
  await page.keyboard.press('Alt+ArrowUp');
  await page.waitForFunction((id) => document.querySelector('#media-list li').dataset.id === id, second);
  await tabTo('build');
  assert.notEqual(await outline(), 'none');
  const download = await downloadOf(page, () => page.keyboard.press('Enter'));
  const built = readFileSync(download.path);
  const names = [PICTURES[0], PICTURES[1], PICTURES[2]].map((p) => p.split('/').pop()).sort();
  const order = [names[1], names[0], names[2]].map((n) => join(media.pictures, n));
  const expected = nativeBuild(join(work, 'keyboard.exe'), [...order.flatMap((p) => ['--pictures', p]),
    '--sounds', SOUNDS[0], '--seconds', '7', '--fade', 'no']);
  sameBytes(built, expected, 'the installer made by keyboard');
});

pageTest('folder_pick_and_dragging', async (page, work) => {
  // A folder gives its own files in byte order of their names (a hidden
  // file and a subfolder's files left out), as vmpack takes a folder.
  const folder = join(work, 'folder');
  mkdirSync(join(folder, 'inner'), {recursive: true});
  for (const picture of PICTURES) copyFileSync(picture, join(folder, picture.split('/').pop()));
  copyFileSync(PICTURES[0], join(folder, '.hidden.png'));
  copyFileSync(PICTURES[1], join(folder, 'inner', 'deeper.png'));
  await page.setInputFiles('#add-folder', folder);
  await listedCount(page, PICTURES.length);
  const names = () => page.$$eval('#media-list .original', (rows) => rows.map((r) => r.textContent));
  assert.deepEqual(await names(), PICTURES.map((p) => `folder/${p.split('/').pop()}`));
  // Numbers in names count by their value, as vmpack (and Explorer) sort.
  const numbered = join(work, 'numbered');
  mkdirSync(numbered, {recursive: true});
  for (const name of ['Photo 10.png', 'Photo 2.png', 'Thumbs.db']) copyFileSync(PICTURES[0], join(numbered, name));
  await page.setInputFiles('#add-folder', numbered);
  await listedCount(page, PICTURES.length + 2);
  assert.deepEqual((await names()).slice(-2), ['numbered/Photo 2.png', 'numbered/Photo 10.png']);
  // What was left out is said: the sub-folder, the hidden file and Thumbs.db.
  await page.waitForSelector('#left-out[data-shown]');
  const left = await leftOut(page);
  assert.deepEqual(Object.keys(left), ['subfolder', 'hidden']);
  assert.deepEqual(left.subfolder.files, ['folder/inner']);
  assert.deepEqual(left.hidden.files.sort(), ['folder/.hidden.png', 'numbered/Thumbs.db']);
  // Dragging the third row onto the first puts it first.
  await page.dragAndDrop('#media-list li:nth-child(3)', '#media-list li:nth-child(1)');
  await page.waitForFunction((third) => document.querySelector('#media-list .original').textContent === third,
    `folder/${PICTURES[2].split('/').pop()}`);
  await listedCount(page, PICTURES.length + 2);
  assert.equal(await page.$eval('#media-list .installed', (e) => e.textContent.split(' · ')[0]),
    `FILE0001${PICTURES[2].slice(PICTURES[2].lastIndexOf('.')).toUpperCase()}`);
});

// An installer with as many files as a build writes: the table shows a
// page of them at a time, every check arrives, the page in view gets its
// thumbnails, and the last page holds the last file. The figures are
// printed, not required.
pageTest('inspect_pages_an_installer_of_the_most_files_a_build_writes', async (page, work) => {
  const folder = join(work, 'many');
  mkdirSync(folder, {recursive: true});
  const tiny = join(folder, 'tiny.png');
  writePng(tiny, 2, 2, () => RED);
  const installer = join(folder, 'many.exe');
  const media = Array.from({length: 10000}, () => ['--media', 'tiny.png,.PNG,file']).flat();
  const built = vmpack(VMPACK, ['build', '-q', '--stub', STUB, '-o', installer, '--name', 'Many', '--media-base', '0',
    '--saver', 'tiny.png', '--data', 'tiny.png', '--uninstaller', 'tiny.png', ...media], folder);
  assert.equal(built.status, 0, built.stderr);
  await page.evaluate(() => {
    window.longestTask = 0;
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) window.longestTask = Math.max(window.longestTask, entry.duration);
    }).observe({type: 'longtask'});
  });
  const started = Date.now();
  const shown = await inspectFile(page, installer);
  const verified = Date.now() - started;
  assert.equal(shown.state, 'done', shown.error);
  await page.waitForSelector('body[data-thumbnails="0"]', {timeout: 120000});
  const rows = () => page.$$eval('#records tbody tr', (trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent)));
  let first = await rows();
  assert.equal(first.length, 100, 'one page of rows');
  assert.equal(await page.textContent('#records-range'), 'Files 1–100 of 10003');
  assert.ok(first.every((r) => r[7].startsWith('ok')), 'every check on the page arrived');
  assert.equal(await page.$$eval('#records img.thumb', (imgs) => imgs.length), 97, 'a thumbnail for each picture in view');
  assert.equal(await page.textContent('#inspect-status'), 'many.exe: every file verified.');
  await page.screenshot({path: join(ARTIFACTS, 'inspect-many.png'), fullPage: true});
  for (let i = 0; i < 100; i++) await page.click('#records-next');
  assert.ok(await page.isDisabled('#records-next'));
  const last = await rows();
  assert.equal(await page.textContent('#records-range'), 'Files 10001–10003 of 10003');
  assert.deepEqual(last.map((r) => r[1]), ['FILE9997.PNG', 'FILE9998.PNG', 'FILE9999.PNG']);
  assert.ok(last.every((r) => r[7].startsWith('ok')));
  await page.waitForFunction(() => document.querySelectorAll('#records img.thumb').length === 3);
  const longest = await page.evaluate(() => window.longestTask);
  console.log(`      10003 records: listed and verified in ${verified} ms; longest main-thread task ${Math.round(longest)} ms`);
  // Thirty times as many records, in 9 MB: refused with vmpack's message.
  const crafted = join(work, 'crafted-many');
  mkdirSync(crafted, {recursive: true});
  execFileSync(CRAFTED, [crafted]);
  const huge = readdirSync(crafted).find((name) => name.endsWith('three hundred thousand records.exe'));
  const native = vmpack(VMPACK, ['list', '-q', huge], crafted);
  assert.equal(native.status, 2, native.stderr);
  const refusedAt = Date.now();
  const refused = await inspectFile(page, join(crafted, huge));
  console.log(`      300000 records: refused in ${Date.now() - refusedAt} ms`);
  assert.equal(refused.state, 'failed');
  assert.equal(`vmpack: ${refused.error}\n`, native.stderr);
  await page.screenshot({path: join(ARTIFACTS, 'inspect-too-many.png')});
});

// Crafted project zips, each small, are refused with a plain message
// (the zip reader's fuzz target, as it is JavaScript).
pageTest('crafted_project_zips_are_refused', async (page, work) => {
  const picture = readFileSync(PICTURES[0]);
  const folder = join(work, 'zips');
  mkdirSync(folder, {recursive: true});
  for (const [n, c] of craftedZips(picture).entries()) {
    const path = join(folder, `crafted${n}.zip`);
    writeFileSync(path, c.zip);
    await page.evaluate(() => { document.getElementById('make-status').textContent = ''; });
    const started = Date.now();
    await page.setInputFiles('#open-project', path);
    await page.waitForFunction(() => /^crafted\d\.zip: |^Opened /.test(document.getElementById('make-status').textContent),
      null, {timeout: 60000});
    const status = await page.textContent('#make-status');
    console.log(`      ${c.what}: ${Date.now() - started} ms: ${status}`);
    assert.ok(status.startsWith(`crafted${n}.zip: ${c.message}`), `${c.what}: ${status}`);
    assert.equal(await page.$$eval('#media-list li', (items) => items.length), 0, c.what);
  }
  await page.screenshot({path: join(ARTIFACTS, 'project-refused.png')});
});

// Zips of a few megabytes whose entries inflate to 2 GiB of zeros, named
// by the build file or not: refused within 5 s, the browser's memory
// never 600 MB above where it began. A smaller one under the ratio rule
// is checked from its head like an added file, and left out.
pageTest('zip_bombs_are_refused_at_once', async (page, work) => {
  const folder = join(work, 'bombs');
  mkdirSync(folder, {recursive: true});
  // The core has started (its first answer, the empty list's sizes, is
  // shown), so the time is the zip's alone.
  await page.waitForFunction(() => document.getElementById('sizes').textContent !== '');
  for (const [n, bomb] of zipBombs(readFileSync(PICTURES[0])).entries()) {
    const path = join(folder, `bomb${n}.zip`);
    writeFileSync(path, bomb.zip);
    // Timed in the page, from the file's choosing to the answer.
    await page.evaluate(() => {
      const status = document.getElementById('make-status');
      status.textContent = '';
      window.chosenAt = 0;
      window.answeredAt = 0;
      document.getElementById('open-project').addEventListener('change', () => { window.chosenAt = performance.now(); },
        {capture: true, once: true});
      new MutationObserver((changes, watch) => {
        if (!/^bomb\d\.zip: |^Opened /.test(status.textContent)) return;
        window.answeredAt = performance.now();
        watch.disconnect();
      }).observe(status, {childList: true, characterData: true, subtree: true});
    });
    const before = browserMemory();
    let peak = before;
    const sampling = setInterval(() => { peak = Math.max(peak, browserMemory()); }, 100);
    try {
      await page.setInputFiles('#open-project', path);
      await page.waitForFunction(() => window.answeredAt > 0, null, {timeout: 60000});
    } finally {
      clearInterval(sampling);
    }
    const took = Math.round(await page.evaluate(() => window.answeredAt - window.chosenAt));
    peak = Math.max(peak, browserMemory());
    const status = await page.textContent('#make-status');
    console.log(`      ${bomb.what}: ${took} ms, ${Math.round((peak - before) / 2 ** 20)} MB more at most: ${status}`);
    assert.ok(took < 5000, `${bomb.what}: ${took} ms`);
    assert.ok(peak - before < 600 * 2 ** 20, `${bomb.what}: the browser took ${peak - before} bytes more`);
    if (bomb.message) {
      assert.ok(status.startsWith(`bomb${n}.zip: ${bomb.message}`), `${bomb.what}: ${status}`);
      assert.equal(await page.$$eval('#media-list li', (items) => items.length), 0, bomb.what);
    } else {
      assert.equal(status, `Opened bomb${n}.zip: 1 picture, 0 sounds; 1 not added (see above).`);
      await listedCount(page, 1);
      await page.waitForSelector('#left-out[data-shown]');
      const left = await leftOut(page);
      assert.deepEqual(Object.keys(left), [bomb.leftOut], JSON.stringify(left));
      assert.match(left[bomb.leftOut].files[0], /^pictures\/zeros\.png: /);
    }
  }
});

// A picture too large to pack (a sparse file just over 2 GiB, its head a
// real picture's) is refused by its size, unread, with vmpack's message.
pageTest('a_picture_too_large_to_pack_is_refused_by_its_size', async (page, work) => {
  const folder = join(work, 'huge');
  mkdirSync(folder, {recursive: true});
  const huge = join(folder, 'huge.png');
  const file = openSync(huge, 'w');
  writeSync(file, readFileSync(PICTURES[0]));
  ftruncateSync(file, 2 ** 31 + 100);
  closeSync(file);
  const native = vmpack(VMPACK, ['build', '--stub', STUB, '-o', join(work, 'never.exe'), '--name', NAME,
    '--pictures', 'huge.png'], folder);
  assert.equal(native.status, 2, native.stderr);
  await addMedia(page, [huge, PICTURES[1]]);
  await page.waitForSelector('#left-out-groups li[data-reason="too-large"]');
  assert.deepEqual((await leftOut(page))['too-large'].files.map((shown) => `vmpack: ${shown}\n`), [native.stderr]);
  await listedCount(page, 1);
  await page.screenshot({path: join(ARTIFACTS, 'make-too-large.png')});
});

// A camera roll's worth of small photos: the bar moves with the files,
// the label counts them (never "Ready" while checking), and every one
// is listed. The longest main-thread task is printed, not required.
pageTest('four_thousand_photos_are_added_with_progress', async (page, work) => {
  const folder = join(work, 'roll');
  mkdirSync(folder, {recursive: true});
  const photo = join(work, 'photo.jpg');
  execFileSync('convert', ['-size', '96x64', 'gradient:red-blue', '-quality', '80', photo]);
  const files = Array.from({length: 4000}, (_, i) => join(folder, `IMG_${String(i + 1).padStart(4, '0')}.jpg`));
  for (const file of files) linkSync(photo, file);
  await page.evaluate(() => {
    window.seen = [];
    window.longestTask = 0;
    const label = document.getElementById('make-progress-label');
    const bar = document.getElementById('make-progress');
    new MutationObserver(() => window.seen.push([label.textContent, bar.value / bar.max]))
      .observe(label, {childList: true, characterData: true, subtree: true});
    // Tasks after the one in which the browser gave the input its files.
    window.changeAt = Infinity;
    document.addEventListener('change', () => { window.changeAt = Math.min(window.changeAt, performance.now()); }, true);
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) {
        if (entry.startTime > window.changeAt) window.longestTask = Math.max(window.longestTask, entry.duration);
      }
    }).observe({type: 'longtask'});
  });
  const started = Date.now();
  await page.setInputFiles('#add-files', files);
  await listedCount(page, 4000);
  const took = Date.now() - started;
  const {seen, longest} = await page.evaluate(() => ({seen: window.seen, longest: window.longestTask}));
  const counted = seen.filter(([text]) => /^Checking: [\d,]+ of 4,000 files · .+ of .+$/.test(text));
  const midway = counted.filter(([text, part]) => !text.startsWith('Checking: 0 of') && part > 0 && part < 1);
  assert.ok(midway.length >= 2, `the bar and the count moved during the check: ${JSON.stringify(seen.slice(0, 8))}`);
  assert.deepEqual(seen.map(([text]) => text).filter((text) => text === 'Ready'), ['Ready'], 'Ready only at the end');
  assert.equal(seen.at(-1)[0], 'Ready');
  assert.equal(await page.textContent('#make-status'), '4,000 added.');
  assert.ok(await page.isHidden('#left-out'));
  await page.screenshot({path: join(ARTIFACTS, 'make-4000.png')});
  console.log(`      4000 photos: added in ${took} ms, ${counted.length} progress labels; longest main-thread task after the input had its files ${Math.round(longest)} ms`);
});

// Cancel ends a build at once: no download, the list as it was, and the
// page builds again afterwards.
pageTest('cancel_during_a_build', async (page, work) => {
  const folder = join(work, 'slow');
  mkdirSync(folder, {recursive: true});
  const large = Array.from({length: 4}, (_, i) => join(folder, `large${i}.bmp`));
  for (const [i, path] of large.entries()) {
    execFileSync('convert', ['-size', '2000x1500', `plasma:fractal`, '-seed', String(i + 1), `BMP3:${path}`]);
  }
  let downloads = 0;
  page.on('download', () => downloads++);
  await page.fill('#saver-name', NAME);
  await addMedia(page, [...large, PICTURES[0]]);
  await listedCount(page, 5);
  await page.click('#build');
  await page.waitForFunction(() => /^Building: [\d,]+ of 8 files · /.test(document.getElementById('make-progress-label').textContent)
    && document.getElementById('make-progress').value > 0, null, {timeout: 120000});
  await page.screenshot({path: join(ARTIFACTS, 'make-building.png')});
  const asked = Date.now();
  await page.click('#make-progress-cancel');
  await page.waitForFunction(() => document.getElementById('make-progress-label').textContent === 'Cancelled');
  console.log(`      the build ended ${Date.now() - asked} ms after Cancel`);
  assert.equal(await page.textContent('#make-status'), 'Build cancelled: no installer was made.');
  assert.ok(await page.isHidden('#make-progress-cancel'));
  assert.ok(await page.isEnabled('#build'));
  await listedCount(page, 5);
  // Still usable: the small picture alone builds what vmpack builds.
  for (const path of large) await page.click(`#media-list button[aria-label="Remove ${path.split('/').pop()}"]`);
  await listedCount(page, 1);
  const built = await buildInPage(page);
  assert.equal(downloads, 1, 'the cancelled build downloaded nothing');
  sameBytes(built, nativeBuild(join(work, 'after-cancel.exe'), ['--pictures', PICTURES[0]]), 'the build after Cancel');
});

// Cancel while a project is saved, and while an installer is verified:
// nothing is downloaded or left open, and the page goes on working. The
// page clicks Cancel itself at the phase's first progress, so the long
// sound (512 MiB of silence, sparse on disk) is never done first.
pageTest('cancel_while_saving_a_project', async (page, work) => {
  const long = longSound(work);
  let downloads = 0;
  page.on('download', () => downloads++);
  await page.fill('#saver-name', NAME);
  await addMedia(page, [PICTURES[0], long]);
  await listedCount(page, 2);
  const took = await cancelAtFirstProgress(page, 'make', /^Saving: [\d,]+ of 3 files · /, () => page.click('#save-project'));
  console.log(`      saving ended ${took} ms after Cancel`);
  assert.equal(await page.textContent('#make-status'), 'Saving cancelled: no project was saved.');
  assert.ok(await page.isHidden('#make-progress-cancel'));
  assert.ok(await page.isEnabled('#save-project'));
  await listedCount(page, 2);
  await page.click('#media-list button[aria-label="Remove long.wav"]');
  await listedCount(page, 1);
  const zip = await downloadOf(page, () => page.click('#save-project'));
  assert.equal(downloads, 1, 'the cancelled save downloaded nothing');
  const names = (await readZip(new Blob([readFileSync(zip.path)]))).map((e) => e.name);
  assert.deepEqual(names.sort(), ['pictures/' + PICTURES[0].split('/').pop(), 'slideshow.ini'].sort());
});

pageTest('cancel_while_inspecting', async (page, work) => {
  const folder = join(work, 'long-installer');
  const installer = join(folder, 'long.exe');
  mkdirSync(folder, {recursive: true});
  const built = vmpack(VMPACK, ['build', '-q', '--store', '--stub', STUB, '-o', installer, '--name', 'Long',
    '--pictures', PICTURES[0], '--sounds', longSound(work)]);
  assert.equal(built.status, 0, built.stderr);
  await page.click('#tab-inspect');
  const took = await cancelAtFirstProgress(page, 'inspect', /^Verifying: /, () => page.setInputFiles('#inspect-file', installer));
  console.log(`      verification ended ${took} ms after Cancel`);
  rmSync(folder, {recursive: true, force: true});
  assert.equal(await page.textContent('#inspect-error'), 'Cancelled: the installer was closed; open it again to see it.');
  assert.equal(await page.evaluate(() => document.body.dataset.inspect), 'failed');
  assert.ok(await page.isHidden('#inspect-result'));
  assert.ok(await page.isHidden('#inspect-progress-cancel'));
  // A fresh worker reads the next installer whole.
  const small = join(work, 'small.exe');
  writeFileSync(small, nativeBuild(join(work, 'small-native.exe'), ['--pictures', PICTURES[0]]));
  const shown = await inspectFile(page, small);
  assert.equal(shown.state, 'done', shown.error);
  assert.equal(await page.textContent('#inspect-status'), 'small.exe: every file verified.');
});

// A sound of hundreds of megabytes (512 MiB of silence, sparse on disk)
// builds: the encoder holds a block at a time, never the file, so the
// core neither runs out of memory nor says "Aborted()", and the page
// builds again afterwards.
pageTest('a_sound_of_hundreds_of_megabytes_builds', async (page, work) => {
  await page.fill('#saver-name', NAME);
  await addMedia(page, [PICTURES[0], longSound(work)]);
  await listedCount(page, 2);
  const started = Date.now();
  await page.click('#build');
  await page.waitForFunction(() => ['Not built', 'Done'].includes(document.getElementById('make-progress-label').textContent),
    null, {timeout: 600000});
  const status = await page.textContent('#make-status');
  console.log(`      ${Date.now() - started} ms: ${status}`);
  assert.match(status, /^Built /);
  assert.doesNotMatch(status, /Aborted|too large/);
  await page.click('#media-list button[aria-label="Remove long.wav"]');
  await listedCount(page, 1);
  sameBytes(await buildInPage(page), nativeBuild(join(work, 'after-long-sound.exe'), ['--pictures', PICTURES[0]]),
    'the build after the long sound');
});

// A file changed on disk after it was added is refused by the build with
// vmpack's words for it, and nothing is downloaded.
pageTest('a_file_changed_after_it_was_added_is_refused', async (page, work) => {
  const folder = join(work, 'changing');
  mkdirSync(folder, {recursive: true});
  const path = join(folder, 'changing.png');
  copyFileSync(PICTURES[0], path);
  const size = readFileSync(path).length;
  let downloads = 0;
  page.on('download', () => downloads++);
  await page.fill('#saver-name', NAME);
  await addMedia(page, [path]);
  await listedCount(page, 1);
  writeFileSync(path, readFileSync(PICTURES[1]));
  await page.click('#build');
  await page.waitForFunction(() => document.getElementById('make-progress-label').textContent === 'Not built');
  assert.equal(await page.textContent('#make-status'),
    `changing.png: changed while it was read (it no longer holds the ${size} bytes it held when the build began)`);
  // Saving reads every file for its checksum, and says the same in plain words.
  await page.click('#save-project');
  await page.waitForFunction(() => document.getElementById('make-progress-label').textContent === 'Not saved');
  assert.equal(await page.textContent('#make-status'),
    'changing.png: could not be read; it was moved or changed after it was added. Remove it and add it again.');
  assert.equal(downloads, 0);
});

// A roll with every kind of file a slideshow cannot use: the usable one
// is added, the rest are summed up by reason in plain words, and
// Dismiss all clears them.
pageTest('unusable_files_are_summed_up_by_reason', async (page, work) => {
  const folder = join(work, 'camera roll');
  mkdirSync(join(folder, 'Edited'), {recursive: true});
  copyFileSync(PICTURES[0], join(folder, 'good.png'));
  for (const name of ['IMG_1.HEIC', 'IMG_2.HEIC', 'IMG_3.heic']) writeFileSync(join(folder, name), 'ftypheic and more');
  writeFileSync(join(folder, 'clip.mp4'), 'ftypmp42 and more');
  writeFileSync(join(folder, 'good.png.xmp'), '<x:xmpmeta/>');
  writeFileSync(join(folder, 'empty.wav'), '');
  writeFileSync(join(folder, 'song.ogg'), 'OggS and more');
  writeFileSync(join(folder, 'renamed.png'), 'ID3 this is a sound, not a picture');
  copyFileSync(PICTURES[1], join(folder, '.hidden.png'));
  writeFileSync(join(folder, 'desktop.ini'), '[.ShellClassInfo]');
  copyFileSync(PICTURES[2], join(folder, 'Edited', 'better.jpg'));
  await page.setInputFiles('#add-folder', folder);
  await listedCount(page, 1);
  await page.waitForSelector('#left-out[data-shown]');
  const left = await leftOut(page);
  // vmpack's own groups and words, in vmpack's order.
  const expected = [
    ['heic', '3 HEIC photos: Windows shows HEIC only with an extra codec; save them as JPEG', 3],
    ['video', '1 video: the slideshow shows pictures and plays sounds, not videos; leave it out', 1],
    ['photo-settings', '1 file of photo settings (.xmp, .aae) that holds no picture: leave it out', 1],
    ['other-sound', '1 sound of a kind Windows plays only with an extra codec (OGG, FLAC, M4A, AAC, Opus): save it as MP3 or WAV', 1],
    ['empty', '1 empty file (0 bytes): copy it again from where it came, or leave it out', 1],
    ['damaged', '1 damaged file (cut short, or not what its name says): save it again', 1],
    ['subfolder', '1 sub-folder was not opened: add it on its own to include its files', ['camera roll/Edited']],
    ['hidden', '2 hidden or system files were skipped (Thumbs.db, desktop.ini, names that start with ".")', 2],
  ];
  assert.deepEqual(Object.keys(left), expected.map(([reason]) => reason));
  for (const [reason, text, files] of expected) {
    assert.equal(left[reason].text, text, reason);
    if (Array.isArray(files)) assert.deepEqual(left[reason].files, files, reason);
    else assert.equal(left[reason].files.length, files, reason);
  }
  assert.ok(left.damaged.files[0].startsWith('camera roll/renamed.png: '), left.damaged.files[0]);
  assert.equal(await page.textContent('#make-status'), '1 added, 10 not added (see above).');
  await page.screenshot({path: join(ARTIFACTS, 'make-left-out.png')});
  await page.click('#dismiss-all');
  assert.ok(await page.isHidden('#left-out'));
  assert.equal(await page.evaluate(() => document.activeElement.id), 'add-files');
});

pageTest('a_file_already_in_the_list_is_warned_and_not_added_again', async (page, work) => {
  await addMedia(page, [PICTURES[0], PICTURES[1]]);
  await listedCount(page, 2);
  await addMedia(page, [PICTURES[1], PICTURES[2]]);
  await listedCount(page, 3);
  await page.waitForSelector('#left-out[data-shown]');
  const left = await leftOut(page);
  assert.deepEqual(Object.keys(left), ['repeated']);
  assert.equal(left.repeated.text, '1 file given twice was skipped: it is packed once');
  assert.deepEqual(left.repeated.files, [PICTURES[1].split('/').pop()]);
});

// Names in any script survive Save project (the zip's UTF-8 names, only
// what Windows forbids replaced), vmpack build --from, and Open project.
pageTest('unicode_names_survive_save_and_open_project', async (page, work) => {
  const folder = join(work, 'unicode');
  mkdirSync(folder, {recursive: true});
  const given = ['Été à Nice.png', '🌅.png', 'Straße 東京.jpg', 'what? "this" | <that>.png'];
  const saved = ['Été à Nice.png', '🌅.png', 'Straße 東京.jpg', 'what_ _this_ _ _that_.png'];
  const sources = [PICTURES[0], PICTURES[1], PICTURES[2], PICTURES[0]];
  const paths = given.map((name, i) => {
    copyFileSync(sources[i], join(folder, name));
    return join(folder, name);
  });
  await page.fill('#saver-name', NAME);
  await addMedia(page, paths);
  await listedCount(page, 4);
  const order = await page.$$eval('#media-list .original', (rows) => rows.map((r) => r.textContent));
  const zip = await downloadOf(page, () => page.click('#save-project'));
  const bytes = readFileSync(zip.path);
  // Every name in the zip's directory is flagged as UTF-8.
  for (let at = bytes.indexOf('PK\x01\x02'); at >= 0; at = bytes.indexOf('PK\x01\x02', at + 4)) {
    assert.ok(bytes.readUInt16LE(at + 8) & 0x0800, 'the UTF-8 flag');
  }
  const entries = await readZip(new Blob([bytes]));
  const expectedNames = order.map((name) => `pictures/${saved[given.indexOf(name)]}`);
  assert.deepEqual(entries.map((e) => e.name).filter((n) => n.startsWith('pictures/')), expectedNames);
  const project = join(work, 'unicode-project');
  for (const {name, blob} of entries) {
    mkdirSync(join(project, name, '..'), {recursive: true});
    writeFileSync(join(project, name), Buffer.from(await blob.arrayBuffer()));
  }
  const fromProject = vmpack(VMPACK, ['build', '-q', '--from', 'slideshow.ini', '--stub', STUB], project);
  assert.equal(fromProject.status, 0, fromProject.stderr);
  // The same pictures under the names the project keeps: each picture's
  // caption is its file's name, so the build is compared with one of those.
  const savedFolder = join(work, 'unicode-saved');
  mkdirSync(savedFolder, {recursive: true});
  const savedPaths = order.map((name) => {
    const path = join(savedFolder, saved[given.indexOf(name)]);
    copyFileSync(join(folder, name), path);
    return path;
  });
  const expected = nativeBuild(join(work, 'unicode.exe'), savedPaths.flatMap((path) => ['--pictures', path]));
  sameBytes(readFileSync(join(project, `${NAME} Setup.exe`)), expected, 'vmpack build --from of the Unicode names');
  await page.reload();
  await page.waitForSelector('body[data-ready="yes"]');
  await page.setInputFiles('#open-project', zip.path);
  await listedCount(page, 4);
  assert.deepEqual(await page.$$eval('#media-list .original', (rows) => rows.map((r) => r.textContent)),
    expectedNames.map((name) => name.slice('pictures/'.length)));
});

// A build file naming a folder takes its files in the order vmpack takes
// a folder, with its skips, as vmpack build --from does.
pageTest('a_project_folder_is_taken_in_the_cores_order', async (page, work) => {
  const picture = readFileSync(PICTURES[0]);
  const names = ['Photo 10.png', 'photo 2.png', 'Photo 1.png', '.hidden.png', 'Thumbs.db', 'Ábaco.png', 'b.png'];
  const entries = [{name: 'slideshow.ini', bytes: Buffer.from('[package]\r\nname = Folder\r\n[slideshow]\r\npictures = pictures\r\n')},
    ...names.map((name) => ({name: `pictures/${name}`, bytes: picture}))];
  const path = join(work, 'folder project.zip');
  writeFileSync(path, Buffer.from(await writeZip(entries).arrayBuffer()));
  await page.setInputFiles('#open-project', path);
  await listedCount(page, 5);
  const expected = ['Ábaco.png', 'b.png', 'Photo 1.png', 'photo 2.png', 'Photo 10.png'];
  assert.deepEqual(await page.$$eval('#media-list .original', (rows) => rows.map((r) => r.textContent)), expected);
  const project = join(work, 'folder-project');
  for (const {name, bytes} of entries) {
    mkdirSync(join(project, name, '..'), {recursive: true});
    writeFileSync(join(project, name), bytes);
  }
  const listed = vmpack(VMPACK, ['build', '-q', '--from', 'slideshow.ini', '--stub', STUB, '-o', 'out.exe'], project);
  assert.equal(listed.status, 0, listed.stderr);
  const playlist = vmpack(VMPACK, ['list', '--json', join(project, 'out.exe')]);
  assert.equal(JSON.parse(playlist.stdout).records.filter((r) => r.name.startsWith('FILE')).length, expected.length);
});

// Every setting of a project's build file, the ones the page has no
// control for (fit, skip_unusable, the package's own) included, comes
// back the same from Open project and Save project, since the core reads
// and writes it; vmpack builds the same bytes from either.
pageTest('every_setting_survives_open_and_save_project', async (page, work) => {
  const text = ['; A slideshow made with Vistamere Studio. Build it with', ';   vmpack build --from slideshow.ini',
    '[package]', 'output = Every Setting Setup.exe', 'name = Every Setting', 'licence = licence.txt', 'media_base = 7',
    'level = fast', 'encoding = windows-1252', 'sign_timeout = 30', 'store = yes',
    '[slideshow]', 'pictures = pictures/a.png', 'pictures = pictures/b.png', 'sounds = sounds/chime.wav', 'seconds = 9',
    'fade = no', 'sound = no', 'portrait = black', 'screens = same', 'order = shuffle', 'caption = both', 'motion = gentle',
    'fit = 64x48', 'skip_unusable = yes', ''].join('\r\n');
  const entries = [{name: 'slideshow.ini', bytes: Buffer.from(text)}, {name: 'licence.txt', bytes: Buffer.from('Share it.\r\n')},
    {name: 'pictures/a.png', bytes: readFileSync(PICTURES[0])}, {name: 'pictures/b.png', bytes: readFileSync(PICTURES[1])},
    {name: 'sounds/chime.wav', bytes: readFileSync(SOUNDS[0])}];
  const path = join(work, 'every setting.zip');
  writeFileSync(path, Buffer.from(await writeZip(entries).arrayBuffer()));
  await page.setInputFiles('#open-project', path);
  await listedCount(page, 3);
  assert.equal(await page.inputValue('#seconds'), '9');
  assert.equal(await page.isChecked('#random'), true);
  const zip = await downloadOf(page, () => page.click('#save-project'));
  const saved = await readZip(new Blob([readFileSync(zip.path)]));
  assert.deepEqual(saved.map((e) => e.name).sort(), entries.map((e) => e.name).sort());
  const savedText = Buffer.from(await saved.find((e) => e.name === 'slideshow.ini').blob.arrayBuffer()).toString();
  assert.equal(savedText, text);
  const built = [];
  for (const [folder, list] of [['every-original', entries], ['every-saved', saved]]) {
    for (const {name, bytes, blob} of list) {
      mkdirSync(join(work, folder, name, '..'), {recursive: true});
      writeFileSync(join(work, folder, name), bytes || Buffer.from(await blob.arrayBuffer()));
    }
    const run = vmpack(VMPACK, ['build', '-q', '--from', 'slideshow.ini', '--stub', STUB], join(work, folder));
    assert.equal(run.status, 0, run.stderr);
    built.push(readFileSync(join(work, folder, 'Every Setting Setup.exe')));
  }
  sameBytes(built[1], built[0], 'vmpack build --from of the saved project');
});

// A bad value in a project's build file is refused with vmpack's own
// message for it, word for word (the command tests hold vmpack to the
// same words).
pageTest('a_bad_setting_is_refused_as_vmpack_refuses_it', async (page, work) => {
  const cases = [['fit = big', 'slideshow.ini:5: fit must be WIDTHxHEIGHT, each 1..32768 (e.g. 3840x2160), not "big"'],
    ['fade = maybe', 'slideshow.ini:5: fade must be true/false, yes/no, on/off or 1/0, not "maybe"'],
    ['skip_unusable = often', 'slideshow.ini:5: skip_unusable must be true/false, yes/no, on/off or 1/0, not "often"'],
    ['colour = red', 'slideshow.ini:5: unknown key "colour" in [slideshow]']];
  for (const [n, [line, said]] of cases.entries()) {
    const entries = [{name: 'slideshow.ini', bytes: Buffer.from(`[package]\r\nname = Bad\r\n[slideshow]\r\npictures = pictures/a.png\r\n${line}\r\n`)},
      {name: 'pictures/a.png', bytes: readFileSync(PICTURES[0])}];
    const folder = join(work, `bad${n}`);
    for (const {name, bytes} of entries) {
      mkdirSync(join(folder, name, '..'), {recursive: true});
      writeFileSync(join(folder, name), bytes);
    }
    const native = vmpack(VMPACK, ['build', '--from', 'slideshow.ini', '--stub', STUB], folder);
    assert.equal(native.status, 1, native.stderr);
    assert.ok(native.stderr.startsWith(`vmpack: ${said}`), native.stderr);
    const path = join(work, `bad${n}.zip`);
    writeFileSync(path, Buffer.from(await writeZip(entries).arrayBuffer()));
    await page.evaluate(() => { document.getElementById('make-status').textContent = ''; });
    await page.setInputFiles('#open-project', path);
    await page.waitForFunction((n) => new RegExp(`^bad${n}\\.zip: |^Opened `).test(document.getElementById('make-status').textContent), n);
    assert.equal(`vmpack: ${(await page.textContent('#make-status')).slice(`bad${n}.zip: `.length)}\n`, native.stderr);
    assert.equal(await page.$$eval('#media-list li', (items) => items.length), 0);
  }
});

// Names that hold marks which reorder or hide text show them as escapes,
// each name isolated from what stands beside it, in the list, in what
// was not added and in the status line.
pageTest('names_with_hidden_marks_show_them', async (page, work) => {
  const folder = join(work, 'marks');
  mkdirSync(folder, {recursive: true});
  const names = [
    ['photo\u202Egpj.exe.png', 'photo\\u202Egpj.exe.png'],
    ['\u2067left\u2069 \u200Fmark.png', '\\u2067left\\u2069 \\u200Fmark.png'],
    ['bell\u0007 esc\u001B[31m.png', 'bell\\x07 esc\\x1B[31m.png'],
    ['שלום.png', 'שלום.png'],
  ];
  for (const [name] of names) copyFileSync(PICTURES[0], join(folder, name));
  writeFileSync(join(folder, 'not\u202Egnp.png'), 'not a picture');
  await addMedia(page, [...names.map(([name]) => join(folder, name)), join(folder, 'not\u202Egnp.png')]);
  await listedCount(page, names.length);
  const shown = await page.$$eval('#media-list .original', (rows) => rows.map((row) =>
    [row.textContent, getComputedStyle(row).unicodeBidi]));
  assert.deepEqual(shown.map(([text]) => text).sort(), names.map(([, escaped]) => escaped).sort());
  assert.ok(shown.every(([, bidi]) => bidi === 'isolate'), JSON.stringify(shown));
  await page.waitForSelector('#left-out[data-shown]');
  const left = await leftOut(page);
  assert.ok(left.damaged.files[0].startsWith('not\\u202Egnp.png: '), left.damaged.files[0]);
  const labels = await page.$$eval('#media-list button[data-tool="remove"]', (buttons) => buttons.map((b) => b.getAttribute('aria-label')));
  assert.ok(labels.includes('Remove photo\\u202Egpj.exe.png'), labels.join(', '));
  await page.screenshot({path: join(ARTIFACTS, 'make-hidden-marks.png')});
});

// Build with nothing to build says so, in those words, and builds nothing.
pageTest('build_with_an_empty_list_asks_for_pictures', async (page, work) => {
  let downloads = 0;
  page.on('download', () => downloads++);
  await page.fill('#saver-name', NAME);
  await page.click('#build');
  assert.equal(await page.textContent('#make-status'), 'Add some pictures first');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'add-files');
  // A sound alone is no slideshow either.
  await addMedia(page, [SOUNDS[0]]);
  await listedCount(page, 1);
  await page.click('#build');
  assert.equal(await page.textContent('#make-status'), 'Add some pictures first');
  assert.equal(downloads, 0);
});

pageTest('a_saver_name_windows_cannot_hold_is_refused_at_the_field', async (page, work) => {
  await addMedia(page, [PICTURES[0]]);
  await listedCount(page, 1);
  for (const [name, shown] of [['Sunrise 🌅', '🌅'], ['東京 nights', '東'], ['Łódź', 'Ł']]) {
    await page.fill('#saver-name', name);
    const problem = await page.textContent('#saver-name-problem');
    assert.ok(problem.startsWith(`“${shown}” cannot be in the name`), problem);
    assert.equal(await page.getAttribute('#saver-name', 'aria-invalid'), 'true');
  }
  await page.click('#build');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'saver-name');
  await page.screenshot({path: join(ARTIFACTS, 'make-name-refused.png')});
  await page.fill('#saver-name', 'Été à Nice');
  assert.equal(await page.textContent('#saver-name-problem'), '');
  // Other rules of the name come from the build and show there too.
  await page.fill('#saver-name', 'CON');
  await page.click('#build');
  await page.waitForFunction(() => document.getElementById('saver-name-problem').textContent !== '');
  assert.match(await page.textContent('#saver-name-problem'), /device name Windows reserves/);
});

// The page's watch over a worker (run here in node, with a stand-in
// worker and timers): a long job that keeps reporting, with another call
// waiting behind it, is never ended; a worker silent for the whole watch
// is, with a message that does not blame the file.
test('the_watchdog_ends_only_a_worker_that_has_gone_silent', async () => {
  const {CoreClient} = await import('../../tools/vmpack/web/site/core_client.js');
  const saved = {Worker: globalThis.Worker, setTimeout: globalThis.setTimeout, clearTimeout: globalThis.clearTimeout};
  const workers = [];
  const timers = new Map();
  let nextTimer = 1;
  globalThis.Worker = class {
    constructor() { this.ended = false; workers.push(this); }
    postMessage() {}
    terminate() { this.ended = true; }
  };
  globalThis.setTimeout = (run, ms) => { timers.set(nextTimer, {run, ms}); return nextTimer++; };
  globalThis.clearTimeout = (id) => timers.delete(id);
  let build;
  let plan;
  try {
    const client = new CoreClient();
    const worker = workers[0];
    const outcome = (promise) => promise.then(() => 'done', (error) => error);
    build = outcome(client.call('build', {}, {onProgress() {}}));
    plan = outcome(client.call('plan'));
    for (let i = 0; i < 5; i++) {
      assert.equal(timers.size, 1, 'one watch for the worker');
      assert.ok([...timers.values()][0].ms >= 60000, 'far longer than any step takes');
      worker.onmessage({data: {id: 1, progress: {done: i, total: 5}}});
    }
    worker.onmessage({data: {id: 1, ok: true, result: {}}});
    assert.ok(!worker.ended);
    assert.equal(timers.size, 1, 'the call still waiting is watched');
    [...timers.values()][0].run();
    assert.ok(worker.ended);
    assert.equal(workers.length, 2, 'a fresh worker');
  } finally {
    Object.assign(globalThis, saved);
  }
  assert.equal(await build, 'done');
  const stopped = await plan;
  assert.equal(stopped.kind, 'stopped');
  assert.match(stopped.message, /^The studio stopped responding/);
  assert.doesNotMatch(stopped.message, /file|damaged/);
});

pageTest('usable_in_a_narrow_window', async (page, work) => {
  await page.setViewportSize({width: 400, height: 800});
  await fillMake(page);
  const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
  assert.ok(overflow <= 0, `the page is ${overflow} pixels wider than a 400-pixel window`);
  await page.screenshot({path: join(ARTIFACTS, 'make-narrow.png'), fullPage: true});
  await page.setViewportSize({width: 1280, height: 720});
});
