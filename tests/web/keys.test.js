// The key rule on the page: at each of the intro's reads the port holds the
// newest event, and a tap since the last read shows its press, then its
// release, so a tap inside the card search is seen, and Esc after a burst
// of taps is seen at the next read. Without sound the card search at
// start-up waits half a second before the first frame.
'use strict';

const assert = require('node:assert');
const test = require('node:test');
const {OpenPage, WaitFor} = require('./browser.js');

// No Web Audio: no card answers, and the search tries all nine ports.
function WithoutSound() {
  delete window.AudioContext;
  delete window.webkitAudioContext;
}

// 20 taps sent as one burst, without waiting between the events.
async function Burst(page) {
  const keys = 'abcdefghijklmnopqrst'.split('').map((letter) => 'Key' + letter.toUpperCase());
  const sent = [];
  for (const key of keys) {
    sent.push(page.keyboard.down(key));
    sent.push(page.keyboard.up(key));
  }
  await Promise.all(sent);
}

const kCases = [
  {name: 'Esc tapped inside the card search ends the intro at the first frame', when: 'search', release: 'inside'},
  {name: 'Esc held through the card search ends the intro at the first frame', when: 'search', release: 'after'},
  {name: '20 taps then Esc held end the intro', when: 'frames', release: 'after'},
  {name: '20 taps then Esc tapped end the intro', when: 'frames', release: 'inside'},
];

for (const c of kCases) {
  test(c.name, {timeout: 60000}, async () => {
    const {page, errors, close} = await OpenPage({query: '?autostart', beforeLoad: WithoutSound});
    try {
      await WaitFor(page, () => novaris.state === 'running', 10000, 'the start');
      if (c.when === 'frames') {
        await WaitFor(page, () => novaris.frame >= 10, 10000, 'the first frames');
        const burst = Burst(page);
        const esc = page.keyboard.down('Escape');
        await Promise.all([burst, esc]);
      } else {
        await page.keyboard.down('Escape');
      }
      if (c.release === 'inside') await page.keyboard.up('Escape');
      if (c.when === 'search') {
        assert.strictEqual(await page.evaluate(() => novaris.frame), 0, 'the key came inside the card search');
      }
      await WaitFor(page, () => novaris.exitCode !== null, 15000, 'the end');
      if (c.release === 'after') await page.keyboard.up('Escape');
      if (c.when === 'search') {
        assert.strictEqual(await page.evaluate(() => novaris.frame), 0, 'Esc read in the first frame');
      }
      assert.strictEqual(await page.evaluate(() => novaris.exitCode), 0);
      assert.deepStrictEqual(errors, []);
    } finally {
      await close();
    }
  });
}
