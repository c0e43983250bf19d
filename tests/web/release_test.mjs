// The studio as the release ships it, in Debian's chromium (headless):
//   - the single-file page opened from disk (file://) with every network
//     request refused: Make builds the installer vmpack builds, byte for
//     byte; Inspect lists it; About shows the licence and the version;
//   - the site zip unpacked into a fresh folder and served once, then with
//     the server gone and the browser offline: a reload works and Make
//     still builds vmpack's installer.
// Both are made here from the studio's site by the release's own scripts.
//
// Usage: node release_test.mjs --site build/web --vmpack VMPACK --stub vminst.exe
// Each test starts a browser of its own, so any of them runs by itself:
// node --test-name-pattern=single_file release_test.mjs ...
import assert from 'node:assert/strict';
import test, {after} from 'node:test';
import {execFileSync} from 'node:child_process';
import {appendFileSync, cpSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join, resolve} from 'node:path';
import {pathToFileURL} from 'node:url';
import {serveSite, launchBrowser, downloadOf, option, ROOT} from './harness.mjs';
import {makeMedia, vmpack} from './fixtures.mjs';

const SITE = resolve(option('site', join(ROOT, 'build/web')));
const VMPACK = resolve(option('vmpack', join(ROOT, 'build/native/tools/vmpack')));
const STUB = resolve(option('stub', join(ROOT, 'build/win/vminst.exe')));
const VERSION = readFileSync(join(ROOT, 'VERSION'), 'utf8').trim();
const NAME = 'Northern Lights';
const LICENCE = 'Free to share with friends.\n';

const work = mkdtempSync(join(tmpdir(), 'studio-release-'));
after(() => rmSync(work, {recursive: true, force: true}));
const media = makeMedia(join(work, 'media'));
const files = (folder) => readdirSync(folder).filter((n) => !n.startsWith('.')).sort().map((n) => join(folder, n));
const MEDIA = [...files(media.pictures), ...files(media.sounds)];

// What vmpack builds from the same pictures, sounds and licence (made once,
// when a test first asks).
let expectedBytes = null;
function expectedInstaller() {
  if (expectedBytes) return expectedBytes;
  const licence = join(work, 'licence.txt');
  execFileSync('sh', ['-c', 'printf "%s" "$1" >"$2"', 'sh', LICENCE, licence]);
  const output = join(work, 'native.exe');
  const run = vmpack(VMPACK, ['build', '-q', '--stub', STUB, '-o', output, '--name', NAME, '--licence', licence,
    '--pictures', media.pictures, '--sounds', media.sounds]);
  assert.equal(run.status, 0, run.stderr);
  expectedBytes = readFileSync(output);
  return expectedBytes;
}

async function makeInPage(page) {
  await page.fill('#saver-name', NAME);
  await page.fill('#licence', LICENCE);
  await page.setInputFiles('#add-files', MEDIA);
  await page.waitForFunction((n) => document.querySelectorAll('#media-list li').length === n &&
    !document.querySelector('#media-list .installed').textContent.startsWith('…'), MEDIA.length);
  // Every picture's row shows its thumbnail, loaded at its real size.
  await page.waitForFunction(() => document.getElementById('media-list').dataset.thumbnails === 'done');
  const thumbnails = await page.$$eval('#media-list li', (rows) => rows.map((row) => row.firstChild)
    .filter((thumb) => !thumb.classList.contains('sound')).map((img) => [img.tagName, img.complete && img.naturalWidth]));
  assert.deepEqual(thumbnails, MEDIA.filter((path) => !path.includes('/sounds/')).map(() => ['IMG', 112]));
  const download = await downloadOf(page, () => page.click('#build'));
  assert.equal(download.name, `${NAME} Setup.exe`);
  return readFileSync(download.path);
}

function sameBytes(actual, expected, what) {
  assert.equal(actual.length, expected.length, `${what}: ${actual.length} bytes, vmpack wrote ${expected.length}`);
  assert.ok(Buffer.compare(actual, expected) === 0, `${what}: the bytes differ from vmpack's`);
}

// Errors in the page, and requests the Content-Security-Policy stopped.
function watchErrors(page) {
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('console', (message) => {
    if (/Content Security Policy|Failed to|Not allowed/i.test(message.text())) errors.push(message.text());
  });
  return errors;
}

