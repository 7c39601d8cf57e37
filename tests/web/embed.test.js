// <novaris-intro> from embed.js in a page of someone else's: before a click
// or a key it has fetched embed.js alone (at most 5 KB gzipped, counted
// from the browser's requests) and shows its start line; the click or key
// loads the module and starts the intro at once, with its sound, its
// command line, the key kept from the intro and the player's events on the
// element; `autostart` loads and runs without a gesture.
'use strict';

const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const test = require('node:test');
const zlib = require('node:zlib');
const {OpenPage, WaitFor, kSiteDir, sleep} = require('./browser.js');
const {CaptureHashes, PageSample} = require('./capture.js');
const {Violations} = require('./axe.js');

const kHost = (elements) => `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>A page with intros</title><link rel="icon" href="data:,">
<script type="module" src="embed.js"></script></head>
<body><main><h1>Intros</h1>
${elements}
</main></body></html>`;

const kTwo = kHost(`<novaris-intro id="one" args="/#" style="width: 480px; height: 360px"></novaris-intro>
<novaris-intro id="two" style="width: 480px; height: 360px"></novaris-intro>`);

// The project's files the page fetched so far, and their bytes gzipped.
function Fetched(requests) {
  const names = requests.filter((url) => url.startsWith('http:')).map((url) => path.basename(new URL(url).pathname))
                        .filter((name) => name !== 'host.html');
  const gzipped = names.reduce((sum, name) => sum + zlib.gzipSync(fs.readFileSync(path.join(kSiteDir, name)),
                                                                  {level: 9}).length, 0);
  return {names: [...new Set(names)].sort(), gzipped};
}

test('before the gesture embed.js alone; a click or a key starts each element', {timeout: 90000}, async () => {
  const requests = [];
  const {page, errors, close} = await OpenPage({path: 'host.html', extra: {'/host.html': kTwo}, autoplay: false,
                                                requests});
  try {
    await WaitFor(page, () => document.querySelectorAll('novaris-intro button').length === 2, 10000,
                  'the start lines');
    await sleep(1500);  // anything more it would load, it would have asked for by now
    const before = Fetched(requests);
    console.log(`# before a gesture: ${before.names.join(', ')}, ${before.gzipped} bytes gzipped`);
    assert.deepStrictEqual(before.names, ['embed.js']);
    assert.ok(before.gzipped <= 5120, `${before.gzipped} bytes gzipped`);
    const shown = await page.evaluate(() => [...document.querySelectorAll('novaris-intro')].map((e) => ({
      line: e.textContent, player: e.player, width: e.clientWidth, height: e.clientHeight})));
    for (const element of shown) {
      assert.deepStrictEqual(element, {line: 'click or press a key to start', player: null, width: 480, height: 360});
    }
    assert.deepStrictEqual(await Violations(page), [], 'axe-core on the start lines');

    // A click on the first: the module, then its run at once, with its
    // sound (a gesture lets it play) and its command line ("/#": the
    // player's identification line).
    await page.evaluate(() => {
      window.told = [];
      document.getElementById('one').addEventListener('statechange', (e) => told.push(e.detail.state));
    });
    await page.click('#one');
    await WaitFor(page, () => document.getElementById('one').player?.frame >= 35, 15000, 'the first one running');
    const after = Fetched(requests);
    assert.deepStrictEqual(after.names, ['embed.js', 'novaris.js', 'novaris.wasm']);
    const one = await page.evaluate(() => {
      const player = document.getElementById('one').player;
      return {state: player.state, sound: player.audio.contextState, stdout: player.stdout.length, told};
    });
    assert.deepStrictEqual([one.state, one.sound], ['running', 'running']);
    assert.ok(one.stdout > 0, 'the identification line of "/#"');
    // Its states, told on the element: through its start, waiting for no
    // second gesture.
    assert.deepStrictEqual(one.told, ['loading', 'ready', 'starting', 'running']);
    // Its frames are the capture's.
    const recordBytes = await page.evaluate(() => document.getElementById('one').player.snapshot().length);
    const hashes = await CaptureHashes(300, recordBytes);
    const sample = await PageSample(page, 'one.player');
    assert.strictEqual(sample.hex, hashes[sample.frame], `frame ${sample.frame}`);

    // Esc on the second, reached with the keyboard, starts it and stays
    // out of it: it runs on.
    await page.evaluate(() => document.getElementById('two').querySelector('button').focus());
    await page.keyboard.press('Escape');
    await WaitFor(page, () => document.getElementById('two').player?.frame >= 70, 15000, 'the second one running');
    assert.deepStrictEqual(await page.evaluate(() => {
      const player = document.getElementById('two').player;
      return [player.state, player.exitCode, player.stdout.length];
    }), ['running', null, 0]);
    assert.deepStrictEqual(errors, []);
  } finally {
    await close();
  }
});

test('autostart loads the module at once and runs', {timeout: 60000}, async () => {
  const host = kHost('<novaris-intro id="one" autostart style="width: 320px; height: 240px"></novaris-intro>');
  const {page, errors, close} = await OpenPage({path: 'host.html', extra: {'/host.html': host}});
  try {
    await WaitFor(page, () => document.getElementById('one').player?.frame >= 35, 15000, 'the run');
    assert.strictEqual(await page.evaluate(() => document.querySelector('novaris-intro button.novaris-control') !== null &&
                                           document.querySelectorAll('novaris-intro button').length), 1,
                       'no start line, the control only');
    assert.deepStrictEqual(errors, []);
  } finally {
    await close();
  }
});
