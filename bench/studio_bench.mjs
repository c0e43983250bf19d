// The studio against the native toolkit, side by side in one run:
//   build   the same ~50 MB of mixed pictures (BMP and JPEG): the page
//           (WebAssembly, in its worker, from the click on Build to the
//           download) against vmpack build (a release build);
//   inspect a ~200 MB installer: the page's open + verify of every record
//           against vmpack verify;
//   the page's longest main-thread task during that work (long-task
//           entries, and the longest a zero-delay timer waited);
//   peak memory: the browser's processes (resident, summed) above what
//           they held before the installer was dropped, against its size;
//   thumbnails: the page's longest main-thread task while 2,000 photos,
//           then 40 photos of 48 megapixels (half of them turned by their
//           Exif orientation), are added and their list is scrolled
//           through, every thumbnail in view drawn;
//   large:  a 2 GiB job of 4,000 photos of 512 KiB (four real encodes,
//           each copy made unique by a comment segment): added, saved as
//           a project, built (compared with vmpack build of the same
//           folder) and the installer inspected, each with the core's
//           heap (its WebAssembly memory, which only grows, so its peak),
//           the page's JavaScript heap at its peak, the renderer's and the
//           whole browser's resident memory at their peaks.
//
// Usage: node bench/studio_bench.mjs --site build/web --vmpack build/bench/tools/vmpack
//        --stub build/win/vminst.exe [--build-mb 50] [--inspect-mb 200]
//        [--only build|inspect|thumbnails|large] [--photos DIR] [--compare no]
//   --photos DIR  the large job's photos are made in DIR and kept there (a
//                 later run takes the 4,000 found there as they are);
//   --compare no  the large job's installer is not compared with vmpack's.
import {execFileSync, spawnSync} from 'node:child_process';
import {linkSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join, resolve} from 'node:path';
import {serveSite, launchBrowser, downloadOf, option, ROOT} from '../tests/web/harness.mjs';
const SITE = resolve(option('site', join(ROOT, 'build/web')));
const VMPACK = resolve(option('vmpack', join(ROOT, 'build/bench/tools/vmpack')));
const STUB = resolve(option('stub', join(ROOT, 'build/win/vminst.exe')));
const BUILD_MB = Number(option('build-mb', 50));
const INSPECT_MB = Number(option('inspect-mb', 200));
const ONLY = option('only', '');  // build, inspect, thumbnails or large: one part alone
const PHOTOS = option('photos', '');
const COMPARE = option('compare', 'yes') !== 'no';
const MB = 1024 * 1024;

const work = mkdtempSync(join(tmpdir(), 'studio-bench-'));

// A seeded generator, so every run measures the same pictures.
function random(seed) {
  let s = seed >>> 0;
  return () => { s = (s * 1664525 + 1013904223) >>> 0; return s / 4294967296; };
}

// A 24-bit BMP: smooth colour fields with some grain (it compresses, as
// photos kept as BMP do, to about half).
function writeBmp(path, width, height, seed) {
  const next = random(seed);
  const row = (width * 3 + 3) & ~3;
  const data = Buffer.alloc(54 + row * height);
  data.write('BM', 0, 'latin1');
  data.writeUInt32LE(data.length, 2);
  data.writeUInt32LE(54, 10);
  data.writeUInt32LE(40, 14);
  data.writeInt32LE(width, 18);
  data.writeInt32LE(height, 22);
  data.writeUInt16LE(1, 26);
  data.writeUInt16LE(24, 28);
  data.writeUInt32LE(row * height, 34);
  const fx = 2 + next() * 6;
  const fy = 2 + next() * 6;
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const at = 54 + y * row + x * 3;
      const grain = (next() * 8) | 0;
      data[at] = (128 + 100 * Math.sin(x / width * fx) + grain) & 255;
      data[at + 1] = (128 + 100 * Math.cos(y / height * fy) + grain) & 255;
      data[at + 2] = ((x ^ y) >> 3) & 255;
    }
  }
  writeFileSync(path, data);
}

