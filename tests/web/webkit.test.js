// The page in WebKitGTK (WebKitWebDriver's MiniBrowser under Xvfb), in one
// browser for all of it: frame-exact over 20 s, Esc's exit code and
// farewell bytes, and from disk novaris.html (frames advance and are the
// capture's records; its sound plays) and index.html (its one line). WebKit lets sound run
// only after a gesture, so ?autostart leaves the start screen up and a
// click starts the intro.
'use strict';

const assert = require('node:assert');
const crypto = require('node:crypto');
const path = require('node:path');
const {execFileSync} = require('node:child_process');
const test = require('node:test');
const {Serve, kSiteDir, kCapture, sleep} = require('./browser.js');
const {CaptureHashes} = require('./capture.js');
const {LaunchWebKit} = require('./webkit.js');

const kRefreshHz = 70.086;

// The frame and the SHA-256 of snapshot(), taken together in the page.
async function Sample(session) {
  const {frame, bytes} = await session.evaluate(`
    const frame = novaris.frame, record = novaris.snapshot();
    let text = '';
    for (let i = 0; i < record.length; i += 8192) text += String.fromCharCode(...record.subarray(i, i + 8192));
    return {frame, bytes: btoa(text)};`);
  return {frame, hex: crypto.createHash('sha256').update(Buffer.from(bytes, 'base64')).digest('hex')};
}

const RecordBytes = (session) => session.evaluate('return novaris.snapshot().length;');

async function Until(session, script, timeoutMs, what) {
  for (const start = Date.now(); Date.now() - start < timeoutMs; await sleep(50)) {
    if (await session.evaluate(script)) return;
  }
  throw new Error(`timed out after ${timeoutMs} ms waiting for ${what}`);
}

// Opens `url` and, where the start screen shows, starts the intro with a
// click.
async function StartIntro(session, url) {
  await session.goto(url);
  await Until(session, "return window.novaris && ['ready', 'running'].includes(novaris.state);", 15000,
              'the start screen');
  if (await session.evaluate("return novaris.state === 'ready';")) await session.click(480, 360);
  await Until(session, 'return novaris.frame >= 1;', 15000, 'the first frame');
}

test('WebKitGTK: frame-exact, Esc, and the pages from disk', {timeout: 180000}, async (t) => {
  const server = await Serve(kSiteDir);
  const {session, close} = await LaunchWebKit();
  try {
    await t.test('snapshot() at frame k is record k of the capture, over 20 s', async () => {
      await StartIntro(session, `${server.url}?autostart`);
      const hashes = CaptureHashes(Math.ceil(22 * kRefreshHz * 1.1) + 70, await RecordBytes(session));
      hashes.catch(() => {});  // awaited below
      const start = Date.now();
      const samples = [];
      for (const seconds of [1, 6, 11, 16, 21]) {
        await sleep(start + seconds * 1000 - Date.now());
        samples.push({...await Sample(session), at: Date.now()});
      }
      const records = await hashes;
      for (const {frame, hex} of samples) assert.strictEqual(hex, records[frame], `frame ${frame} differs`);
      const first = samples[0], last = samples[samples.length - 1];
      const rate = (last.frame - first.frame) / ((last.at - first.at) / 1000);
      console.log(`# ${samples.map((s) => s.frame).join(' ')}: ${rate.toFixed(3)} frames a second`);
      assert.ok(Math.abs(rate - kRefreshHz) < kRefreshHz * 0.05, `${rate.toFixed(2)} frames a second`);
      assert.strictEqual(await session.evaluate('return novaris.audio.contextState;'), 'running');
    });

    await t.test('Esc: exit code 0 and the capture\'s farewell bytes', async () => {
      await session.key('\uE00C');  // Escape
      await Until(session, 'return novaris.exitCode !== null;', 10000, 'the end');
      const end = await session.evaluate('return {code: novaris.exitCode, stdout: Array.from(novaris.stdout)};');
      assert.strictEqual(end.code, 0);
      const expected = execFileSync(kCapture, ['--esc-at', '5']);
      assert.strictEqual(end.stdout.length, 145);
      assert.deepStrictEqual(Buffer.from(end.stdout), expected);
    });

    await t.test('novaris.html from file:// runs, its frames the capture\'s records, with its sound', async () => {
      await StartIntro(session, `file://${path.join(kSiteDir, 'novaris.html')}?autostart`);
      const hashes = CaptureHashes(500, await RecordBytes(session));
      hashes.catch(() => {});  // awaited below
      const samples = [];
      for (let i = 0; i < 3; i++) {
        await sleep(1500);
        samples.push(await Sample(session));
      }
      const records = await hashes;
      assert.ok(samples[2].frame > samples[0].frame + 100, `frames advance: ${samples.map((s) => s.frame)}`);
      for (const {frame, hex} of samples) assert.strictEqual(hex, records[frame], `frame ${frame} differs`);
      // The worklet loaded in a page of an opaque origin, and plays.
      const sound = await session.evaluate(
          'return {state: novaris.audio.contextState, played: novaris.audio.played, levels: novaris.audio.levels};');
      assert.strictEqual(sound.state, 'running');
      assert.ok(sound.played > 0, 'samples played');
      assert.ok(sound.levels.some((level) => level > 0.01), `the sound is heard: ${sound.levels.slice(0, 20)}`);
    });

    await t.test('index.html from file:// says in one line that it needs a web server', async () => {
      await session.goto(`file://${path.join(kSiteDir, 'index.html')}`);
      await Until(session, "return /web server/.test(document.getElementById('line').textContent);", 10000,
                  'the line');
      const text = await session.evaluate("return document.getElementById('line').textContent;");
      assert.match(text, /^novaris: index\.html needs a web server .*novaris\.html/);
    });
  } finally {
    await close();
    await server.close();
  }
});
