// Without a card, Esc ends on the text screen after the card search alone:
// nine ports, four VGA frames each (513.7 ms, as the capture counts it).
// The search's waits follow each other on deadlines, so a browser whose
// timers wake late is late once, not once a wait (Firefox's search took
// 655-667 ms on one machine, where its timers woke some 15 ms late). Here
// the page's timers are made to wake 30 ms late, as a busy machine's may,
// in whichever browser runs the test. Three runs, the time from the key to
// the text screen on the page's clock; the key is read at the next frame's
// end, up to a frame later.
'use strict';

const assert = require('node:assert');
const test = require('node:test');
const {OpenPage, WaitFor} = require('./browser.js');

const kRefreshHz = 70.086;
const kSearchMs = (9 * 4 * 1000) / kRefreshHz;
const kLateMs = 30;
// A frame for the key to be read, the last wait's lateness, and room for a
// busy machine; a lateness for each of the nine waits comes to far more.
const kSlackMs = 1000 / kRefreshHz + kLateMs + 40;

// No sound output at all, so no card answers, and timers that wake late.
function WithoutSoundLateTimers(lateMs) {
  delete window.AudioWorkletNode;
  const plain = window.setTimeout;
  window.setTimeout = (handler, ms, ...args) => plain(handler, (Number(ms) || 0) + lateMs, ...args);
}

test('without a card the card search takes its time once, not a timer\'s lateness a wait',
     {timeout: 90000}, async () => {
  const {page, errors, close} = await OpenPage({query: '?autostart', beforeLoad: WithoutSoundLateTimers, beforeLoadArgs: [kLateMs]});
  try {
    const took = [];
    for (let run = 0; run < 3; run++) {
      await WaitFor(page, () => novaris.state === 'running' && novaris.frame >= 35, 15000, 'half a second of frames');
      await page.evaluate(() => {
        window.endedAt = 0;
        window.addEventListener('keydown', () => {
          window.escAt = performance.now();
          const watch = setInterval(() => {
            if (novaris.state !== 'ended') return;
            window.endedAt = performance.now();
            clearInterval(watch);
          }, 1);
        }, {once: true, capture: true});
      });
      await page.keyboard.press('Escape');
      await WaitFor(page, () => window.endedAt > 0, 10000, 'the end');
      took.push(await page.evaluate(() => window.endedAt - window.escAt));
      assert.strictEqual(await page.evaluate(() => novaris.exitCode), 0);
      await page.keyboard.press('KeyA');  // again, from the first frame
    }
    took.sort((a, b) => a - b);
    console.log(`# Esc to the text screen: ${took.map((ms) => ms.toFixed(0)).join(', ')} ms ` +
                `(the search ${kSearchMs.toFixed(1)} ms)`);
    const median = took[1];
    assert.ok(median >= kSearchMs - 2, `${median.toFixed(0)} ms, shorter than the search`);
    assert.ok(median <= kSearchMs + kSlackMs,
              `${median.toFixed(0)} ms from Esc to the text screen, the search being ${kSearchMs.toFixed(0)} ms`);
    assert.deepStrictEqual(errors, []);
  } finally {
    await close();
  }
});
