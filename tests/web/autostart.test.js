// ?autostart where the browser's preference lets media play without a
// gesture (the test browsers are launched so): the sound runs within a
// second, and no render quantum goes short over 20 s. Firefox takes 1-2 s
// to bring an audio context to running with the tests' PulseAudio null
// sink, whatever the page does, and two contexts of one page can take
// different times (one made at the page's start ran after 130 ms while the
// intro's took 2 s, on a busy machine). So the page must make its context
// within a second, counted from when a bare audio context made at the
// page's start runs, and play within a second of the later of that and
// its own context running.
'use strict';

const assert = require('node:assert');
const test = require('node:test');
const {OpenPage, WaitFor, NoUnderruns, OnceMoreAfterUnderruns} = require('./browser.js');

// Before the page loads: a bare audio context, asked to run until it does,
// and the page's clock when it ran and when the intro's sound first played.
function WatchSound() {
  const bare = new AudioContext();
  const resume = () => {
    if (bare.state === 'running') {
      window.bareAt = performance.now();
      bare.close();
      return;
    }
    bare.resume();
    setTimeout(resume, 20);
  };
  resume();
  const watch = () => {
    const audio = window.novaris && novaris.audio;
    const state = audio ? audio.contextState : 'none';
    if (state !== 'none' && window.madeAt === undefined) window.madeAt = performance.now();
    if (state === 'running' && window.runAt === undefined) window.runAt = performance.now();
    if (audio && audio.played > 0) window.soundAt = performance.now();
    else setTimeout(watch, 5);
  };
  watch();
}

async function AutostartRun() {
  const {page, errors, close} = await OpenPage({query: '?autostart', beforeLoad: WatchSound});
  try {
    await WaitFor(page, () => window.soundAt && window.bareAt, 10000, 'the sound');
    const {soundAt, bareAt, madeAt, runAt} = await page.evaluate(
        () => ({soundAt: window.soundAt, bareAt: window.bareAt, madeAt: window.madeAt, runAt: window.runAt}));
    console.log(`# the intro's context made ${madeAt.toFixed(0)} ms after the page's start, running after ` +
                `${runAt.toFixed(0)} ms, sound playing after ${soundAt.toFixed(0)} ms; ` +
                `a bare audio context ran after ${bareAt.toFixed(0)} ms`);
    assert.ok(madeAt <= Math.max(bareAt, 0) + 1000,
              `the intro made its audio context ${madeAt.toFixed(0)} ms after the page's start, ` +
              `${bareAt.toFixed(0)} ms a bare context ran`);
    assert.ok(soundAt <= Math.max(bareAt, runAt) + 1000,
              `the sound started ${soundAt.toFixed(0)} ms after the page's start, its context ran after ` +
              `${runAt.toFixed(0)} ms, a bare context after ${bareAt.toFixed(0)} ms`);
    await WaitFor(page, () => novaris.audio.played >= 20 * novaris.audio.sampleRate, 30000, '20 s of sound');
    const audio = await page.evaluate(() => ({underruns: novaris.audio.underruns, at: novaris.audio.underrunsAt,
                                              state: novaris.state}));
    NoUnderruns(audio.underruns, `after ${audio.at} frames`);
    assert.strictEqual(audio.state, 'running');
    assert.deepStrictEqual(errors, []);
  } finally {
    await close();
  }
}

test('?autostart: sound within 1 s, no underrun over 20 s', {timeout: 120000},
     () => OnceMoreAfterUnderruns(AutostartRun));
