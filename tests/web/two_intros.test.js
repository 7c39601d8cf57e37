// The module in another page: two intros side by side, each frame-exact,
// and stop() ends one without touching the other; the module adds no
// globals, and index.html only window.novaris.
'use strict';

const assert = require('node:assert');
const test = require('node:test');
const {OpenPage, WaitFor, sleep} = require('./browser.js');
const {CaptureHashes, PageSample} = require('./capture.js');

// The embedding page: its window's names before the module, two boxes and
// an intro in each; the test reads them as window.intros.
const kTwoIntros = `<!doctype html>
<html><head><meta charset="utf-8"><link rel="icon" href="data:,">
<style>body { margin: 0; display: flex; } div { width: 480px; height: 360px; }</style></head>
<body><div id="a"></div><div id="b"></div>
<script>window.namesBefore = Object.getOwnPropertyNames(window);</script>
<script type="module">
import {startIntro} from './novaris.js';
window.intros = {
  a: startIntro(document.getElementById('a'), {autostart: true, onExit: (code) => { window.exitA = code; }}),
  b: startIntro(document.getElementById('b'), {autostart: true}),
};
</script></body></html>`;

// The window's names not in `before`, less the ones the test driver binds
// (puppeteer's ARIA query functions).
const NewGlobals = (before) => Object.getOwnPropertyNames(window).filter(
    (n) => !before.includes(n) && !/ariaQuerySelector/.test(n));

test('two intros in one page, each exact; stop() ends one only', {timeout: 60000}, async () => {
  const {page, errors, close} = await OpenPage({path: 'two.html', extra: {'/two.html': kTwoIntros}});
  try {
    await WaitFor(page, () => window.intros && intros.a.frame >= 1 && intros.b.frame >= 1, 15000, 'both intros');
    const recordBytes = await page.evaluate(() => intros.a.snapshot().length);
    const capturing = CaptureHashes(900, recordBytes);
    capturing.catch(() => {});  // awaited below
    const samples = [];
    for (let i = 0; i < 3; i++) {
      await sleep(1000);
      samples.push(await PageSample(page, 'intros.a'), await PageSample(page, 'intros.b'));
    }
    const globals = await page.evaluate(NewGlobals, await page.evaluate(() => window.namesBefore));
    assert.deepStrictEqual(globals.sort(), ['intros', 'namesBefore'], 'only the page\'s own globals');
    const canvases = await page.evaluate(() => ['a', 'b'].map((id) => {
      const box = document.querySelector(`#${id} canvas`).getBoundingClientRect();
      return [box.left, box.top, box.width, box.height];
    }));
    assert.deepStrictEqual(canvases, [[0, 0, 480, 360], [480, 0, 480, 360]], 'each in its own box');

    // Stopping the first: it leaves its box and ends; the second runs on.
    await page.evaluate(() => intros.a.stop());
    const stopped = await page.evaluate(() => ({frame: intros.a.frame, state: intros.a.state,
                                                 left: document.querySelectorAll('#a *').length}));
    await sleep(1000);
    const after = await page.evaluate(() => ({a: intros.a.frame, state: intros.a.state, exitA: window.exitA}));
    samples.push(await PageSample(page, 'intros.b'));
    assert.deepStrictEqual(stopped.left, 0, 'nothing of the stopped intro is left in its box');
    assert.strictEqual(after.state, 'stopped');
    assert.strictEqual(after.exitA, undefined, 'a stop is not an exit');
    assert.strictEqual(await page.evaluate(() => intros.b.state), 'running');
    assert.ok(samples[samples.length - 1].frame > samples[samples.length - 2].frame + 50, 'the second runs on');

    const hashes = await capturing;
    for (const {frame, hex} of samples) assert.strictEqual(hex, hashes[frame], `frame ${frame} differs`);
    assert.deepStrictEqual(errors, []);
  } finally {
    await close();
  }
});

test('index.html adds window.novaris and no other global', {timeout: 30000}, async () => {
  const blank = '<!doctype html><html><head><link rel="icon" href="data:,"></head><body></body></html>';
  const {page, close} = await OpenPage({path: 'blank.html', extra: {'/blank.html': blank}});
  try {
    const before = await page.evaluate(() => Object.getOwnPropertyNames(window));
    await page.goto(page.url().replace('blank.html', '?autostart'), {waitUntil: 'load'});
    await WaitFor(page, () => window.novaris && novaris.frame >= 1, 15000, 'the first frame');
    assert.deepStrictEqual(await page.evaluate(NewGlobals, before), ['novaris']);
  } finally {
    await close();
  }
});

// The README's frame: the page inside an iframe allowed autoplay and
// fullscreen; F11 inside it takes the intro to fullscreen.
test('in an iframe allowed fullscreen, F11 goes fullscreen', {timeout: 30000}, async () => {
  const framed = `<!doctype html><html><head><link rel="icon" href="data:,"></head><body style="margin: 0">
<iframe src="index.html?autostart" width="640" height="480" allow="autoplay; fullscreen" style="border: 0"></iframe>
</body></html>`;
  const {page, errors, close} = await OpenPage({path: 'framed.html', extra: {'/framed.html': framed}});
  try {
    const frame = page.frames().find((f) => f.url().includes('index.html'));
    await WaitFor(frame, () => window.novaris && novaris.frame >= 10, 15000, 'the framed intro');
    await page.mouse.click(320, 240);  // the focus into the frame
    await page.keyboard.press('F11');
    await WaitFor(frame, () => document.fullscreenElement !== null, 5000, 'fullscreen in the frame');
    assert.strictEqual(await frame.evaluate(() => novaris.state), 'running');
    assert.deepStrictEqual(errors, []);
  } finally {
    await close();
  }
});
