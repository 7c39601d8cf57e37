// The key rule on the page: the intro does not read the port during a wait,
// so at its end the port holds the newest event. Without sound the card
// search at start-up waits half a second before the first frame.
'use strict';

const assert = require('node:assert');
const test = require('node:test');
const {OpenPage, WaitFor} = require('./browser.js');

// No Web Audio: no card answers, and the search tries all nine ports.
function WithoutSound() {
  delete window.AudioContext;
  delete window.webkitAudioContext;
}

const kCases = [
  {name: 'Esc pressed and released inside the card search is not seen', release: 'inside', ends: false},
  {name: 'Esc held through the card search ends the intro at the first frame', release: 'after', ends: true},
];

for (const c of kCases) {
  test(c.name, {timeout: 60000}, async () => {
    const {page, errors, close} = await OpenPage({query: '?autostart', beforeLoad: WithoutSound});
    try {
      await WaitFor(page, () => novaris.state === 'running', 10000, 'the start');
      await page.keyboard.down('Escape');
      if (c.release === 'inside') await page.keyboard.up('Escape');
      const frameAtKey = await page.evaluate(() => novaris.frame);
      assert.strictEqual(frameAtKey, 0, 'the key came inside the card search');
      if (c.ends) {
        await WaitFor(page, () => novaris.exitCode !== null, 10000, 'the end');
        await page.keyboard.up('Escape');
        assert.strictEqual(await page.evaluate(() => novaris.frame), 0, 'Esc read in the first frame');
        assert.strictEqual(await page.evaluate(() => novaris.exitCode), 0);
      } else {
        await WaitFor(page, () => novaris.frame >= 70, 10000, 'a second of frames');
        const after = await page.evaluate(() => ({state: novaris.state, exitCode: novaris.exitCode}));
        assert.deepStrictEqual(after, {state: 'running', exitCode: null});
      }
      assert.deepStrictEqual(errors, []);
    } finally {
      await close();
    }
  });
}
