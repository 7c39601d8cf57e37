// The song through Web Audio: audible from the start, never starved, with
// little latency, and faded on Esc as the capture's sound is.
'use strict';

const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {execFileSync} = require('node:child_process');
const test = require('node:test');
const {OpenPage, WaitFor, kCapture, NoUnderruns, OnceMoreAfterUnderruns} = require('./browser.js');

const kRate = 44100;
const kSearchFrames = 4;  // the card search at 0x388, in display frames
const kBlock = 4410;  // the page's level blocks: 100 ms
const kAudible = 0.003;  // RMS, full scale 1
const kLevelsKept = 200;  // the page's levels kept: the last 20 s

// The capture's sound for a run left with Esc at `frame`, as 100 ms RMS
// levels of its left channel.
function CaptureLevels(frame) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'novaris-web-'));
  try {
    const wav = path.join(dir, 'run.wav');
    execFileSync(kCapture, ['--esc-at', String(frame), '--wav', wav], {stdio: 'ignore'});
    const bytes = fs.readFileSync(wav);
    const data = bytes.subarray(44);
    const levels = [];
    for (let start = 0; start + kBlock * 4 <= data.length; start += kBlock * 4) {
      let sum = 0;
      for (let i = 0; i < kBlock; i++) {
        const v = data.readInt16LE(start + 4 * i) / 32768;
        sum += v * v;
      }
      levels.push(Math.sqrt(sum / kBlock));
    }
    return levels;
  } finally {
    fs.rmSync(dir, {recursive: true, force: true});
  }
}

// RMS over the blocks [from, to) of 100 ms levels that there are.
function Rms(levels, from, to) {
  let sum = 0, n = 0;
  for (let i = Math.max(0, from); i < Math.min(to, levels.length); i++, n++) sum += levels[i] * levels[i];
  return Math.sqrt(sum / n);
}

// The loudness in the four half seconds after block `esc`, against the
// second before it.
function FadeCurve(levels, esc) {
  const before = Rms(levels, esc - 10, esc);
  return [0, 1, 2, 3].map((i) => Rms(levels, esc + 5 * i, esc + 5 * i + 5) / before);
}

async function PlayAndFade() {
  const {page, errors, close} = await OpenPage({query: '?autostart'});
  try {
    await WaitFor(page, () => novaris.audio.played >= 20.5 * 44100, 40000, '20 s of sound');
    const before = await page.evaluate(() => ({
      rate: novaris.audio.sampleRate, underruns: novaris.audio.underruns, at: novaris.audio.underrunsAt,
      latencyMs: novaris.audio.latencyMs, levels: novaris.audio.levels, from: novaris.audio.levelsFrom,
      played: novaris.audio.played,
    }));
    assert.strictEqual(before.rate, kRate);
    NoUnderruns(before.underruns, `after ${before.at} samples`);
    assert.ok(before.latencyMs > 0 && before.latencyMs <= 100, `latency ${before.latencyMs} ms`);
    // The page keeps the last 20 s of levels: levels[0] is block `from`.
    assert.strictEqual(before.levels.length, kLevelsKept, `${before.levels.length} levels kept`);
    assert.strictEqual(before.from + before.levels.length, Math.floor(before.played / kBlock),
                       `levels from block ${before.from}, ${before.played} samples played`);
    for (let second = Math.ceil(before.from / 10); second < 20; second++) {
      const level = Rms(before.levels, 10 * second - before.from, 10 * second + 10 - before.from);
      assert.ok(level > kAudible, `second ${second + 1} is silent (RMS ${level})`);
    }

    // Esc, and where the song stood when the intro read it: the card's
    // samples run ahead of what the output has played by the queue. Taken
    // in the page as the key comes, not after the driver's round trip.
    await page.evaluate(() => {
      window.addEventListener('keydown', () => {
        window.esc = {played: novaris.audio.played, queued: novaris.audio.queued};
      }, {capture: true, once: true});
    });
    await page.keyboard.press('Escape');
    await WaitFor(page, () => window.esc, 5000, 'the key');
    const esc = await page.evaluate(() => window.esc);
    await WaitFor(page, () => novaris.exitCode !== null, 10000, 'the end');
    await WaitFor(page, (until) => novaris.audio.played >= until, 10000, 'the fade played out',
                  esc.played + 2.0 * kRate);
    const after = await page.evaluate(() => ({underruns: novaris.audio.underruns, at: novaris.audio.underrunsAt,
                                              played: novaris.audio.played, levels: novaris.audio.levels,
                                              from: novaris.audio.levelsFrom}));
    NoUnderruns(after.underruns, `after ${after.at} samples (Esc after ${esc.played}, ${after.played} played by now)`);

    // The card's clock at Esc is what it had made by then; the capture run
    // left at the frame of that card time fades from the same place in the
    // song.
    // Both runs began with the card search at start-up, four display frames
    // for the card at 0x388, before the first frame.
    const cardAtEsc = esc.played + esc.queued;
    const captureFrame = Math.round((cardAtEsc / kRate) * 70.086) - kSearchFrames;
    assert.ok(after.levels.length <= kLevelsKept, `${after.levels.length} levels kept`);
    const pageCurve = FadeCurve(after.levels, Math.round(cardAtEsc / kBlock) - after.from);
    const captureCurve = FadeCurve(CaptureLevels(captureFrame),
                                   Math.round(((captureFrame + kSearchFrames) / 70.086) * kRate / kBlock));
    console.log(`# fade, page: ${pageCurve.map((v) => v.toFixed(2))}; capture: ${captureCurve.map((v) => v.toFixed(2))}`);
    for (let i = 0; i < 4; i++) {
      assert.ok(Math.abs(pageCurve[i] - captureCurve[i]) < 0.12,
                `half second ${i + 1} after Esc: ${pageCurve[i]} against the capture's ${captureCurve[i]}`);
    }
    assert.ok(pageCurve[3] < 0.5 * pageCurve[0], 'the level falls');
    assert.deepStrictEqual(errors, []);
  } finally {
    await close();
  }
}

test('the song plays from the start, without underruns, and fades on Esc',
     {timeout: 150000}, () => OnceMoreAfterUnderruns(PlayAndFade));
