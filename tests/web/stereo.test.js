// The page's sound is the card's stereo output: what the page plays over
// the first 10 s follows the capture's WAV channel by channel, once the two
// are aligned on the first sound.
'use strict';

const assert = require('node:assert');
const test = require('node:test');
const {OpenPage, WaitFor, NoUnderruns, OnceMoreAfterUnderruns} = require('./browser.js');
const {CaptureSound} = require('./capture.js');

const kRate = 44100;
const kSeconds = 10;

// Before the page loads: what the page's output plays (both channels, in
// order, silence and all) is kept as well, by a worklet of the test's own
// fed from the output's node, so the record is the same whichever way the
// page hands the worklet its samples. (A script processor would record the
// same, but it runs on the page's thread and drops buffers when the
// machine is busy.)
function RecordOutput() {
  window.recorded = {left: [], right: [], frames: 0};
  const recorder = `registerProcessor('test-recorder', class extends AudioWorkletProcessor {
    constructor() {
      super();
      this.left = [];
      this.right = [];
    }
    process(inputs) {
      const input = inputs[0];
      if (input.length === 2) {
        this.left.push(Float32Array.from(input[0]));
        this.right.push(Float32Array.from(input[1]));
      }
      if (this.left.length === 32) {
        this.port.postMessage({left: this.left, right: this.right});
        this.left = [];
        this.right = [];
      }
      return true;
    }
  });`;
  let owner = AudioContext.prototype;  // the prototype the getter is on
  while (owner && !Object.getOwnPropertyDescriptor(owner, 'audioWorklet')) owner = Object.getPrototypeOf(owner);
  // Firefox runs this in the blank document it opens before an isolated
  // page too, which has no worklets.
  if (!owner) return;
  const worklet = Object.getOwnPropertyDescriptor(owner, 'audioWorklet').get;
  Object.defineProperty(owner, 'audioWorklet', {
    get() {
      const it = worklet.call(this);
      if (!it.recorderAdded) {
        const addModule = it.addModule.bind(it);
        const ours = URL.createObjectURL(new Blob([recorder], {type: 'text/javascript'}));
        it.addModule = (url, ...rest) => addModule(url, ...rest).then(() => addModule(ours));
        it.recorderAdded = true;
      }
      return it;
    },
  });
  const connect = AudioNode.prototype.connect;
  AudioNode.prototype.connect = function(to, ...rest) {
    if (this instanceof AudioWorkletNode && to instanceof AudioDestinationNode) {
      const node = new AudioWorkletNode(this.context, 'test-recorder', {numberOfOutputs: 0});
      node.port.onmessage = (event) => {
        if (recorded.frames >= 11 * 44100) return;
        recorded.left.push(...event.data.left);
        recorded.right.push(...event.data.right);
        recorded.frames += 128 * event.data.left.length;
      };
      connect.call(this, node);
    }
    return connect.call(this, to, ...rest);
  };
}

// A channel of the recording as 16-bit samples, from its first sample
// that is not silent.
function FromFirstSound(channels) {
  const all = new Int16Array(channels.reduce((n, c) => n + c.length, 0));
  let at = 0;
  for (const piece of channels) {
    for (let i = 0; i < piece.length; i++) all[at++] = Math.round(piece[i] * 32768);
  }
  return all;
}

function FirstSound(left, right) {
  for (let i = 0; i < left.length; i++) if (left[i] !== 0 || right[i] !== 0) return i;
  return -1;
}

