// Opened from disk: novaris.html, which holds everything, runs, is
// frame-exact and plays its sound; index.html, which needs its server, says so in one line.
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

// Sound from disk: the page's worklet loads in a page whose origin is
// opaque; and the same page served, under the same policy. The browser runs
// with no flag or preference about sound, so a click starts the intro, as a
// user's would.
for (const [where, open] of [['from file://', {file: 'novaris.html'}], ['served', {path: 'novaris.html'}]]) {
  test(`novaris.html ${where} plays its sound, started by a click`, {timeout: 60000}, async () => {
    const {page, errors, close} = await OpenPage({...open, autoplay: false});
    const warnings = [];
    page.on('console', (message) => warnings.push(message.text()));
    try {
      await WaitFor(page, () => window.novaris && novaris.state === 'ready', 15000, 'the start screen');
      await page.mouse.click(480, 360);
      await WaitFor(page, () => novaris.audio.played >= novaris.audio.sampleRate, 15000, 'a second of sound');
      const sound = await page.evaluate(() => ({state: novaris.audio.contextState, frame: novaris.frame,
                                                levels: novaris.audio.levels}));
      assert.strictEqual(sound.state, 'running');
      assert.ok(sound.frame > 0, 'the intro runs');
      assert.ok(sound.levels.some((level) => level > 0.01), `the sound is heard: ${sound.levels}`);
      assert.deepStrictEqual(warnings.filter((text) => /no sound output/.test(text)), []);
      assert.deepStrictEqual(errors, []);
    } finally {
      await close();
    }
  });
}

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
