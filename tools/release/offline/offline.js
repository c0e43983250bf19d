// Makes the studio work offline after this first visit: the service worker
// keeps every file of the site and serves them from its cache. A newer
// release found on the host is offered here, never swapped in under the
// open page: the page keeps its own files until the author reloads it.
// document.body.dataset.offline says where things stand: "kept" (this
// release works offline), "update" (a newer one waits), "refused".
function notice(text, action) {
  let box = document.getElementById('offline-notice');
  if (!box) {
    box = document.createElement('p');
    box.id = 'offline-notice';
    box.setAttribute('role', 'status');
    document.querySelector('header').append(box);
  }
  box.replaceChildren(document.createTextNode(text));
  if (action) {
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = action.label;
    button.addEventListener('click', action.run);
    box.append(' ', button);
  }
}

function offer(waiting) {
  document.body.dataset.offline = 'update';
  notice('A new version of the studio is ready.', {label: 'Reload to use it', run() {
    navigator.serviceWorker.addEventListener('controllerchange', () => location.reload(), {once: true});
    waiting.postMessage('take over');
  }});
}

if ('serviceWorker' in navigator) {
  navigator.serviceWorker.addEventListener('message', (event) => {
    if (!event.data || event.data.offline !== 'refused') return;
    document.body.dataset.offline = 'refused';
    console.warn(`The studio will not work offline: ${event.data.reason}`);
    notice(navigator.serviceWorker.controller
      ? `A new version of the studio was found on the host, but not kept (this one goes on working): ${event.data.reason}`
      : `This copy of the studio will not work offline: ${event.data.reason}`);
  });
  navigator.serviceWorker.register('sw.js').then((registration) => {
    const watch = (worker) => worker.addEventListener('statechange', () => {
      if (worker.state === 'installed' && navigator.serviceWorker.controller) offer(worker);
      if (worker.state === 'activated' && !document.body.dataset.offline) document.body.dataset.offline = 'kept';
    });
    if (registration.waiting && navigator.serviceWorker.controller) offer(registration.waiting);
    else if (registration.active && !registration.installing) document.body.dataset.offline = 'kept';
    if (registration.installing) watch(registration.installing);
    registration.addEventListener('updatefound', () => watch(registration.installing));
  }).catch((error) => {
    console.warn(`The studio will not work offline: ${error.message}`);
  });
}
