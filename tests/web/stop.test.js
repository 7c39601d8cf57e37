// stop() in every state of an intro: it takes the intro out of the page,
// closes its sound and throws nothing, then or later.
'use strict';

const assert = require('node:assert');
const test = require('node:test');
const {OpenPage, WaitFor, sleep} = require('./browser.js');

// A page that starts an intro with ?autostart's option and stops it at
// once, while it loads.
const kStoppedAtOnce = `<!doctype html>
<html><head><meta charset="utf-8"><link rel="icon" href="data:,"></head><body>
<script type="module">
import {startIntro} from './novaris.js';
window.novaris = startIntro(document.body, {autostart: true});
window.stateAtStop = novaris.state;
novaris.stop();
</script></body></html>`;

const kCases = [
  {name: 'loading, with autostart', path: 'host.html', extra: {'/host.html': kStoppedAtOnce},
   ready: () => window.novaris, state: () => window.stateAtStop, expected: 'loading'},
  {name: 'loading, its module stalled on the way', query: '?autostart', failing: {'novaris.wasm': 'stall'},
   ready: () => window.novaris},
  {name: 'on the start screen', ready: () => novaris.state === 'ready'},
  {name: 'starting, just after the key', ready: () => novaris.state === 'ready',
   act: () => window.dispatchEvent(new KeyboardEvent('keydown', {code: 'KeyA', key: 'a'})), expected: 'starting'},
  {name: 'running', query: '?autostart', ready: () => novaris.state === 'running' && novaris.frame >= 35},
  {name: 'on the text screen after Esc', query: '?autostart', ready: () => novaris.frame >= 35,
   act: null, esc: true, expected: 'ended'},
  {name: 'failed', missing: ['novaris.wasm'], ready: () => novaris.state === 'failed'},
  {name: 'stopped already', query: '?autostart', ready: () => novaris.state === 'running', twice: true},
];

for (const c of kCases) {
  test(`stop() ${c.name}`, {timeout: 30000}, async () => {
    const {page, errors, close} = await OpenPage({query: c.query || '', path: c.path || '', extra: c.extra || {},
                                                  failing: c.failing || {}, missing: c.missing || []});
    try {
      await WaitFor(page, c.ready, 15000, 'the state to stop in');
      if (c.esc) {
        await page.keyboard.press('Escape');
        await WaitFor(page, () => novaris.state === 'ended', 15000, 'the end');
      }
      const before = await page.evaluate((act, state, twice) => {
        if (act) new Function(`(${act})()`)();
        const at = state ? new Function(`return (${state})()`)() : novaris.state;
        novaris.stop();
        if (twice) novaris.stop();
        return at;
      }, c.act ? c.act.toString() : null, c.state ? c.state.toString() : null, !!c.twice);
      if (c.expected) assert.strictEqual(before, c.expected, 'the state stop() was called in');
      await sleep(1500);  // a failure of a load or a sound output that was under way comes later
      const after = await page.evaluate(() => ({
        state: novaris.state, sound: novaris.audio.contextState, frame: novaris.frame,
        left: document.querySelectorAll('body canvas, .novaris-line').length,
      }));
      assert.deepStrictEqual(after, {state: 'stopped', sound: 'none', frame: 0, left: 0});
      assert.deepStrictEqual(errors, []);
    } finally {
      await close();
    }
  });
}