// Pictures of about megabytes in all, BMP and JPEG by turns.
function makePictures(folder, megabytes, seed) {
  mkdirSync(folder, {recursive: true});
  let total = 0;
  for (let n = 0; total < megabytes * MB; n++) {
    const name = join(folder, `p${String(n).padStart(3, '0')}`);
    if (n % 2 === 0) {
      writeBmp(`${name}.bmp`, 1600, 1200, seed + n);
      total += statSync(`${name}.bmp`).size;
    } else {
      writeBmp(`${name}.src.bmp`, 2400, 1800, seed + n);
      execFileSync('convert', [`${name}.src.bmp`, '-attenuate', '0.4', '+noise', 'Gaussian', '-quality', '95', `${name}.jpg`]);
      rmSync(`${name}.src.bmp`);
      total += statSync(`${name}.jpg`).size;
    }
  }
  return total;
}

function timed(action) {
  const start = process.hrtime.bigint();
  const result = action();
  return {seconds: Number(process.hrtime.bigint() - start) / 1e9, result};
}

// The resident memory of the browser and every process under it, and of
// its largest renderer (the page and its workers live there), in bytes.
// Read from /proc in one pass, starting no process: the sampling runs
// every 250 ms beside the work it measures and must not slow it.
function browserMemory(rootPid) {
  const children = new Map();
  const resident = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const status = readFileSync(`/proc/${entry}/status`, 'utf8');
      const parent = Number(/PPid:\s+(\d+)/.exec(status)[1]);
      const rss = /VmRSS:\s+(\d+) kB/.exec(status);
      const pid = Number(entry);
      resident.set(pid, rss ? Number(rss[1]) * 1024 : 0);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(pid);
    } catch { /* ended meanwhile */ }
  }
  let total = 0;
  let largestRenderer = 0;
  const stack = [rootPid];
  while (stack.length) {
    const pid = stack.pop();
    const rss = resident.get(pid) || 0;
    total += rss;
    // Only the browser's own processes are asked what they are.
    try {
      if (readFileSync(`/proc/${pid}/cmdline`, 'latin1').includes('--type=renderer')) largestRenderer = Math.max(largestRenderer, rss);
    } catch { /* ended meanwhile */ }
    stack.push(...(children.get(pid) || []));
  }
  return {total, largestRenderer};
}

// Watches the page's main thread: long-task entries and the longest wait
// of a zero-delay timer.
const WATCH_MAIN_THREAD = () => {
  window.__mainThread = {longest: 0, longestGap: 0, tasks: []};
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) {
      window.__mainThread.longest = Math.max(window.__mainThread.longest, entry.duration);
      window.__mainThread.tasks.push([Math.round(entry.startTime), Math.round(entry.duration)]);
    }
  }).observe({type: 'longtask', buffered: true});
  let last = performance.now();
  const tick = () => {
    const now = performance.now();
    window.__mainThread.longestGap = Math.max(window.__mainThread.longestGap, now - last);
    last = now;
    setTimeout(tick, 0);
  };
  setTimeout(tick, 0);
};

const fixed = (n, digits = 2) => n.toFixed(digits);

// Resets the page's record of its main thread.
const RESET_WATCH = () => { Object.assign(window.__mainThread, {longest: 0, longestGap: 0, tasks: []}); };

// The largest heap of the page's core workers (Make's and Inspect's).
async function coreHeap(page) {
  const cores = page.workers().filter((w) => w.url().endsWith('/worker.js'));
  return Math.max(0, ...await Promise.all(cores.map((w) => w.evaluate(() => self.coreMemoryBytes()))));
}

async function freshPage(browser, server) {
  const page = await browser.context.newPage();
  await page.addInitScript(WATCH_MAIN_THREAD);
  await page.goto(server.url);
  await page.waitForSelector('body[data-ready="yes"]');
  return page;
}