test('single_file_studio_from_disk_with_no_network', async () => {
  const expected = expectedInstaller();
  const page = join(work, `vistamere-studio-${VERSION}.html`);
  execFileSync('python3', [join(ROOT, 'tools/release/single_file.py'), SITE, page]);
  const browser = await launchBrowser();
  const refused = [];
  await browser.context.route('**/*', (route) => {
    const url = route.request().url();
    if (url.startsWith('file:')) return route.continue();
    refused.push(url);
    return route.abort();
  });
  try {
    const tab = await browser.context.newPage();
    const errors = watchErrors(tab);
    await tab.goto(pathToFileURL(page).href);
    await tab.waitForSelector('body[data-ready="yes"]');
    const policy = await tab.getAttribute('meta[http-equiv="Content-Security-Policy"]', 'content');
    for (const part of ["default-src 'none'", "object-src 'none'", "base-uri 'none'", "connect-src blob:"]) {
      assert.ok(policy.includes(part), `the page's policy lacks ${part}: ${policy}`);
    }
    // The one script is the inline one: no address may be a script.
    assert.match(policy, /script-src 'sha256-[^' ]+' 'wasm-unsafe-eval';/);
    const built = await makeInPage(tab);
    sameBytes(built, expected, 'the single-file studio\'s installer');
    // Inspect lists what Make built.
    const installer = join(work, 'from-single-file.exe');
    writeFileSync(installer, built);
    await tab.click('#tab-inspect');
    await tab.setInputFiles('#inspect-file', installer);
    await tab.waitForFunction(() => ['done', 'failed'].includes(document.body.dataset.inspect), null, {timeout: 60000});
    assert.equal(await tab.evaluate(() => document.body.dataset.inspect), 'done',
      await tab.textContent('#inspect-error'));
    const listed = await tab.$$eval('#records tbody tr', (rows) => rows.map((row) => row.cells[1].textContent));
    for (const name of [`${NAME}.scr`, 'UNINSTAL.EXE', 'FILE0001.PNG', 'JUK_0007.WAV']) {
      assert.ok(listed.some((shown) => shown.includes(name)), `Inspect does not list ${name}: ${listed.join(', ')}`);
    }
    // About shows the licence, the notices and the version.
    assert.equal(await tab.isVisible('#about-licence'), false);
    await tab.click('#about summary');
    assert.ok(await tab.isVisible('#about-licence'));
    assert.match(await tab.textContent('#about-licence'), /^MIT License\n\nCopyright \(c\) 2026 the Vistamere authors/);
    assert.match(await tab.textContent('#about-notices'), /MinGW-w64 runtime[\s\S]*CLI11[\s\S]*Emscripten/);
    assert.equal(await tab.textContent('#about-version'), VERSION);
    assert.deepEqual(errors, [], 'errors in the page');
    assert.deepEqual(refused, [], 'requests to the network');
    const asked = browser.requests.filter((url) => !url.startsWith('file:') && !url.startsWith('blob:') &&
      !url.startsWith('data:'));
    assert.deepEqual(asked, [], 'requests other than the page\'s own file and blob: addresses');
  } finally {
    await browser.close();
  }
});

test('site_zip_works_offline_after_one_visit', async () => {
  const expected = expectedInstaller();
  const zip = join(work, `vistamere-studio-${VERSION}-site.zip`);
  execFileSync('python3', [join(ROOT, 'tools/release/site_zip.py'), SITE, zip, VERSION,
    join(ROOT, 'LICENSE'), join(ROOT, 'THIRD-PARTY-NOTICES')]);
  const fresh = join(work, 'host');
  execFileSync('python3', ['-m', 'zipfile', '-e', zip, fresh]);
  const server = await serveSite(join(fresh, `vistamere-studio-${VERSION}-site`));
  const browser = await launchBrowser();
  let stopped = false;
  try {
    const tab = await browser.context.newPage();
    const errors = watchErrors(tab);
    await tab.goto(server.url);
    await tab.waitForSelector('body[data-ready="yes"]');
    // Installable: the manifest and its icons are there.
    const manifest = await tab.evaluate(async () => {
      const link = document.querySelector('link[rel="manifest"]');
      return (await fetch(link.href)).json();
    });
    assert.equal(manifest.name, 'Vistamere Studio');
    assert.deepEqual(manifest.icons.map((icon) => icon.sizes), ['192x192', '512x512', 'any']);
    // The first visit ends when the service worker has kept every file.
    await tab.waitForSelector('body[data-offline="kept"]', {timeout: 120000});
    server.stop();
    stopped = true;
    await browser.context.setOffline(true);
    await tab.reload();
    await tab.waitForSelector('body[data-ready="yes"]');
    sameBytes(await makeInPage(tab), expected, 'the offline site\'s installer');
    assert.deepEqual(errors, [], 'errors in the page');
  } finally {
    await browser.close();
    if (!stopped) server.stop();
  }
});

