// axe-core's rules over the page at each stage a person meets: the start
// screen, the intro running, and the text screen after Esc; none is broken
// (the region rule among them: all that the page holds is inside its main
// landmark).
'use strict';

const assert = require('node:assert');
const test = require('node:test');
const {OpenPage, WaitFor} = require('./browser.js');
const {Violations} = require('./axe.js');

test('no axe-core violations on the start screen, while running and on the text screen',
     {timeout: 90000}, async () => {
  const {page, errors, close} = await OpenPage();
  try {
    await WaitFor(page, () => novaris.state === 'ready', 10000, 'the start screen');
    assert.deepStrictEqual(await Violations(page), [], 'the start screen');
    await page.keyboard.press('Enter');
    await WaitFor(page, () => novaris.frame >= 35, 10000, 'the run');
    assert.deepStrictEqual(await Violations(page), [], 'while running');
    await page.keyboard.press('Pause');
    await WaitFor(page, () => novaris.paused, 5000, 'the pause');
    assert.deepStrictEqual(await Violations(page), [], 'paused, the control seen');
    await page.keyboard.press('KeyA');
    await page.keyboard.press('Escape');
    await WaitFor(page, () => novaris.state === 'ended', 15000, 'the text screen');
    assert.deepStrictEqual(await Violations(page), [], 'the text screen');
    assert.deepStrictEqual(errors, []);
  } finally {
    await close();
  }
});
