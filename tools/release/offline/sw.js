// The studio's service worker. On the first visit it keeps every file of
// the site in a cache named after this release's files; from then on it
// answers from that cache, so the studio opens and builds with no network.
// A release with other files has another cache name: it replaces this one
// when installed, and the old cache is removed.
const CACHE = '@VM_CACHE@';
const FILES = @VM_FILES@;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((name) => name.startsWith('vistamere-studio-') && name !== CACHE)
      .map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  event.respondWith(caches.open(CACHE)
    .then((cache) => cache.match(event.request, {ignoreSearch: true}))
    .then((kept) => kept || fetch(event.request)));
});
