// What the studio's browser tests and its benchmark share: the site served
// on 127.0.0.1 by the same server scripts/studio.sh runs, Debian's
// chromium driven headless through playwright-core (its own browser
// download is not used), and a record of every request the page makes.
import {spawn} from 'node:child_process';
import {mkdtempSync, readFileSync, readdirSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join, dirname} from 'node:path';
import {fileURLToPath} from 'node:url';
import {chromium} from 'playwright-core';

export const ROOT = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const CHROMIUM = process.env.VM_CHROMIUM || '/usr/bin/chromium';

const CHROMIUM_FLAGS = ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--disable-features=Translate,OptimizationHints,MediaRouter', '--autoplay-policy=no-user-gesture-required'];

// Serves folder; resolves to {origin, stop()}. cacheFor: seconds the
// browser may keep each answer without asking again (by default it asks
// every time).
export function serveSite(folder, {cacheFor} = {}) {
  return new Promise((resolve, reject) => {
    const server = spawn('python3', [join(ROOT, 'tools/vmpack/web/serve_site.py'), folder, '0',
      ...(cacheFor ? [String(cacheFor)] : [])],
      {stdio: ['ignore', 'pipe', 'inherit']});
    server.on('error', reject);
    let text = '';
    server.stdout.on('data', (chunk) => {
      text += chunk;
      const line = text.split('\n')[0];
      if (text.includes('\n')) resolve({origin: new URL(line).origin, url: line, stop: () => server.kill()});
    });
    server.on('exit', (code) => reject(new Error(`the site server ended (${code})`)));
  });
}

// A fresh browser profile each time; every request is recorded.
// extraArgs: more chromium switches (the benchmark asks for precise heap
// figures).
export async function launchBrowser({viewport = {width: 1280, height: 720}, extraArgs = []} = {}) {
  const profile = mkdtempSync(join(tmpdir(), 'studio-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM, headless: true, args: [...CHROMIUM_FLAGS, '--headless', ...extraArgs],
    viewport, deviceScaleFactor: 1, acceptDownloads: true,
  });
  const requests = [];
  context.on('request', (request) => requests.push(request.url()));
  return {
    context, requests, profile,
    async close() {
      await context.close();
      rmSync(profile, {recursive: true, force: true});
    },
  };
}

// The value after --name on the command line, or fallback.
export function option(name, fallback) {
  const at = process.argv.indexOf(`--${name}`);
  return at >= 0 ? process.argv[at + 1] : fallback;
}

// The bytes of a download the action starts.
export async function downloadOf(page, action, timeout = 600000) {
  const [download] = await Promise.all([page.waitForEvent('download', {timeout}), action()]);
  const path = await download.path();
  return {name: download.suggestedFilename(), path};
}

// The memory the browser's processes (every chromium process started
// under this one) hold together: the sum of their proportional set sizes,
// so pages they share are counted once. In bytes.
export function browserMemory() {
  const parents = new Map();
  const names = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const close = stat.lastIndexOf(')');
      names.set(Number(entry), stat.slice(stat.indexOf('(') + 1, close));
      parents.set(Number(entry), Number(stat.slice(close + 2).split(' ')[1]));
    } catch {
      // ended meanwhile
    }
  }
  const ours = (pid) => {
    for (let p = parents.get(pid); p; p = parents.get(p)) if (p === process.pid) return true;
    return false;
  };
  let total = 0;
  for (const [pid, name] of names) {
    if (!/chrom/i.test(name) || !ours(pid)) continue;
    try {
      const pss = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'));
      if (pss) total += Number(pss[1]) * 1024;
    } catch {
      // ended meanwhile
    }
  }
  return total;
}
