// Opened from disk: novaris.html, which holds everything, runs and is
// frame-exact; index.html, which needs its server, says so in one line.
'use strict';

const assert = require('node:assert');
const test = require('node:test');
const {OpenPage, WaitFor, sleep} = require('./browser.js');
const {CaptureHashes, PageSample} = require('./capture.js');

test('novaris.html from file:// runs, its frames the capture\'s records', {timeout: 60000}, async () => {
  const {page, errors, close} = await OpenPage({file: 'novaris.html', query: '?autostart'});
  try {
    await WaitFor(page, () => window.novaris && novaris.frame >= 1, 15000, 'the first frame');
    const recordBytes = await page.evaluate(() => novaris.snapshot().length);
    const capturing = CaptureHashes(700, recordBytes);
    capturing.catch(() => {});  // awaited below
    const samples = [];
    for (let i = 0; i < 4; i++) {
      await sleep(1500);
      samples.push(await PageSample(page));
    }
    const hashes = await capturing;
    for (let i = 0; i < samples.length; i++) {
      const {frame, hex} = samples[i];
      if (i > 0) assert.ok(frame > samples[i - 1].frame + 50, `frames advance: ${samples.map((s) => s.frame)}`);
      assert.strictEqual(hex, hashes[frame], `frame ${frame} differs from the capture's`);
    }
    assert.deepStrictEqual(errors, []);
  } finally {
    await close();
  }
});

test('index.html from file:// says in one line that it needs a web server', {timeout: 30000}, async () => {
  const {page, close} = await OpenPage({file: 'index.html'});
  try {
    await WaitFor(page, () => /web server/.test(document.body.textContent), 10000, 'the line');
    const shown = await page.evaluate(() => {
      const line = document.getElementById('line');
      return {text: line.textContent, visible: line.getBoundingClientRect().height > 0,
              intro: typeof window.novaris};
    });
    assert.ok(shown.visible);
    assert.match(shown.text, /^novaris: index\.html needs a web server .*novaris\.html/);
    assert.ok(!shown.text.includes('\n'), 'one line');
    assert.strictEqual(shown.intro, 'undefined', 'no intro started');
  } finally {
    await close();
  }
});
