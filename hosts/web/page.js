// index.html's intro: the whole page, its command line from ?args=, started
// at once with ?autostart, and window.novaris for the tests.
import {startIntro} from './novaris.js';

// Opened from disk the module cannot load its WebAssembly; novaris.html,
// which holds it, has no such line to show.
const line = document.getElementById('line');
if (location.protocol === 'file:' && line.dataset.fromDisk) {
  line.textContent = line.dataset.fromDisk;
} else {
  line.remove();
  const params = new URLSearchParams(location.search);
  window.novaris = startIntro(document.body, {
    args: (params.get('args') || '').split(/\s+/).filter((a) => a),
    autostart: params.has('autostart'),
  });
}
