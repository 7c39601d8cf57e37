// What a person sees: the start screen, the picture at 4:3 in the page, and
// the start key kept from the intro.
'use strict';

const assert = require('node:assert');
const test = require('node:test');
const {OpenPage, WaitFor, sleep} = require('./browser.js');
const {DecodePng} = require('./png.js');

function IsBlack([r, g, b]) { return r < 8 && g < 8 && b < 8; }
function IsWhite([r, g, b]) { return r > 240 && g > 240 && b > 240; }
function IsGrey([r, g, b]) { return Math.max(r, g, b) - Math.min(r, g, b) < 12; }
function IsBlue([r, g, b]) { return b > r + 60 && b > g + 60; }

// Counts the pixels of a rectangle that pass `test`.
function Count(shot, x0, y0, x1, y1, test) {
  let n = 0;
  for (let y = y0; y < y1; y++) {
    for (let x = x0; x < x1; x++) n += test(shot.pixel(x, y)) ? 1 : 0;
  }
  return n;
}

// A wide page: the picture is the 960 x 720 rectangle in its middle, with
// black bars left and right; rows are 3.6 screen pixels tall.
const kCases = [
  {name: 'a 1280 x 720 page', width: 1280, height: 720, scale: 1},
  {name: 'a 640 x 600 page at device pixel ratio 2', width: 640, height: 600, scale: 2},
];

for (const c of kCases) {
  test(`after 2 s, ${c.name} shows the intro at 4:3`, {timeout: 60000}, async () => {
    const {page, errors, close} = await OpenPage(
        {query: '?autostart', width: c.width, height: c.height, deviceScaleFactor: c.scale});
    try {
      await WaitFor(page, () => novaris.frame >= 1, 10000, 'the first frame');
      await sleep(2000);
      const shot = DecodePng(await page.screenshot());
      const W = c.width * c.scale, H = c.height * c.scale;
      assert.strictEqual(shot.width, W);
      assert.strictEqual(shot.height, H);
      // The largest 4:3 rectangle, centred.
      const w = Math.min(W, Math.floor(H * 4 / 3)), h = Math.min(H, Math.floor(W * 3 / 4));
      const x0 = Math.floor((W - w) / 2), y0 = Math.floor((H - h) / 2);
      const row = (r) => y0 + Math.floor((r + 0.5) * h / 200);  // the middle of intro row r
      // Bars black, if any.
      if (x0 > 0) assert.strictEqual(Count(shot, 0, 0, x0 - 1, H, (p) => !IsBlack(p)), 0, 'left bar');
      if (y0 > 0) assert.strictEqual(Count(shot, 0, 0, W, y0 - 1, (p) => !IsBlack(p)), 0, 'top bar');
      // The separator row: white from edge to edge of the picture.
      const separator = Count(shot, x0 + 1, row(184), x0 + w - 1, row(184) + 1, IsWhite);
      assert.strictEqual(separator, w - 2, 'the white separator row');
      // Rows 185-186 black, then the band with lit text in rows 187-194.
      assert.strictEqual(Count(shot, x0, row(185), x0 + w, row(185) + 1, (p) => !IsBlack(p)), 0);
      const lit = Count(shot, x0, row(187), x0 + w, row(194) + 1, (p) => !IsBlack(p));
      assert.ok(lit > w / 10, `${lit} lit pixels in the text band`);
      // The picture: a texture of many greys, blue where the logo is.
      const greys = new Set();
      let blue = 0;
      for (let y = y0; y < row(183); y += 3) {
        for (let x = x0; x < x0 + w; x += 3) {
          const p = shot.pixel(x, y);
          if (IsGrey(p)) greys.add(p[0] >> 3);
          if (IsBlue(p)) blue++;
        }
      }
      assert.ok(greys.size >= 8, `${greys.size} grey levels in the picture`);
      assert.ok(blue > 100, `${blue} blue logo pixels`);
      // The canvas holds the intro's 320 x 200 pixels and covers the
      // picture's rectangle in whole device pixels, whatever the device
      // pixel ratio; the browser scales it once.
      const canvas = await page.evaluate(() => {
        const screen = document.querySelector('.novaris-screen');
        const box = screen.getBoundingClientRect();
        return {backing: [screen.width, screen.height],
                box: [box.left, box.top, box.width, box.height].map((v) => v * devicePixelRatio)};
      });
      assert.deepStrictEqual(canvas.backing, [320, 200]);
      assert.deepStrictEqual(canvas.box.map(Math.round), [x0, y0, w, h]);
      assert.deepStrictEqual(errors, []);
    } finally {
      await close();
    }
  });
}

