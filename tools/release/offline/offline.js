// Makes the studio work offline after this first visit: the service worker
// keeps every file of the site and serves them from its cache.
if ('serviceWorker' in navigator) {
  navigator.serviceWorker.register('sw.js').catch((error) => {
    console.warn(`The studio will not work offline: ${error.message}`);
  });
}
