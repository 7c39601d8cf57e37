// The page's frames are the capture's frames, byte for byte, over a minute
// (in Chromium; over 20 s in the other browsers, which the same code runs
// in), and they come at the VGA's 70.086 Hz.
'use strict';

const assert = require('node:assert');
const test = require('node:test');
const {OpenPage, WaitFor, kBrowser, sleep} = require('./browser.js');
const {CaptureHashes, PageSample} = require('./capture.js');

const kRefreshHz = 70.086;
const kSampleSeconds = kBrowser === 'chromium' ? [1, 7, 14, 21, 29, 36, 44, 51, 59] : [1, 6, 11, 16, 21];
const kSpan = kSampleSeconds[kSampleSeconds.length - 1] + 1;

test(`snapshot() at frame k is record k of the capture, over ${kSpan} s`, {timeout: 150000}, async () => {
  const lastFrame = Math.ceil(kSampleSeconds[kSampleSeconds.length - 1] * kRefreshHz * 1.1) + 70;
  const {page, errors, close} = await OpenPage({query: '?autostart'});
  try {
    await WaitFor(page, () => novaris.frame >= 1, 10000, 'the first frame');
    // The record's size as the module has it; the capture's dump must split
    // into whole records of it.
    const recordBytes = await page.evaluate(() => novaris.snapshot().length);
    const capturing = CaptureHashes(lastFrame, recordBytes);
    capturing.catch(() => {});  // awaited below
    const start = Date.now();
    const samples = [];
    for (const seconds of kSampleSeconds) {
      await sleep(start + seconds * 1000 - Date.now());
      samples.push(await PageSample(page));
    }
    const hashes = await capturing;
    for (const sample of samples) {
      assert.strictEqual(sample.length, recordBytes);
      assert.ok(sample.frame < hashes.length, `frame ${sample.frame} is past the capture's ${hashes.length - 1}`);
      assert.strictEqual(sample.hex, hashes[sample.frame], `frame ${sample.frame} differs from the capture's`);
    }
    // The pace: frames counted between the first and last sample against the
    // time between them.
    const first = samples[0], last = samples[samples.length - 1];
    const rate = (last.frame - first.frame) / ((last.at - first.at) / 1000);
    console.log(`# ${samples.map((s) => s.frame).join(' ')}: ${rate.toFixed(3)} frames a second`);
    assert.ok(Math.abs(rate - kRefreshHz) < kRefreshHz * 0.03, `${rate.toFixed(2)} frames a second`);
    assert.deepStrictEqual(errors, []);
  } finally {
    await close();
  }
});
