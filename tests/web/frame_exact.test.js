// The page's frames are the capture's frames, byte for byte, over a minute,
// and they come at the VGA's 70.086 Hz.
'use strict';

const assert = require('node:assert');
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {execFileSync, spawn} = require('node:child_process');
const test = require('node:test');
const {OpenPage, WaitFor, kCapture, sleep} = require('./browser.js');

const kRefreshHz = 70.086;
const kSampleSeconds = [1, 7, 14, 21, 29, 36, 44, 51, 59];

// The SHA-256 of each of the first `frames` records of the capture's dump,
// records of `recordBytes` each, read through a named pipe rather than kept
// on disk.
function CaptureHashes(frames, recordBytes) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'novaris-web-'));
  const fifo = path.join(dir, 'dump');
  execFileSync('mkfifo', [fifo]);
  return new Promise((resolve, reject) => {
    const capture = spawn(kCapture, ['--frames', String(frames), '--dump', fifo],
                          {stdio: ['ignore', 'ignore', 'inherit']});
    const hashes = [null];  // frames count from 1
    let pending = Buffer.alloc(0);
    let exitCode = null, drained = false;
    const Finish = () => {
      if (exitCode === null || !drained) return;
      fs.rmSync(dir, {recursive: true, force: true});
      if (exitCode !== 0) reject(new Error(`novaris-capture ended with ${exitCode}`));
      else if (pending.length !== 0 || hashes.length !== frames + 1) {
        reject(new Error(`the capture's dump is not ${frames} records of ${recordBytes} bytes`));
      } else resolve(hashes);
    };
    const dump = fs.createReadStream(fifo);
    dump.on('data', (chunk) => {
      pending = Buffer.concat([pending, chunk]);
      while (pending.length >= recordBytes) {
        hashes.push(crypto.createHash('sha256').update(pending.subarray(0, recordBytes)).digest('hex'));
        pending = pending.subarray(recordBytes);
      }
    });
    dump.on('end', () => {
      drained = true;
      Finish();
    });
    capture.on('error', reject);
    capture.on('close', (code) => {
      exitCode = code;
      Finish();
    });
  });
}

test('snapshot() at frame k is record k of the capture, over 60 s', {timeout: 150000}, async () => {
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
      samples.push(await page.evaluate(async () => {
        // Frame number and snapshot together, between two frames.
        const frame = novaris.frame;
        const bytes = novaris.snapshot();
        const digest = await crypto.subtle.digest('SHA-256', bytes);
        const hex = Array.from(new Uint8Array(digest), (b) => b.toString(16).padStart(2, '0')).join('');
        return {frame, hex, length: bytes.length, at: performance.now()};
      }));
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
