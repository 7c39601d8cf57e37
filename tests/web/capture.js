// What the capture program gives for the runs the web tests compare with.
'use strict';

const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {execFileSync, spawn} = require('node:child_process');
const {kCapture} = require('./browser.js');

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
    // A capture that ends without opening the pipe (one that failed to
    // start) would leave the read's open waiting for a writer for ever: a
    // writer of ours, held until the read has opened, lets it end.
    let opened = false, writer = null;
    dump.on('open', () => {
      opened = true;
      if (writer !== null) fs.closeSync(writer);
      writer = null;
    });
    const Unblock = () => {
      if (!opened && writer === null) writer = fs.openSync(fifo, 'r+');
    };
    capture.on('error', (e) => {
      Unblock();
      reject(e);
    });
    capture.on('close', (code) => {
      exitCode = code;
      Unblock();
      Finish();
    });
  });
}

// The frame number and the SHA-256 of snapshot() of `intro` (an
// expression naming a startIntro result) together, between two frames.
async function PageSample(page, intro = 'novaris') {
  return page.evaluate(async (name) => {
    const intro = name.split('.').reduce((object, key) => object[key], window);
    const frame = intro.frame;
    const bytes = intro.snapshot();
    const digest = await crypto.subtle.digest('SHA-256', bytes);
    const hex = Array.from(new Uint8Array(digest), (b) => b.toString(16).padStart(2, '0')).join('');
    return {frame, hex, length: bytes.length, at: performance.now()};
  }, intro);
}

// The capture's sound for `frames` frames as 16-bit stereo: {left, right}.
function CaptureSound(frames) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'novaris-web-'));
  try {
    const wav = path.join(dir, 'run.wav');
    execFileSync(kCapture, ['--frames', String(frames), '--wav', wav], {stdio: 'ignore'});
    const data = fs.readFileSync(wav).subarray(44);
    const n = data.length >> 2;
    const left = new Int16Array(n), right = new Int16Array(n);
    for (let i = 0; i < n; i++) {
      left[i] = data.readInt16LE(4 * i);
      right[i] = data.readInt16LE(4 * i + 2);
    }
    return {left, right};
  } finally {
    fs.rmSync(dir, {recursive: true, force: true});
  }
}

module.exports = {CaptureHashes, CaptureSound, PageSample};