test('the page waits for a click or key, and the key that starts it stays out of the port',
     {timeout: 60000}, async () => {
  const {page, errors, close} = await OpenPage();
  try {
    await WaitFor(page, () => novaris.state === 'ready', 10000, 'the start screen');
    await sleep(500);
    assert.strictEqual(await page.evaluate(() => novaris.frame), 0, 'nothing runs before the start');
    // The line in the ROM font, grey, in the middle rows of a black screen.
    const shot = DecodePng(await page.screenshot());
    const grey = Count(shot, 0, 0, shot.width, shot.height, (p) => p[0] > 100 && IsGrey(p));
    const other = Count(shot, 0, 0, shot.width, shot.height, (p) => !IsBlack(p) && !IsGrey(p));
    assert.ok(grey > 500, `${grey} grey text pixels`);
    assert.strictEqual(other, 0);
    assert.strictEqual(Count(shot, 0, 0, shot.width, 300, (p) => !IsBlack(p)), 0, 'the top is black');
    // Esc starts it: were it in the port, the intro would leave at once.
    await page.keyboard.press('Escape');
    await WaitFor(page, () => novaris.frame >= 70, 10000, 'a second of frames');
    assert.strictEqual(await page.evaluate(() => novaris.state), 'running');
    assert.strictEqual(await page.evaluate(() => novaris.exitCode), null);
    assert.deepStrictEqual(errors, []);
  } finally {
    await close();
  }
});

// F11 and a double-click switch fullscreen; F11 stays out of the port.
test('F11 and a double-click switch fullscreen', {timeout: 60000}, async () => {
  const {page, errors, close} = await OpenPage({query: '?autostart'});
  try {
    await WaitFor(page, () => novaris.frame >= 10, 10000, 'the first frames');
    await page.keyboard.press('F11');
    await WaitFor(page, () => document.fullscreenElement !== null, 5000, 'fullscreen');
    await page.mouse.click(480, 360, {clickCount: 1});
    await page.mouse.click(480, 360, {clickCount: 2});
    await WaitFor(page, () => document.fullscreenElement === null, 5000, 'the page again');
    assert.strictEqual(await page.evaluate(() => novaris.state), 'running');
    assert.deepStrictEqual(errors, []);
  } finally {
    await close();
  }
});

// On a phone: a tap starts the page (the start line says "tap" there), and
// the picture fills the width at 4:3.
test('on a touch screen a tap starts the intro', {timeout: 60000}, async () => {
  const {page, errors, close} = await OpenPage({width: 390, height: 844, deviceScaleFactor: 3, touch: true});
  try {
    await WaitFor(page, () => novaris.state === 'ready', 10000, 'the start screen');
    assert.ok(await page.evaluate(() => navigator.maxTouchPoints > 0), 'a touch screen');
    await page.touchscreen.tap(195, 422);
    await WaitFor(page, () => novaris.frame >= 35, 10000, 'half a second of frames');
    const box = await page.evaluate(() => {
      const r = document.querySelector('.novaris-screen').getBoundingClientRect();
      return [r.left, r.top, r.width, r.height].map((v) => Math.round(v * devicePixelRatio));
    });
    const [x, y, w, h] = box;
    assert.deepStrictEqual([x, w], [0, 1170], 'the full width');
    assert.ok(Math.abs(h - 1170 * 3 / 4) <= 1 && Math.abs(y - (844 * 3 - h) / 2) <= 1, `4:3, centred: ${box}`);
    assert.deepStrictEqual(errors, []);
  } finally {
    await close();
  }
});