async function StereoRun(isolated) {
  const {page, errors, close} = await OpenPage({query: '?autostart', beforeLoad: RecordOutput, isolated});
  try {
    await WaitFor(page, () => window.recorded.frames >= 11 * novaris.audio.sampleRate && novaris.frame > 0,
                  30000, '11 s of sound');
    const page16 = await page.evaluate(() => ({
      rate: novaris.audio.sampleRate, underruns: novaris.audio.underruns,
      left: recorded.left.map((c) => Array.from(c)), right: recorded.right.map((c) => Array.from(c)),
    }));
    assert.strictEqual(page16.rate, kRate, 'the output runs at the card\'s rate');
    NoUnderruns(page16.underruns, 'in the first 11 s');
    const left = FromFirstSound(page16.left), right = FromFirstSound(page16.right);
    const capture = CaptureSound(Math.ceil((kSeconds + 2) * 70.086));
    const p0 = FirstSound(left, right), c0 = FirstSound(capture.left, capture.right);
    assert.ok(p0 >= 0 && c0 >= 0, 'both have sound');
    // The song starts where the card's clock stands when the intro starts
    // it, which the page's queue puts ahead of the capture's; the card's
    // own clock and the song's tick then fall a fraction of a sample apart
    // in the two runs. So: aligned on the first sound (then the best lag
    // within a few samples), each channel, and the difference between them
    // that makes the stereo, must follow the capture's closely.
    const n = kSeconds * kRate;
    assert.ok(left.length - p0 >= n + 8 && capture.left.length - c0 >= n + 8, 'ten seconds of both');
    const Correlation = (a, a0, b, b0) => {
      let ab = 0, aa = 0, bb = 0;
      for (let i = 0; i < n; i++) {
        const x = a(a0 + i), y = b(b0 + i);
        ab += x * y;
        aa += x * x;
        bb += y * y;
      }
      return ab / Math.sqrt(aa * bb);
    };
    const pageSide = (i) => left[i] - right[i], captureSide = (i) => capture.left[i] - capture.right[i];
    let best = {lag: 0, value: -1};
    for (let lag = -4; lag <= 4; lag++) {
      const value = Correlation((i) => left[i], p0 + lag, (i) => capture.left[i], c0);
      if (value > best.value) best = {lag, value};
    }
    const at = p0 + best.lag;
    const fit = {
      left: best.value,
      right: Correlation((i) => right[i], at, (i) => capture.right[i], c0),
      side: Correlation(pageSide, at, captureSide, c0),
    };
    let same = 0;
    for (let i = 0; i < n; i++) same += left[at + i] === right[at + i] ? 1 : 0;
    console.log(`# aligned at page sample ${at}, capture sample ${c0}; correlation left ` +
                `${fit.left.toFixed(4)}, right ${fit.right.toFixed(4)}, left - right ${fit.side.toFixed(4)}; ` +
                `L = R in ${(100 * same / n).toFixed(1)} % of the page's samples`);
    assert.ok(fit.left > 0.95 && fit.right > 0.95, `the channels follow the capture's: ${JSON.stringify(fit)}`);
    // The difference, a small signal, suffers most from the fraction of a
    // sample: it must still follow the capture's (swapped channels would
    // give a negative correlation) and be as large (one channel twice,
    // none at all).
    let pageSideSum = 0, captureSideSum = 0;
    for (let i = 0; i < n; i++) {
      pageSideSum += pageSide(at + i) ** 2;
      captureSideSum += captureSide(c0 + i) ** 2;
    }
    const width = Math.sqrt(pageSideSum / captureSideSum);
    console.log(`# left - right: ${width.toFixed(3)} times the capture's`);
    assert.ok(fit.side > 0.7, `the stereo difference follows the capture's: ${fit.side}`);
    assert.ok(width > 0.9 && width < 1.1, `the stereo difference is ${width} times the capture's`);
    assert.ok(same < n * 0.1, `L = R in ${same} of ${n} frames: the page plays one channel twice`);
    assert.deepStrictEqual(errors, []);
  } finally {
    await close();
  }
}

// A page that is cross-origin isolated shares a ring of samples with its
// worklet; one that is not posts them.
for (const isolated of [true, false]) {
  test(`the first 10 s of sound follow the capture's, left and right (${isolated ? 'shared ring' : 'posted'})`,
       {timeout: 120000}, () => OnceMoreAfterUnderruns(() => StereoRun(isolated)));
}
