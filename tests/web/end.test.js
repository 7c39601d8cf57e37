// Esc: the fade and its 2,000 ms wait on the picture of the frame in which
// Esc was read, then the text screen DOS would show, with the farewell lines
// written to standard output and exit code 0.
'use strict';

const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {execFileSync} = require('node:child_process');
const test = require('node:test');
const {OpenPage, WaitFor, kCapture, sleep} = require('./browser.js');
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
      // The text screen: grey glyphs on black at the top, nothing else; the
      // switch to text mode cleared it, so only the farewell lines are
      // there, in rows 1 and 3, whatever was written before it; and the
      // cursor blinks at the start of row 4, an underline over the cell's
      // lines 13 and 14 of 16. Screenshots until it was seen on and off.
      const phases = new Set();
      for (let shots = 0; shots < 30 && phases.size < 2; shots++) {
        const shot = DecodePng(await page.screenshot());
        let grey = 0, other = 0, below = 0;
        const lit = new Map();  // text row (1-25): [x0, y0, x1, y1] of its lit pixels
        for (let y = 0; y < shot.height; y++) {
          for (let x = 0; x < shot.width; x++) {
            const [r, g, b] = shot.pixel(x, y);
            if (r < 8 && g < 8 && b < 8) continue;
            if (Math.max(r, g, b) - Math.min(r, g, b) > 8) other++;
            else if (y < shot.height * 4 / 25) grey++;
            else below++;
            const row = Math.floor(y * 25 / shot.height) + 1;
            const box = lit.get(row) || [x, y, x, y];
            lit.set(row, [Math.min(box[0], x), Math.min(box[1], y), Math.max(box[2], x), Math.max(box[3], y)]);
          }
        }
        assert.ok(grey > 2000, `${grey} grey pixels in the first lines`);
        assert.strictEqual(other, 0, 'only grey on black');
        assert.strictEqual(below, 0, 'the rest of the screen is empty');
        const rows = [...lit.keys()].sort((a, b) => a - b);
        if (rows.length === 2) {
          assert.deepStrictEqual(rows, [1, 3], 'the text rows with glyphs');
          phases.add('off');
        } else {
          assert.deepStrictEqual(rows, [1, 3, 4], 'the text rows with glyphs and the cursor');
          const [x0, y0, x1, y1] = lit.get(4);
          const cellW = shot.width / 80, cellH = shot.height / 25;
          assert.ok(x0 <= 1 && Math.abs(x1 + 1 - cellW) <= 1.5, `the cursor spans x ${x0}-${x1}, not the first cell`);
          assert.ok(Math.abs(y0 - (3 + 13 / 16) * cellH) <= 1.5 && Math.abs(y1 + 1 - (3 + 15 / 16) * cellH) <= 1.5,
                    `the cursor spans y ${y0}-${y1}, not the cell's lines 13-14`);
          phases.add('on');
        }
        await sleep(40);
      }
      assert.strictEqual(phases.size, 2, `the cursor was seen only ${[...phases]}`);
      assert.deepStrictEqual(errors, []);
    } finally {
      await close();
    }
  });
}

// The capture's records 1 to `frame` of a run whose Esc is read in `frame`:
// the last is the picture the exit sequence shows.
function CaptureRecords(frame, recordBytes) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'novaris-web-'));
  try {
    const file = path.join(dir, 'dump');
    execFileSync(kCapture, ['--esc-at', String(frame), '--dump', file], {stdio: 'ignore'});
    const bytes = fs.readFileSync(file);
    assert.strictEqual(bytes.length, frame * recordBytes, 'the capture\'s records are the page\'s size');
    return (k) => bytes.subarray((k - 1) * recordBytes, k * recordBytes);
  } finally {
    fs.rmSync(dir, {recursive: true, force: true});
  }
}

// The 320 x 200 RGB pixels of a record: display memory, then the palette
// it is shown through.
const kScreenPixels = 320 * 200;
function RecordRgb(record) {
  const palette = record.subarray(kScreenPixels);
  const rgb = Buffer.alloc(3 * kScreenPixels);
  for (let i = 0; i < kScreenPixels; i++) {
    for (let c = 0; c < 3; c++) {
      const v = palette[3 * record[i] + c];
      rgb[3 * i + c] = (v << 2) | (v >> 4);
    }
  }
  return rgb;
}

function PixelsDiffering(a, b) {
  let n = 0;
  for (let i = 0; i < a.length; i += 3) {
    if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]) n++;
  }
  return n;
}

test('in the exit wait, the canvas and snapshot() hold the frame in which Esc was read',
     {timeout: 60000}, async () => {
  const {page, errors, close} = await OpenPage({query: '?autostart'});
  try {
    await WaitFor(page, () => novaris.frame >= 35, 10000, 'half a second of frames');
    await page.keyboard.press('Escape');
    // Into the fade's 2 s, once the frame number has stopped.
    await sleep(700);
    const seen = await page.evaluate(() => {
      const frame = novaris.frame;
      const record = novaris.snapshot();
      // The canvas at the centre of every intro pixel.
      const screen = document.querySelector('.novaris-screen');
      const shown = screen.getContext('2d').getImageData(0, 0, screen.width, screen.height);
      const rgb = [];
      for (let y = 0; y < 200; y++) {
        const sy = Math.floor((y + 0.5) * screen.height / 200);
        for (let x = 0; x < 320; x++) {
          const at = 4 * (sy * screen.width + Math.floor((x + 0.5) * screen.width / 320));
          rgb.push(shown.data[at], shown.data[at + 1], shown.data[at + 2]);
        }
      }
      return {frame, record: Array.from(record), rgb, state: novaris.state};
    });
    assert.strictEqual(seen.state, 'running', 'still in the exit wait');
    assert.strictEqual(await page.evaluate(() => novaris.frame), seen.frame, 'no frame finished after Esc');
    // Esc was read in the frame after the last finished one.
    const escFrame = seen.frame + 1;
    const record = CaptureRecords(escFrame, seen.record.length);
    const esc = record(escFrame), before = record(seen.frame);
    assert.ok(PixelsDiffering(RecordRgb(esc), RecordRgb(before)) > 10000, 'the Esc frame is a picture of its own');
    assert.ok(Buffer.from(seen.record).equals(esc), `snapshot() is the capture's record ${escFrame}, the Esc frame`);
    const differing = PixelsDiffering(Buffer.from(seen.rgb), RecordRgb(esc));
    assert.strictEqual(differing, 0, `${differing} of the canvas's 64,000 pixel centres differ from the Esc frame`);
    assert.deepStrictEqual(errors, []);
  } finally {
    await close();
  }
});