async function benchBuild(browser, server) {
  const buildFolder = join(work, 'build-pictures');
  const buildBytes = makePictures(buildFolder, BUILD_MB, 1);
  const files = readdirSync(buildFolder).sort().map((n) => join(buildFolder, n));
  console.log(`  pictures: ${files.length} files, ${fixed(buildBytes / MB, 1)} MB (BMP and JPEG)`);
  const native = timed(() => execFileSync(VMPACK, ['build', '-q', '--stub', STUB, '-o', join(work, 'native.exe'),
    '--name', 'Bench', '--pictures', buildFolder]));
  const page = await freshPage(browser, server);
  await page.fill('#saver-name', 'Bench');
  await page.setInputFiles('#add-files', files);
  await page.waitForFunction((n) => document.querySelectorAll('#media-list li').length === n, files.length, {timeout: 600000});
  await page.waitForTimeout(1000);
  await page.evaluate(RESET_WATCH);
  const start = process.hrtime.bigint();
  const download = await downloadOf(page, () => page.click('#build'));
  const pageBuild = Number(process.hrtime.bigint() - start) / 1e9;
  const thread = await page.evaluate(() => window.__mainThread);
  const same = Buffer.compare(readFileSync(download.path), readFileSync(join(work, 'native.exe'))) === 0;
  console.log(`build   vmpack ${fixed(native.seconds)} s   page ${fixed(pageBuild)} s   ratio ${fixed(pageBuild / native.seconds)}x (goal <= 1.5x)   same bytes: ${same ? 'yes' : 'NO'}`);
  console.log(`        main thread during the build: longest task ${fixed(thread.longest, 0)} ms (long-task entries; 0 = none of 50 ms or more), longest timer wait ${fixed(thread.longestGap, 0)} ms`);
  rmSync(buildFolder, {recursive: true, force: true});
  await page.close();
}

async function benchInspect(browser, server) {
  // The installer to inspect: pictures packed at the fast level (how it
  // was made is not measured).
  const bigFolder = join(work, 'big-pictures');
  makePictures(bigFolder, INSPECT_MB * 1.4, 100);
  const installer = join(work, 'big.exe');
  execFileSync(VMPACK, ['build', '-q', '--stub', STUB, '-o', installer, '--name', 'Big', '--pictures', bigFolder, '--level', 'fast']);
  rmSync(bigFolder, {recursive: true, force: true});
  const size = statSync(installer).size;
  const verify = timed(() => execFileSync(VMPACK, ['verify', '-q', installer]));

  // A page (and worker) of its own, so the memory measured is the inspection's.
  const page = await freshPage(browser, server);
  const rootPid = Number(spawnSync('pgrep', ['-o', '-f', browser.profile], {encoding: 'utf8'}).stdout.trim());
  await page.click('#tab-inspect');
  await page.waitForTimeout(1000);
  const before = browserMemory(rootPid).total;
  let peak = before;
  const sampler = setInterval(() => { peak = Math.max(peak, browserMemory(rootPid).total); }, 50);
  await page.evaluate(RESET_WATCH);
  const start = process.hrtime.bigint();
  await page.setInputFiles('#inspect-file', installer);
  await page.waitForFunction(() => ['done', 'failed'].includes(document.body.dataset.inspect), null, {timeout: 600000, polling: 100});
  const pageInspect = Number(process.hrtime.bigint() - start) / 1e9;
  clearInterval(sampler);
  peak = Math.max(peak, browserMemory(rootPid).total);
  const state = await page.evaluate(() => document.body.dataset.inspect);
  const thread = await page.evaluate(() => window.__mainThread);
  const core = await coreHeap(page);
  console.log(`inspect installer ${fixed(size / MB, 1)} MB: vmpack verify ${fixed(verify.seconds)} s   page open+verify ${fixed(pageInspect)} s   ratio ${fixed(pageInspect / verify.seconds)}x (goal <= 1.5x)   result: ${state}`);
  console.log(`        main thread during inspect: longest task ${fixed(thread.longest, 0)} ms (goal < 50; long tasks ${JSON.stringify(thread.tasks)}), longest timer wait ${fixed(thread.longestGap, 0)} ms`);
  console.log(`        browser memory: ${fixed(before / MB, 0)} MB before, peak ${fixed(peak / MB, 0)} MB: ${fixed((peak - before) / MB, 0)} MB more for a ${fixed(size / MB, 0)} MB installer (${fixed((peak - before) / size)}x its size); the core's memory ${fixed(core / MB, 0)} MB`);
  await page.close();
}

