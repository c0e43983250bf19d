// The studio's service worker. On the first visit it keeps every file of
// the site in a cache of this release; from then on it answers from it,
// so the studio opens and builds with no network.
//
// - Each file is fetched past the browser's HTTP cache and kept only if
//   its bytes have the SHA-256 the release was made with: a host that
//   still serves some old files, or a file changed on the host, leaves
//   this release not kept (and the page says so), never a mix.
// - A page keeps the release it opened with: every request of the page,
//   and of the workers it starts, is answered from that release's cache,
//   even once a newer release is active. A new release waits until the
//   author takes it from the page's offer (it then reloads), or until no
//   page of the old one is open.
// - Caches are named after the scope, so another copy of the studio under
//   another path of the same host keeps its own; only this copy's caches
//   that no open page uses are removed.
const RELEASE = '@VM_RELEASE@';
const FILES = @VM_FILES@;  // address (beside this script) -> SHA-256 of its bytes
const SCOPE = self.registration.scope;
const PREFIX = `vistamere-studio ${SCOPE} `;
const CACHE = PREFIX + RELEASE;
const PAGES = `vistamere-pages ${SCOPE}`;  // which page, or worker of a page, uses which release

function hex(buffer) {
  return [...new Uint8Array(buffer)].map((b) => b.toString(16).padStart(2, '0')).join('');
}

async function keepRelease() {
  await caches.delete(CACHE);  // what a try that failed may have left
  try {
    const answers = await Promise.all(Object.entries(FILES).map(async ([address, sum]) => {
      const response = await fetch(new Request(address, {cache: 'reload'}));
      if (!response.ok) throw new Error(`${address}: the host answered ${response.status}`);
      const bytes = await response.arrayBuffer();
      const got = hex(await crypto.subtle.digest('SHA-256', bytes));
      if (got !== sum) throw new Error(`${address}: the host's copy is not this release's (SHA-256 ${got}, not ${sum})`);
      return [address, new Response(bytes, {status: 200, headers: response.headers})];
    }));
    const cache = await caches.open(CACHE);
    for (const [address, response] of answers) await cache.put(address, response);
  } catch (error) {
    await caches.delete(CACHE);
    for (const page of await self.clients.matchAll({includeUncontrolled: true, type: 'window'})) {
      if (page.url.startsWith(SCOPE)) page.postMessage({offline: 'refused', reason: error.message});
    }
    throw error;
  }
}

self.addEventListener('install', (event) => event.waitUntil(keepRelease()));
self.addEventListener('activate', (event) => event.waitUntil(tidy()));
self.addEventListener('message', (event) => {
  if (event.data === 'take over') self.skipWaiting();
});

// client id -> {release, page}: page is the window it belongs to.
const remembered = new Map();
const keyOf = (id) => `${SCOPE}?vm-client=${encodeURIComponent(id)}`;

async function remember(id, use) {
  if (!id) return;
  remembered.set(id, use);
  await (await caches.open(PAGES)).put(keyOf(id), new Response(JSON.stringify(use)));
}

async function usedBy(id) {
  if (!id) return null;
  if (!remembered.has(id)) {
    const kept = await (await caches.open(PAGES)).match(keyOf(id));
    if (!kept) return null;
    remembered.set(id, await kept.json());
  }
  return remembered.get(id);
}

// Forgets the pages that are closed and removes this copy's caches that
// no open page uses.
async function tidy() {
  const open = new Set((await self.clients.matchAll({includeUncontrolled: true, type: 'window'})).map((c) => c.id));
  const pages = await caches.open(PAGES);
  const used = new Set([CACHE]);
  for (const request of await pages.keys()) {
    const use = await (await pages.match(request)).json();
    if (open.has(use.page)) {
      used.add(use.release);
    } else {
      await pages.delete(request);
      remembered.delete(new URL(request.url).searchParams.get('vm-client'));
    }
  }
  for (const name of await caches.keys()) {
    if (name.startsWith(PREFIX) && !used.has(name)) await caches.delete(name);
  }
}

async function answer(event) {
  const {request} = event;
  let release = CACHE;
  if (request.mode === 'navigate') {
    // A page opened now takes this release.
    await remember(event.resultingClientId, {release: CACHE, page: event.resultingClientId});
    event.waitUntil(tidy());
  } else {
    // A page is known from its first request if its navigation did not
    // say which page it made: that request comes from the release that
    // answered the navigation.
    let use = await usedBy(event.clientId);
    if (!use && event.clientId && !event.resultingClientId) {
      use = {release: CACHE, page: event.clientId};
      await remember(event.clientId, use);
    }
    if (use && await caches.has(use.release)) release = use.release;
    // A worker the page starts takes the page's release.
    if (event.resultingClientId) {
      await remember(event.resultingClientId, {release, page: use ? use.page : event.clientId});
    }
  }
  const kept = await (await caches.open(release)).match(request, {ignoreSearch: true});
  return kept || fetch(request);
}

self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  event.respondWith(answer(event));
});
