// The studio page: Make (pictures and sounds in, an installer out, make.js)
// and Inspect (an installer in, what it holds out, inspect.js). All work is
// done by the toolkit's core in a worker of each side's own
// (core_client.js); the sides keep their lists, draw them, and put every
// name and message into the page as text (ui.js). This file wires the tabs
// between them and says when the page is ready.
import {$} from './ui.js';
import './make.js';
import './inspect.js';

const tabs = [$('tab-make'), $('tab-inspect')];
function selectTab(tab) {
  for (const t of tabs) {
    const selected = t === tab;
    t.setAttribute('aria-selected', String(selected));
    t.tabIndex = selected ? 0 : -1;
    $(t.getAttribute('aria-controls')).hidden = !selected;
  }
}
for (const tab of tabs) {
  tab.addEventListener('click', () => selectTab(tab));
  tab.addEventListener('keydown', (event) => {
    if (event.key !== 'ArrowLeft' && event.key !== 'ArrowRight') return;
    const next = tabs[(tabs.indexOf(tab) + 1) % tabs.length];
    selectTab(next);
    next.focus();
    event.preventDefault();
  });
}

document.body.dataset.ready = 'yes';
