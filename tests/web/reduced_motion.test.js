// prefers-reduced-motion: reduce, set as a user sets it (Chromium's media
// emulation; Firefox's own setting, ui.prefersReducedMotion, as puppeteer
// emulates no media feature over WebDriver BiDi): a page that starts by
// itself starts held on its first frame, picture and sound, with the
// control showing Play, and moves when asked; a start the user asks for
// moves at once; without the preference ?autostart moves at once.
'use strict';

const assert = require('node:assert');
const test = require('node:test');
const {OpenPage, WaitFor, kBrowser, sleep} = require('./browser.js');
const {CaptureHashes, PageSample} = require('./capture.js');

function Preference(reduce) {
  if (kBrowser === 'firefox') return {prefs: {'ui.prefersReducedMotion': reduce ? 1 : 0}};
  return {media: [{name: 'prefers-reduced-motion', value: reduce ? 'reduce' : 'no-preference'}]};
}

const kCases = [
  {name: 'reduce, ?autostart: held on frame 1 until asked', reduce: true, query: '?autostart', held: true},
  {name: 'reduce, a start the user asks for moves', reduce: true, query: '', start: true, held: false},
  {name: 'no preference, ?autostart moves', reduce: false, query: '?autostart', held: false},
];

for (const c of kCases) {
  test(c.name, {timeout: 60000}, async () => {
    const {page, errors, close} = await OpenPage({query: c.query, ...Preference(c.reduce)});
    try {
      assert.strictEqual(await page.evaluate(() => matchMedia('(prefers-reduced-motion: reduce)').matches), c.reduce);
      if (c.start) {
        await WaitFor(page, () => novaris.state === 'ready', 10000, 'the start screen');
        await page.keyboard.press('KeyA');
      }
      await WaitFor(page, () => novaris.frame >= 1, 10000, 'the first frame');
      const recordBytes = await page.evaluate(() => novaris.snapshot().length);
      const capturing = CaptureHashes(500, recordBytes);
      capturing.catch(() => {});  // awaited below
      await sleep(1000);
      const first = await PageSample(page);
      const state = await page.evaluate(() => {
        const control = document.querySelector('.novaris-control');
        return {paused: novaris.paused, state: novaris.state, played: novaris.audio.played,
                control: control.textContent, seen: getComputedStyle(control).opacity === '1'};
      });
      const samples = [first];
      if (c.held) {
        assert.strictEqual(first.frame, 1, 'held on the first frame');
        assert.deepStrictEqual([state.paused, state.state, state.control, state.seen], [true, 'running', 'Play', true]);
        await sleep(500);
        const still = await PageSample(page);
        assert.deepStrictEqual([still.frame, still.hex], [first.frame, first.hex], 'the picture stands');
        assert.strictEqual(await page.evaluate(() => novaris.audio.played), state.played, 'the sound stands');
        // Asked with the control, it moves, on the capture's records.
        await page.click('.novaris-control');
        await WaitFor(page, () => novaris.frame >= 70, 5000, 'a second of frames');
        samples.push(await PageSample(page));
      } else {
        assert.ok(first.frame >= 35, `frame ${first.frame} a second after the first`);
        assert.deepStrictEqual([state.paused, state.control], [false, 'Pause']);
      }
      const hashes = await capturing;
      for (const sample of samples) assert.strictEqual(sample.hex, hashes[sample.frame], `frame ${sample.frame}`);
      assert.deepStrictEqual(errors, []);
    } finally {
      await close();
    }
  });
}
