// Where the browser stops giving the page animation frames (a hidden tab,
// a frame it no longer draws), the intro goes on by timers: its frames keep
// their clock and its sound keeps playing; when animation frames come
// again, the newest frame is drawn.
'use strict';

const assert = require('node:assert');
const test = require('node:test');
const {OpenPage, WaitFor, sleep, NoUnderruns, OnceMoreAfterUnderruns} = require('./browser.js');

// Before the page loads: while window.framesHeld is true, animation frame
// callbacks wait, as a hidden page's do, and run once it is false again.
function HoldableFrames() {
  const request = window.requestAnimationFrame.bind(window);
  const waiting = [];
  window.framesHeld = false;
  window.requestAnimationFrame = (callback) => {
    if (!window.framesHeld) return request(callback);
    waiting.push(callback);
    return 0;
  };
  window.releaseFrames = () => {
    window.framesHeld = false;
    for (const callback of waiting.splice(0)) request(callback);
  };
}

const kHeldSeconds = 3;

async function Run(isolated) {
  const {page, errors, close} = await OpenPage({query: '?autostart', beforeLoad: HoldableFrames, isolated});
  try {
    await WaitFor(page, () => novaris.frame > 70 && novaris.audio.played > 0, 15000, 'a second of the intro');
    const read = () => page.evaluate(() => ({frame: novaris.frame, played: novaris.audio.played,
                                             underruns: novaris.audio.underruns,
                                             picture: document.querySelector('canvas').toDataURL()}));
    await page.evaluate(() => { window.framesHeld = true; });
    await sleep(300);  // the animation frame under way is done
    const before = await read();
    await sleep(kHeldSeconds * 1000);
    const held = await read();
    const frames = held.frame - before.frame, seconds = (held.played - before.played) / 44100;
    console.log(`# ${kHeldSeconds} s without animation frames: ${frames} frames, ${seconds.toFixed(2)} s of sound`);
    // The machine goes on by its timers once the watchdog has seen the
    // frames stop (a quarter of a second), and the sound with it: more than
    // a second of each, however busy the machine.
    assert.ok(frames > 70, `${frames} frames in ${kHeldSeconds} s`);
    assert.ok(seconds > 1, `${seconds} s of sound in ${kHeldSeconds} s`);
    NoUnderruns(held.underruns - before.underruns, `in the ${kHeldSeconds} s without animation frames`);
    assert.strictEqual(held.picture, before.picture, 'nothing is drawn without animation frames');
    await page.evaluate(() => window.releaseFrames());
    await WaitFor(page, (picture) => document.querySelector('canvas').toDataURL() !== picture, 5000,
                  'a new picture once animation frames come', held.picture);
    const after = await page.evaluate(() => novaris.frame);
    await sleep(1000);
    const again = await page.evaluate(() => novaris.frame);
    assert.ok(again - after > 60, `${again - after} frames in the second after`);
    assert.deepStrictEqual(errors, []);
  } finally {
    await close();
  }
}

// The samples through the shared ring (a cross-origin isolated page) and
// posted.
for (const isolated of [true, false]) {
  test(`without animation frames the intro goes on by timers, and draws again when they come (${isolated ? 'shared ring' : 'posted'})`,
       {timeout: 60000}, () => OnceMoreAfterUnderruns(() => Run(isolated)));
}
