// The page's pause control and the Pause key, used as a person would: the
// control is a button named for what it does, out of sight while the
// intro runs untouched, reached with Tab, shown by the pointer; the Pause
// key holds the picture (two screenshots a second apart are the same) until
// the next key, which does not reach the intro (Esc there would end it).
'use strict';

const assert = require('node:assert');
const test = require('node:test');
const {OpenPage, WaitFor, kBrowser, sleep} = require('./browser.js');

// The control as a person meets it: its role and name as the browser's
// accessibility tree has them (Chromium's; in Firefox, which puppeteer
// cannot ask over WebDriver BiDi, a button's, named by its text), and
// whether it is seen.
async function Control(page) {
  const node = await page.$('.novaris-control');
  const tree = kBrowser === 'chromium' ? await page.accessibility.snapshot({root: node}) :
               await page.evaluate((control) => control.tagName === 'BUTTON' && !control.hasAttribute('aria-label') &&
                                                {role: 'button', name: control.textContent}, node);
  const seen = await page.evaluate((control) => {
    const style = getComputedStyle(control);
    return style.display !== 'none' && style.opacity === '1' && style.pointerEvents !== 'none';
  }, node);
  const focused = await page.evaluate((control) => document.activeElement === control, node);
  const box = await node.boundingBox();
  return {role: tree && tree.role, name: tree && tree.name, seen, focused, box};
}

async function HeldFrame(page) {
  return page.evaluate(() => ({frame: novaris.frame, paused: novaris.paused, state: novaris.state}));
}

// The frame a pause holds, once the frame under way when it was asked (on
// a busy machine the machine may be inside one) has been finished.
async function SettledHeldFrame(page) {
  await sleep(300);
  return HeldFrame(page);
}

test('the control: Start, then Pause and Play, by keyboard and pointer, unseen while idle', {timeout: 90000},
     async () => {
  const {page, errors, close} = await OpenPage();
  try {
    await WaitFor(page, () => novaris.state === 'ready', 10000, 'the start screen');
    let control = await Control(page);
    assert.deepStrictEqual([control.role, control.name, control.seen], ['button', 'Start', false]);
    // Tab reaches it (and does not start the intro); seen with the focus;
    // Enter on it starts the intro.
    await page.keyboard.press('Tab');
    control = await Control(page);
    assert.deepStrictEqual([control.name, control.focused, control.seen], ['Start', true, true]);
    assert.strictEqual(await page.evaluate(() => novaris.state), 'ready');
    await page.keyboard.press('Enter');
    await WaitFor(page, () => novaris.state === 'running' && novaris.frame >= 35, 10000, 'the run');
    control = await Control(page);
    assert.deepStrictEqual([control.name, control.focused, control.seen], ['Pause', true, true]);
    // Space on it pauses, and it is then called Play; Space again plays.
    await page.keyboard.press(' ');
    await WaitFor(page, () => novaris.paused, 5000, 'the pause');
    const held = await SettledHeldFrame(page);
    await sleep(1000);
    assert.deepStrictEqual(await HeldFrame(page), held, 'held for a second');
    assert.strictEqual((await Control(page)).name, 'Play');
    await page.keyboard.press(' ');
    await WaitFor(page, (frame) => !novaris.paused && novaris.frame > frame + 10, 5000, 'the run again', held.frame);
    assert.strictEqual((await Control(page)).name, 'Pause');
    assert.strictEqual(await page.evaluate(() => novaris.exitCode), null, 'no key reached the intro');

    // Away from it, the control leaves the picture alone.
    await page.evaluate(() => document.activeElement.blur());
    await sleep(3200);
    control = await Control(page);
    assert.deepStrictEqual([control.name, control.seen], ['Pause', false], 'unseen while idle');
    // The pointer moved over the picture shows it, at the picture's lower
    // left corner; a click on it pauses, another plays.
    await page.mouse.move(480, 360);
    control = await Control(page);
    assert.ok(control.seen, 'seen after the pointer moved');
    assert.ok(control.box.x < 100 && control.box.y + control.box.height > 600, `at ${JSON.stringify(control.box)}`);
    await page.mouse.click(control.box.x + control.box.width / 2, control.box.y + control.box.height / 2);
    await WaitFor(page, () => novaris.paused, 5000, 'the pause');
    assert.deepStrictEqual([(await Control(page)).name, (await Control(page)).seen], ['Play', true]);
    await page.mouse.click(control.box.x + control.box.width / 2, control.box.y + control.box.height / 2);
    await WaitFor(page, () => !novaris.paused, 5000, 'the run again');
    assert.strictEqual(await page.evaluate(() => document.fullscreenElement), null, 'two clicks, no fullscreen');

    // On the text screen it plays again.
    await page.keyboard.press('Escape');
    await WaitFor(page, () => novaris.state === 'ended', 15000, 'the end');
    assert.strictEqual((await Control(page)).name, 'Play again');
    assert.deepStrictEqual(errors, []);
  } finally {
    await close();
  }
});

test('the Pause key holds the picture until the next key, which stays out of the intro', {timeout: 90000},
     async () => {
  const {page, errors, close} = await OpenPage({query: '?autostart'});
  try {
    await WaitFor(page, () => novaris.frame >= 70, 10000, 'a second of frames');
    await page.keyboard.press('Pause');
    await WaitFor(page, () => novaris.paused, 5000, 'the pause');
    const held = await SettledHeldFrame(page);
    const first = await page.screenshot();
    await sleep(1000);
    const second = await page.screenshot();
    assert.ok(first.equals(second), 'two screenshots a second apart are the same');
    assert.deepStrictEqual(await HeldFrame(page), held);
    assert.strictEqual((await Control(page)).seen, true, 'the control is seen while held');
    // Esc goes on: were it in the port, the intro would leave.
    await page.keyboard.press('Escape');
    await WaitFor(page, (frame) => !novaris.paused && novaris.frame > frame + 70, 5000, 'a second more', held.frame);
    assert.deepStrictEqual([await page.evaluate(() => novaris.state), await page.evaluate(() => novaris.exitCode)],
                           ['running', null]);
    const third = await page.screenshot();
    assert.ok(!third.equals(second), 'the picture moves again');
    // Modifiers alone do not go on; then the next Esc is the intro's.
    await page.keyboard.press('Pause');
    await WaitFor(page, () => novaris.paused, 5000, 'the pause');
    await page.keyboard.press('ShiftLeft');
    await sleep(300);
    assert.strictEqual(await page.evaluate(() => novaris.paused), true, 'Shift does not go on');
    await page.keyboard.press('KeyA');
    await WaitFor(page, () => !novaris.paused, 5000, 'the run again');
    await page.keyboard.press('Escape');
    await WaitFor(page, () => novaris.exitCode === 0, 15000, 'the end');
    assert.deepStrictEqual(errors, []);
  } finally {
    await close();
  }
});