// A JPEG with an Exif orientation: an APP1 segment (one IFD entry,
// Orientation) put right after the start-of-image marker.
function withOrientation(jpeg, orientation) {
  const tiff = Buffer.alloc(26);
  tiff.write('II', 0, 'latin1');
  tiff.writeUInt16LE(42, 2);
  tiff.writeUInt32LE(8, 4);
  tiff.writeUInt16LE(1, 8);
  tiff.writeUInt16LE(0x0112, 10);
  tiff.writeUInt16LE(3, 12);
  tiff.writeUInt32LE(1, 14);
  tiff.writeUInt16LE(orientation, 18);
  tiff.writeUInt32LE(0, 22);
  const body = Buffer.concat([Buffer.from('Exif\0\0', 'latin1'), tiff]);
  const head = Buffer.from([0xff, 0xe1, 0, 0]);
  head.writeUInt16BE(body.length + 2, 2);
  return Buffer.concat([jpeg.subarray(0, 2), head, body, jpeg.subarray(2)]);
}

// Adds the files, then scrolls the list through, waiting each time until
// every row in view has its thumbnail; returns the longest main-thread
// task and how long it all took.
async function addAndScroll(page, files) {
  await page.evaluate(RESET_WATCH);
  // The browser's own making of the file list (in the task that ends with
  // the input's change event) is told apart from the page's work after it.
  await page.evaluate(() => {
    window.__changeAt = Infinity;
    document.addEventListener('change', () => { window.__changeAt = Math.min(window.__changeAt, performance.now()); }, true);
  });
  const start = process.hrtime.bigint();
  await page.setInputFiles('#add-files', files);
  await page.waitForFunction((n) => document.querySelectorAll('#media-list li').length === n, files.length, {timeout: 600000});
  // The page marks its list "done" once every row in view has its
  // thumbnail; the mark is cleared before each scroll.
  const inViewDrawn = () => page.waitForFunction(() => document.getElementById('media-list').dataset.thumbnails === 'done',
    null, {timeout: 600000, polling: 100});
  await inViewDrawn();
  for (let step = 0; step < 12; step++) {
    await page.evaluate((part) => {
      const list = document.getElementById('media-list');
      delete list.dataset.thumbnails;
      list.scrollTop = (list.scrollHeight - list.clientHeight) * part;
      list.dispatchEvent(new Event('scroll'));
    }, (step + 1) / 12);
    await inViewDrawn();
  }
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  const thread = await page.evaluate(() => window.__mainThread);
  const changeAt = await page.evaluate(() => window.__changeAt);
  const after = thread.tasks.filter(([startTime]) => startTime > changeAt);
  return {seconds, thread, after};
}

async function benchThumbnails(browser, server) {
  const folder = join(work, 'thumbnail-photos');
  mkdirSync(folder, {recursive: true});
  const small = join(work, 'small.jpg');
  execFileSync('convert', ['-size', '1600x1200', 'plasma:fractal', '-seed', '7', '-quality', '85', small]);
  const smallFiles = Array.from({length: 2000}, (_, i) => join(folder, `IMG_${String(i).padStart(4, '0')}.jpg`));
  for (const file of smallFiles) linkSync(small, file);
  const large = join(work, 'large.jpg');
  execFileSync('convert', ['-size', '8000x6000', 'gradient:navy-orange', '-attenuate', '0.3', '+noise', 'Gaussian', '-quality', '85', large]);
  const largeBytes = readFileSync(large);
  const largeFiles = Array.from({length: 40}, (_, i) => {
    const path = join(folder, `BIG_${String(i).padStart(2, '0')}.jpg`);
    writeFileSync(path, i % 2 ? withOrientation(largeBytes, 6) : largeBytes);
    return path;
  });
  for (const [what, files] of [['2,000 photos of 1600x1200', smallFiles], ['40 photos of 48 megapixels (8000x6000, half turned by Exif)', largeFiles]]) {
    const page = await freshPage(browser, server);
    const {seconds, thread, after} = await addAndScroll(page, files);
    const longestAfter = Math.max(0, ...after.map(([, duration]) => duration));
    console.log(`thumbnails ${what}: added and scrolled through in ${fixed(seconds, 1)} s`);
    console.log(`        longest main-thread task ${fixed(thread.longest, 0)} ms in all; after the task in which the input got its files, ${fixed(longestAfter, 0)} ms (goal <= 50; ${after.length} long tasks: ${JSON.stringify(after.map(([, d]) => d))}), longest timer wait ${fixed(thread.longestGap, 0)} ms`);
    await page.close();
  }
  rmSync(folder, {recursive: true, force: true});
}

