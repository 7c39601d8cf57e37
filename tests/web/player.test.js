// The player's API as one run through a table of steps: pause() holds the
// picture and the sound where they stand (the frame, its record and the
// samples played stand for a second), resume() goes on with the capture's
// records and with the same sound (the song stands where it stood against
// the capture's, and against the frames), mute silences the output while
// the card and the frames go on, volume scales it and refuses what is not
// from 0 to 1, and the events tell each change, the end with its code.
'use strict';

const assert = require('node:assert');
const test = require('node:test');
const {OpenPage, WaitFor, sleep, NoUnderruns, OnceMoreAfterUnderruns} = require('./browser.js');
const {CaptureHashes, CaptureSound, PageSample} = require('./capture.js');

const kRate = 44100;
const kRefreshHz = 70.086;
const kBlock = 4410;  // the page's level blocks: 100 ms

// Each step: what it does to the player (in the page, `n` the player), how
// long it then lasts, the gain the output has over it (null: held), and the
// events it tells.
const kSteps = [
  {name: 'running', act: null, ms: 2500, gain: 1, events: []},
  {name: 'pause()', act: (n) => n.pause(), ms: 1000, gain: null, paused: true,
   events: [['statechange', {state: 'running', paused: true}]]},
  {name: 'pause() again', act: (n) => n.pause(), ms: 200, gain: null, paused: true, events: []},
  {name: 'resume()', act: (n) => n.resume(), ms: 2000, gain: 1,
   events: [['statechange', {state: 'running', paused: false}]]},
  {name: 'muted = true', act: (n) => { n.muted = true; }, ms: 1500, gain: 0, muted: true,
   events: [['volumechange', null]]},
  {name: 'muted = false, volume = 0.5', act: (n) => { n.muted = false; n.volume = 0.5; }, ms: 2000, gain: 0.5,
   volume: 0.5, events: [['volumechange', null], ['volumechange', null]]},
  {name: 'volume = 1.5 and NaN refused', act: (n) => {
    const refused = [];
    for (const value of [1.5, -0.1, NaN, 'loud']) {
      try {
        n.volume = value;
      } catch (error) {
        refused.push(error.name);
      }
    }
    return refused;
  }, returns: ['RangeError', 'RangeError', 'RangeError', 'RangeError'], ms: 1000, gain: 0.5, volume: 0.5, events: []},
  {name: 'volume = 1', act: (n) => { n.volume = 1; }, ms: 1500, gain: 1, volume: 1,
   events: [['volumechange', null]]},
];

// The capture's song as 100 ms levels of both channels, as the page's
// output measures them, starting at any sample: level(offset, i) is of
// samples [offset + 100 ms i, offset + 100 ms (i + 1)).
function CaptureLevels(frames) {
  const {left, right} = CaptureSound(frames);
  const sums = new Float64Array(left.length + 1);
  for (let i = 0; i < left.length; i++) {
    const l = left[i] / 32768, r = right[i] / 32768;
    sums[i + 1] = sums[i] + (l * l + r * r) / 2;
  }
  return (offset, i) => Math.sqrt((sums[offset + (i + 1) * kBlock] - sums[offset + i * kBlock]) / kBlock);
}

// Where the page's song stands against the capture's: the offset in
// samples at which the capture's levels best match the page's blocks
// (block number: level / gain). The page's card starts its song at its own
// sample, so the offset is the page's, but it stays put while every sample
// is played once in order.
function SongOffset(level, blocks) {
  let best = null;
  for (let offset = -kRate; offset <= kRate; offset++) {
    let error = 0, n = 0;
    for (const [i, value] of blocks) {
      if (offset + i * kBlock < 0) continue;
      error += Math.abs(value - level(offset, i));
      n++;
    }
    if (n > 5 && (best === null || error / n < best.error)) best = {offset, error: error / n};
  }
  return best;
}

// The frame against the card's clock, in frames: the median of a few
// readings of both together.
async function FrameAgainstSound(page) {
  const readings = [];
  for (let i = 0; i < 7; i++) {
    readings.push(await page.evaluate((rate, hz) => novaris.frame - (novaris.audio.played / rate) * hz,
                                      kRate, kRefreshHz));
    await sleep(40);
  }
  return readings.sort((a, b) => a - b)[3];
}

