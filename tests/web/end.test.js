// Esc: the fade and its 2,000 ms wait, then the text screen DOS would show,
// with the farewell lines written to standard output and exit code 0.
'use strict';

const assert = require('node:assert');
const {execFileSync} = require('node:child_process');
const test = require('node:test');
const {OpenPage, WaitFor, kCapture} = require('./browser.js');
const {DecodePng} = require('./png.js');

// What the intro writes on the same way out, from the capture program.
function CaptureStdout(args) {
  return execFileSync(kCapture, ['--esc-at', '5', '--', ...args]);
}

const kCases = [
  {name: 'without arguments', query: '?autostart', args: []},
  {name: 'with ?args=%2F%23, the identification line first', query: '?autostart&args=%2F%23', args: ['/#']},
];

for (const c of kCases) {
  test(`Esc ends the intro on the text screen, ${c.name}`, {timeout: 60000}, async () => {
    const expected = CaptureStdout(c.args);
    const {page, errors, close} = await OpenPage({query: c.query});
    try {
      await WaitFor(page, () => novaris.frame >= 35, 10000, 'half a second of frames');
      // The time from the key to the text screen, on the page's own clock.
      await page.evaluate(() => {
        window.addEventListener('keydown', () => {
          window.escAt = performance.now();
          const watch = () => {
            if (novaris.state === 'ended') window.endedAt = performance.now();
            else requestAnimationFrame(watch);
          };
          watch();
        }, {once: true, capture: true});
      });
      await page.keyboard.press('Escape');
      await WaitFor(page, () => novaris.exitCode !== null && window.endedAt, 10000, 'the end');
      const end = await page.evaluate(() => ({
        ms: window.endedAt - window.escAt,
        exitCode: novaris.exitCode,
        stdout: Array.from(novaris.stdout),
      }));
      assert.ok(end.ms >= 2000 && end.ms <= 2300, `the text screen came ${end.ms.toFixed(0)} ms after Esc`);
      assert.strictEqual(end.exitCode, 0);
      assert.deepStrictEqual(Buffer.from(end.stdout), expected);
      if (c.args.length === 0) assert.strictEqual(end.stdout.length, 145);
      // The text screen: grey glyphs on black at the top, nothing else.
      const shot = DecodePng(await page.screenshot());
      let grey = 0, other = 0, below = 0;
      for (let y = 0; y < shot.height; y++) {
        for (let x = 0; x < shot.width; x++) {
          const [r, g, b] = shot.pixel(x, y);
          if (r < 8 && g < 8 && b < 8) continue;
          if (Math.max(r, g, b) - Math.min(r, g, b) > 8) other++;
          else if (y < shot.height * 4 / 25) grey++;
          else below++;
        }
      }
      assert.ok(grey > 2000, `${grey} grey pixels in the first lines`);
      assert.strictEqual(other, 0, 'only grey on black');
      assert.strictEqual(below, 0, 'the rest of the screen is empty');
      assert.deepStrictEqual(errors, []);
    } finally {
      await close();
    }
  });
}