// A JPEG padded to size bytes by comment segments right after its
// start-of-image marker, the first of them naming the copy, so no two
// copies are the same file.
function paddedJpeg(jpeg, size, copy) {
  const segments = [];
  let left = size - jpeg.length;
  let first = true;
  while (left > 0) {
    const body = Math.min(65533, left - 4);
    if (body < 0) throw new Error(`cannot pad ${jpeg.length} bytes to ${size}`);
    const segment = Buffer.alloc(4 + body, 0x20);
    segment.set([0xff, 0xfe], 0);
    segment.writeUInt16BE(body + 2, 2);
    if (first) segment.write(`copy ${copy}`, 4, 'latin1');
    first = false;
    segments.push(segment);
    left -= segment.length;
  }
  return Buffer.concat([jpeg.subarray(0, 2), ...segments, jpeg.subarray(2)]);
}

// Runs action while sampling the browser's memory every 250 ms: the page's
// JavaScript heap (sampled in the page), the largest renderer's and the
// whole browser's resident memory. Returns the seconds, the peaks, the
// whole browser's memory before, and what action returned.
async function measured(page, browser, action) {
  const rootPid = Number(spawnSync('pgrep', ['-o', '-f', browser.profile], {encoding: 'utf8'}).stdout.trim());
  await page.evaluate(() => {
    window.__heapPeak = performance.memory.usedJSHeapSize;
    clearInterval(window.__heapSampler);
    window.__heapSampler = setInterval(() => {
      window.__heapPeak = Math.max(window.__heapPeak, performance.memory.usedJSHeapSize);
    }, 250);
  });
  const first = browserMemory(rootPid);
  const before = first.total;
  let browserPeak = before;
  let rendererPeak = first.largestRenderer;
  const sampler = setInterval(() => {
    const now = browserMemory(rootPid);
    browserPeak = Math.max(browserPeak, now.total);
    rendererPeak = Math.max(rendererPeak, now.largestRenderer);
  }, 250);
  const start = process.hrtime.bigint();
  let outcome;
  try {
    outcome = await action();
  } finally {
    clearInterval(sampler);
  }
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  const heapPeak = await page.evaluate(() => Math.max(window.__heapPeak, performance.memory.usedJSHeapSize));
  return {seconds, before, browserPeak, rendererPeak, heapPeak, core: await coreHeap(page), outcome};
}

function showMeasured(what, m, extra = '') {
  console.log(`        ${what} in ${fixed(m.seconds, 1)} s${extra}; core heap ${fixed(m.core / MB, 0)} MiB; ` +
    `page JS heap peak ${fixed(m.heapPeak / MB, 0)} MiB; renderer peak ${fixed(m.rendererPeak / MB, 0)} MiB; ` +
    `browser peak ${fixed(m.browserPeak / MB, 0)} MiB (${fixed((m.browserPeak - m.before) / MB, 0)} MiB above the ${fixed(m.before / MB, 0)} MiB before)`);
}