async function PlayerRun() {
  const {page, errors, close} = await OpenPage({query: '?autostart'});
  try {
    await page.evaluate(() => {
      window.told = [];
      for (const type of ['statechange', 'ended', 'volumechange']) {
        novaris.addEventListener(type, (event) => told.push([type, event.detail ?? null]));
      }
    });
    await WaitFor(page, () => novaris.frame >= 1 && novaris.audio.played > 0, 10000, 'the first frame');
    assert.ok(await page.evaluate(() => novaris instanceof EventTarget), 'the player is an EventTarget');
    const recordBytes = await page.evaluate(() => novaris.snapshot().length);
    const totalMs = kSteps.reduce((sum, step) => sum + step.ms, 0);
    const capturing = CaptureHashes(Math.ceil((totalMs / 1000 + 3) * kRefreshHz), recordBytes);
    capturing.catch(() => {});  // awaited below
    const samples = [];  // frame records read in the run
    const spans = [];  // [step, played at its start, played at its end]
    let againstBefore = null;
    for (const step of kSteps) {
      const before = await page.evaluate(async (act) => {
        window.told = [];
        const returned = act ? new Function('n', `return (${act})(n)`)(novaris) : undefined;
        await new Promise((done) => setTimeout(done, 0));  // the events go out after the change
        return {returned, played: novaris.audio.played, told, paused: novaris.paused, muted: novaris.muted,
                volume: novaris.volume};
      }, step.act ? step.act.toString() : null);
      assert.deepStrictEqual(before.told, step.events, `${step.name}: the events`);
      if (step.returns) assert.deepStrictEqual(before.returned, step.returns, step.name);
      assert.strictEqual(before.paused, step.paused || false, `${step.name}: paused`);
      assert.strictEqual(before.muted, step.muted || false, `${step.name}: muted`);
      assert.strictEqual(before.volume, step.volume ?? 1, `${step.name}: volume`);
      const start = Date.now();
      if (step.gain === null) {
        // Held: the frame, its record and the samples played stand.
        await sleep(200);
        const first = await PageSample(page);
        const played = await page.evaluate(() => novaris.audio.played);
        await sleep(step.ms - 200);
        const last = await PageSample(page);
        assert.strictEqual(last.frame, first.frame, `${step.name}: the frame stands`);
        assert.strictEqual(last.hex, first.hex, `${step.name}: the picture stands`);
        assert.strictEqual(await page.evaluate(() => novaris.audio.played), played,
                           `${step.name}: the sound stands`);
        samples.push(last);
      } else {
        await sleep(step.ms / 2);
        samples.push(await PageSample(page));
        await sleep(start + step.ms - 300 - Date.now());
        if (step.name === 'running') againstBefore = await FrameAgainstSound(page);
        if (step.name === 'resume()') {
          const against = await FrameAgainstSound(page);
          // Both stood for the same time: a second of frames (70) apart
          // had only one of them stood.
          assert.ok(Math.abs(against - againstBefore) < 14,
                    `the frames against the sound: ${againstBefore.toFixed(1)} before, ${against.toFixed(1)} after`);
        }
        await sleep(start + step.ms - Date.now());
        samples.push(await PageSample(page));
      }
      spans.push([step, before.played, await page.evaluate(() => novaris.audio.played)]);
    }
    const audio = await page.evaluate(() => ({levels: novaris.audio.levels, from: novaris.audio.levelsFrom,
                                              underruns: novaris.audio.underruns, at: novaris.audio.underrunsAt,
                                              played: novaris.audio.played}));
    NoUnderruns(audio.underruns, `after ${audio.at} samples`);

    // Every frame read is the capture's record for its number.
    const hashes = await capturing;
    for (const sample of samples) {
      assert.ok(sample.frame < hashes.length, `frame ${sample.frame} is past the capture's ${hashes.length - 1}`);
      assert.strictEqual(sample.hex, hashes[sample.frame], `frame ${sample.frame} differs from the capture's`);
    }

    // The levels of each span, its edges left out (a change takes a render
    // quantum or so to arrive, and the count read at it may be a few older,
    // more on a busy machine): silent while muted, the capture's song at
    // the gain otherwise.
    const level = CaptureLevels(Math.ceil((audio.played / kRate + 2) * kRefreshHz));
    const blocks = (from, to) => {
      const out = [];
      for (let i = Math.ceil(from / kBlock) + 2; (i + 1) * kBlock <= to - kBlock / 2; i++) {
        if (i >= audio.from && i - audio.from < audio.levels.length) out.push(i);
      }
      return out;
    };
    const [first] = spans;
    const beforePause = SongOffset(level, blocks(first[1] + 2 * kBlock, first[2]).map(
        (i) => [i, audio.levels[i - audio.from]]));
    const afterResume = [];
    for (const [step, from, to] of spans) {
      if (step.gain === null) {
        // Only what was under way when it was asked (a held output that
        // went on would have played a second of samples).
        assert.ok(to - from < kBlock, `${step.name}: ${to - from} samples played while held`);
        continue;
      }
      const span = blocks(from, to);
      assert.ok(span.length >= 2, `${step.name}: ${span.length} whole blocks`);
      const values = span.map((i) => audio.levels[i - audio.from]);
      if (step.gain === 0) {
        assert.deepStrictEqual(values.filter((v) => v !== 0), [], `${step.name}: silent`);
        continue;
      }
      if (step !== first) afterResume.push(...span.map((i, k) => [i, values[k] / step.gain]));
      const page = Math.hypot(...values), capture = Math.hypot(...span.map((i) => level(beforePause.offset, i)));
      assert.ok(Math.abs(page / capture - step.gain) < 0.06 * step.gain,
                `${step.name}: the output at ${(page / capture).toFixed(3)} of the capture's, not ${step.gain}`);
    }
    // The sound goes on from the sample where it stood: the song stands
    // against the capture's as before the pause.
    const after = SongOffset(level, afterResume);
    console.log(`# the song ${beforePause.offset} samples from the capture's before the pause ` +
                `(mean error ${beforePause.error.toFixed(5)}), ${after.offset} after (${after.error.toFixed(5)})`);
    assert.ok(Math.abs(after.offset - beforePause.offset) <= 200,
              `the song moved by ${after.offset - beforePause.offset} samples across the pause`);

    // Esc: the end, told with its code.
    await page.evaluate(() => { window.told = []; });
    await page.keyboard.press('Escape');
    await WaitFor(page, () => told.some(([type]) => type === 'ended'), 15000, 'the end');
    assert.deepStrictEqual(await page.evaluate(() => told), [
      ['statechange', {state: 'ended', paused: false}], ['ended', 0]]);
    assert.deepStrictEqual(await page.evaluate(() => [novaris.exitCode, novaris.paused]), [0, false]);
    assert.deepStrictEqual(errors, []);
  } finally {
    await close();
  }
}

test('pause, resume, mute, volume and the events, on the capture\'s timeline', {timeout: 180000},
     () => OnceMoreAfterUnderruns(PlayerRun));
