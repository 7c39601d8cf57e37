// After the end, a key or a tap on the text screen runs the intro again
// from its first frame, and the second run is exact too.
'use strict';

const assert = require('node:assert');
const test = require('node:test');
const {OpenPage, WaitFor, sleep} = require('./browser.js');
const {CaptureHashes, PageSample} = require('./capture.js');

const kCases = [
  {name: 'a key', again: (page) => page.keyboard.press('KeyA')},
  {name: 'a tap', again: (page) => page.mouse.click(480, 360)},
];

for (const c of kCases) {
  test(`after the end, ${c.name} runs the intro again from frame 1`, {timeout: 60000}, async () => {
    const {page, errors, close} = await OpenPage({query: '?autostart'});
    try {
      await WaitFor(page, () => novaris.frame >= 35, 10000, 'half a second of frames');
      await page.keyboard.press('Escape');
      await WaitFor(page, () => novaris.state === 'ended', 10000, 'the end');
      const first = await page.evaluate(() => ({exitCode: novaris.exitCode, stdout: novaris.stdout.length}));
      assert.deepStrictEqual(first, {exitCode: 0, stdout: 145});
      await sleep(300);
      assert.strictEqual(await page.evaluate(() => novaris.state), 'ended', 'the text screen stays');
      await c.again(page);
      await WaitFor(page, () => novaris.state === 'running' && novaris.frame >= 1, 10000, 'the second run');
      const early = await PageSample(page);
      assert.ok(early.frame <= 10, `the second run at frame ${early.frame} at first`);
      const recordBytes = await page.evaluate(() => novaris.snapshot().length);
      const capturing = CaptureHashes(400, recordBytes);
      capturing.catch(() => {});  // awaited below
      const samples = [early];
      for (let i = 0; i < 2; i++) {
        await sleep(1500);
        samples.push(await PageSample(page));
      }
      const second = await page.evaluate(() => ({exitCode: novaris.exitCode, stdout: novaris.stdout.length,
                                                 sound: novaris.audio.played > 0}));
      assert.deepStrictEqual(second, {exitCode: null, stdout: 0, sound: true}, 'a new run, with its sound');
      const hashes = await capturing;
      for (const {frame, hex} of samples) assert.strictEqual(hex, hashes[frame], `frame ${frame} differs`);
      assert.deepStrictEqual(errors, []);
    } finally {
      await close();
    }
  });
}