async function benchLarge(browser, server) {
  const folder = PHOTOS ? resolve(PHOTOS) : join(work, 'large-job');
  mkdirSync(folder, {recursive: true});
  const size = 512 * 1024;
  const files = Array.from({length: 4000}, (_, i) => join(folder, `IMG_${String(i).padStart(4, '0')}.jpg`));
  const made = files.every((path) => { try { return statSync(path).size === size; } catch { return false; } });
  if (!made) {
    const encodes = [1, 2, 3, 4].map((seed) => {
      const path = join(work, `encode${seed}.jpg`);
      execFileSync('convert', ['-size', '800x600', 'plasma:fractal', '-seed', String(seed), '-quality', '92', path]);
      return readFileSync(path);
    });
    files.forEach((path, i) => writeFileSync(path, paddedJpeg(encodes[i % encodes.length], size, i)));
  }
  const total = files.length * size;
  console.log(`large job: ${files.length} photos of ${size / 1024} KiB, ${fixed(total / MB / 1024, 2)} GiB (four encodes of 800x600, each copy padded by comments to be unique${made ? ', as found in ' + folder : ''})`);
  const page = await freshPage(browser, server);
  await page.fill('#saver-name', 'Large');
  await page.evaluate(RESET_WATCH);
  const added = await measured(page, browser, async () => {
    await page.setInputFiles('#add-files', files);
    await page.waitForFunction((n) => document.querySelectorAll('#media-list li').length === n &&
      document.getElementById('make-status').textContent.endsWith('added.'), files.length, {timeout: 1800000, polling: 500});
  });
  showMeasured('added', added, ` (${await page.textContent('#make-status')})`);
  const saved = await measured(page, browser, async () => {
    const download = await downloadOf(page, () => page.click('#save-project'));
    const bytes = statSync(download.path).size;
    rmSync(download.path, {force: true});
    return bytes;
  });
  showMeasured('project saved', saved, ` (a ${fixed(saved.outcome / MB / 1024, 2)} GiB zip)`);
  const built = await measured(page, browser, async () => {
    // Half an hour: the 2 GiB build takes about nine minutes on two quiet cores.
    const download = await downloadOf(page, () => page.click('#build'), 1800000);
    return download.path;
  });
  showMeasured('built', built, ` (${await page.textContent('#make-status')})`);
  const thread = await page.evaluate(() => window.__mainThread);
  console.log(`        main thread while adding, saving and building: longest task ${fixed(thread.longest, 0)} ms, longest timer wait ${fixed(thread.longestGap, 0)} ms`);
  await page.close();
  const inspectPage = await freshPage(browser, server);
  await inspectPage.click('#tab-inspect');
  const inspected = await measured(inspectPage, browser, async () => {
    await inspectPage.setInputFiles('#inspect-file', built.outcome);
    await inspectPage.waitForFunction(() => ['done', 'failed'].includes(document.body.dataset.inspect), null, {timeout: 1800000, polling: 500});
    return inspectPage.textContent('#inspect-status');
  });
  showMeasured('inspected (opened and verified)', inspected, ` (${inspected.outcome})`);
  await inspectPage.close();
  if (COMPARE) {
    const native = join(work, 'large-native.exe');
    const nativeBuild = timed(() => execFileSync(VMPACK, ['build', '-q', '--stub', STUB, '-o', native, '--name', 'Large', '--pictures', folder]));
    const same = spawnSync('cmp', ['-s', built.outcome, native]).status === 0;
    console.log(`        vmpack build of the same folder: ${fixed(nativeBuild.seconds, 1)} s; the page's installer has the same bytes: ${same ? 'yes' : 'NO'}`);
    rmSync(native, {force: true});
  }
  rmSync(built.outcome, {force: true});
  if (!PHOTOS) rmSync(folder, {recursive: true, force: true});
}

async function main() {
  console.log(`studio benchmark: pictures ${BUILD_MB} MB for the build, a ${INSPECT_MB} MB installer to inspect`);
  const server = await serveSite(SITE);
  // Without this switch the page's heap figure is rounded and refreshed
  // only now and then.
  const browser = await launchBrowser({extraArgs: ['--enable-precise-memory-info']});
  try {
    if (!ONLY || ONLY === 'build') await benchBuild(browser, server);
    if (!ONLY || ONLY === 'inspect') await benchInspect(browser, server);
    if (!ONLY || ONLY === 'thumbnails') await benchThumbnails(browser, server);
    if (!ONLY || ONLY === 'large') await benchLarge(browser, server);
  } finally {
    await browser.close();
    server.stop();
    rmSync(work, {recursive: true, force: true});
  }
}

main().catch((error) => { console.error(error); process.exit(1); });