// Copies of the site zip under one host, each with a file of its own
// naming its release and a worker that reads it: the host keeps every
// answer for a day (as many do) and changes under an open page.
test('offline_copies_keep_their_own_release', async () => {
  const release = (tag) => {
    const site = join(work, `site-${tag}`);
    cpSync(SITE, site, {recursive: true});
    writeFileSync(join(site, 'release.txt'), tag);
    writeFileSync(join(site, 'probe.js'), "fetch('release.txt').then((r) => r.text()).then((text) => postMessage(text));\n");
    const zip = join(work, `site-${tag}.zip`);
    execFileSync('python3', [join(ROOT, 'tools/release/site_zip.py'), site, zip, VERSION,
      join(ROOT, 'LICENSE'), join(ROOT, 'THIRD-PARTY-NOTICES')]);
    return zip;
  };
  const host = join(work, 'host-many');
  const unpack = (zip, folder) => {
    rmSync(join(host, folder), {recursive: true, force: true});
    const scratch = mkdtempSync(join(work, 'unpack-'));
    execFileSync('python3', ['-m', 'zipfile', '-e', zip, scratch]);
    cpSync(join(scratch, readdirSync(scratch)[0]), join(host, folder), {recursive: true});
  };
  const [a, b, c] = ['A', 'B', 'C'].map(release);
  mkdirSync(host, {recursive: true});
  unpack(a, 'app');
  unpack(a, 'copy');
  unpack(c, 'changed');
  // Changed on the host after its release was made.
  appendFileSync(join(host, 'changed', 'studio.css'), '/* edited on the host */\n');
  const server = await serveSite(host, {cacheFor: 86400});
  const browser = await launchBrowser();
  let stopped = false;
  // What a page gets for itself, and what a worker it starts now gets.
  const seen = (tab) => tab.evaluate(async () => ({
    page: await (await fetch('release.txt')).text(),
    worker: await new Promise((resolve) => { new Worker('probe.js').onmessage = (event) => resolve(event.data); }),
  }));
  const open = async (path) => {
    const tab = await browser.context.newPage();
    await tab.goto(server.origin + path);
    await tab.waitForSelector('body[data-ready="yes"]');
    return tab;
  };
  const state = (tab, value) => tab.waitForSelector(`body[data-offline="${value}"]`, {timeout: 120000});
  try {
    const first = await open('/app/');
    await state(first, 'kept');
    await first.reload();
    await first.waitForSelector('body[data-ready="yes"]');
    assert.ok(await first.evaluate(() => navigator.serviceWorker.controller !== null), 'the first page is served offline');
    assert.deepEqual(await seen(first), {page: 'A', worker: 'A'});
    const copy = await open('/copy/');
    await state(copy, 'kept');
    // The host's /app/ becomes release B; a page opened now still gets A,
    // and both pages are offered B.
    unpack(b, 'app');
    const second = await open('/app/');
    await state(second, 'update');
    await state(first, 'update');
    assert.deepEqual(await seen(second), {page: 'A', worker: 'A'});
    assert.match(await second.textContent('#offline-notice'), /^A new version of the studio is ready\./);
    // Taking it reloads that page into B; the other keeps A until it reloads.
    await Promise.all([second.waitForEvent('load'), second.click('#offline-notice button')]);
    await second.waitForSelector('body[data-ready="yes"]');
    assert.deepEqual(await seen(second), {page: 'B', worker: 'B'});
    assert.deepEqual(await seen(first), {page: 'A', worker: 'A'});
    await first.reload();
    await first.waitForSelector('body[data-ready="yes"]');
    assert.deepEqual(await seen(first), {page: 'B', worker: 'B'});
    // A file changed after the hashes were made: that copy is not kept.
    const changed = await open('/changed/');
    await state(changed, 'refused');
    assert.match(await changed.textContent('#offline-notice'),
      /^This copy of the studio will not work offline: studio\.css: the host's copy is not this release's/);
    const caches = await changed.evaluate(() => caches.keys());
    assert.deepEqual(caches.filter((name) => name.includes('/changed/')), [], 'a cache of the changed copy');
    assert.equal(await first.getAttribute('body', 'data-offline'), 'kept', 'another copy heard of the refusal');
    // Offline: both copies open, each with its own release.
    server.stop();
    stopped = true;
    await browser.context.setOffline(true);
    for (const [tab, tag] of [[copy, 'A'], [first, 'B']]) {
      await tab.reload();
      await tab.waitForSelector('body[data-ready="yes"]');
      assert.deepEqual(await seen(tab), {page: tag, worker: tag});
    }
    // /app/'s release A went once no page used it; /copy/ kept its own.
    const left = (await first.evaluate(() => caches.keys())).filter((name) => name.startsWith('vistamere-studio '));
    assert.deepEqual(left.map((name) => name.split(' ')[1].replace(server.origin, '')).sort(), ['/app/', '/copy/'], left.join(', '));
  } finally {
    await browser.close();
    if (!stopped) server.stop();
  }
});
