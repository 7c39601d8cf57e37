// A page that cannot run says so in one line instead of staying blank, for
// every way its files can fail to arrive or run: a server without them, a
// network that fails them, a host page's policy, a damaged file, a browser
// without what it needs, a command line too long for the module.
'use strict';

const assert = require('node:assert');
const test = require('node:test');
const fs = require('node:fs');
const path = require('node:path');
const {OpenPage, WaitFor, kBrowser, kSiteDir} = require('./browser.js');

// novaris.js without its check of the command line's length: such a
// command line then overruns the module's stack in the run, which traps.
const UncheckedScript = () => {
  const script = fs.readFileSync(path.join(kSiteDir, 'novaris.js'), 'utf8');
  const unchecked = script.replace(/const kArgumentRoom = \d+;/, 'const kArgumentRoom = Infinity;');
  if (unchecked === script) throw new Error('novaris.js has no kArgumentRoom');
  return unchecked;
};

// A page of its own that puts the intro in its body under `policy`.
const HostPage = (policy) => `<!doctype html>
<html><head><meta charset="utf-8"><meta http-equiv="Content-Security-Policy" content="${policy}">
<link rel="icon" href="data:,"></head><body>
<script type="module">
import {startIntro} from './novaris.js';
window.novaris = startIntro(document.body, {autostart: true});
</script></body></html>`;

// The page's timers of 10 s or more run after 1 s: its wait for a stalled
// file comes sooner.
function ShortLongTimers() {
  const plain = window.setTimeout;
  window.setTimeout = (handler, ms, ...args) => plain(handler, Number(ms) >= 10000 ? 1000 : ms, ...args);
}

const kNetworkLine = /^novaris: novaris\.wasm did not arrive from this server: the connection failed \(.+\)$/;
const kCases = [
  {name: 'a server without the WebAssembly file', missing: ['novaris.wasm'],
   line: /^novaris: cannot load novaris\.wasm from this server \(HTTP 404\)$/},
  {name: 'a connection closed before novaris.wasm came', failing: {'novaris.wasm': 'reset'}, line: kNetworkLine},
  {name: 'a connection closed half-way through novaris.wasm', failing: {'novaris.wasm': 'cut'}, line: kNetworkLine},
  {name: 'a ?autostart whose connection closes before novaris.wasm came', query: '?autostart',
   failing: {'novaris.wasm': 'reset'}, line: kNetworkLine},
  {name: 'novaris.wasm stalled half-way', failing: {'novaris.wasm': 'stall'}, beforeLoad: ShortLongTimers,
   line: /^novaris: novaris\.wasm stopped arriving from this server \(nothing for 30 s\)$/},
  // Failures of the browser's network stack (Chromium's, through the driver).
  ...['connectionrefused', 'timedout', 'aborted'].map((reason) => ({
    name: `a network that fails novaris.wasm (${reason})`, browsers: ['chromium'],
    failRequests: {'novaris.wasm': reason}, line: kNetworkLine,
  })),
  {
    name: 'a host page\'s policy without \'wasm-unsafe-eval\'', path: 'host.html',
    extra: {'/host.html': HostPage("default-src 'none'; script-src 'self' 'unsafe-inline'; connect-src 'self'")},
    line: /^novaris: this page's Content-Security-Policy does not let WebAssembly run \(it needs 'wasm-unsafe-eval'\)$/,
  },
  {
    name: 'a host page\'s policy that lets it fetch nothing', path: 'host.html',
    extra: {'/host.html': HostPage("default-src 'none'; script-src 'self' 'unsafe-inline' 'wasm-unsafe-eval'")},
    line: /^novaris: this page's Content-Security-Policy does not let it fetch novaris\.wasm \(connect-src\)$/,
  },
  {name: 'a command line of one argument too long for the module', query: `?autostart&args=${'x'.repeat(262000)}`,
   line: /^novaris: the command line is too long for the intro \(262048 bytes of the 65536 it has room for\)$/},
  {name: 'a run that traps', query: `?autostart&args=${'x'.repeat(262000)}`, replaced: {'novaris.js': UncheckedScript},
   line: /^novaris: the program stopped \(RuntimeError: .+\)$/},
  {name: 'a command line of too many arguments', query: `?autostart&args=${'a+'.repeat(20000)}`,
   line: /^novaris: the command line is too long for the intro \(\d+ bytes of the 65536 it has room for\)$/},
  {name: 'a server without the script', missing: ['novaris.js'], line: /cannot load novaris\.js/, state: 'no script'},
  {
    name: 'a damaged module',
    replaced: {'novaris.wasm': Buffer.from('\0asm\x01\0\0\0 not a module after all')},
    line: /^novaris: novaris\.wasm is damaged or not a WebAssembly module$/,
  },
  {
    name: 'a file that is no module at all',
    replaced: {'novaris.wasm': Buffer.from('<html>not found</html>')},
    line: /^novaris: novaris\.wasm is damaged or not a WebAssembly module$/,
  },
  {
    // A browser whose WebAssembly has no SIMD: neither the module nor the
    // tiny probe compiles.
    name: 'a browser without WebAssembly SIMD',
    replaced: {'novaris.wasm': Buffer.from('\0asm\x01\0\0\0 as if SIMD were unknown')},
    beforeLoad: () => { WebAssembly.validate = () => false; },
    line: /it needs WebAssembly SIMD/,
  },
  {
    name: 'a browser without WebAssembly',
    beforeLoad: () => { delete window.WebAssembly; },
    line: /no WebAssembly/,
  },
];

for (const c of kCases) {
  const skip = c.browsers && !c.browsers.includes(kBrowser) && `not in ${kBrowser}`;
  test(`${c.name} gives one clear line`, {timeout: 30000, skip}, async () => {
    const {page, errors, close} = await OpenPage({
      missing: c.missing || [],
      replaced: Object.fromEntries(Object.entries(c.replaced || {}).map(([k, v]) => [k, typeof v === 'function' ? v() : v])), beforeLoad: c.beforeLoad, failing: c.failing || {},
      failRequests: c.failRequests || {}, query: c.query || '', extra: c.extra || {}, path: c.path || '',
    });
    try {
      await WaitFor(page, (pattern) => new RegExp(pattern).test(document.querySelector('#line, .novaris-line').textContent),
                    10000, 'the line', c.line.source);
      const shown = await page.evaluate(() => {
        const line = document.querySelector('#line, .novaris-line');
        const box = line.getBoundingClientRect();
        return {text: line.textContent, visible: getComputedStyle(line).display !== 'none' && box.height > 0,
                state: window.novaris ? novaris.state : 'no script'};
      });
      assert.ok(shown.visible, 'the line is shown');
      assert.ok(!shown.text.includes('\n'), `one line: ${JSON.stringify(shown.text)}`);
      assert.strictEqual(shown.state, c.state || 'failed');
      // No exception of the page's own; Firefox reports what its policy
      // blocked and a module it did not load among them.
      assert.deepStrictEqual(errors.filter((e) => !/^Content-Security-Policy:|^Loading module from/.test(e)), []);
    } finally {
      await close();
    }
  });
}

// The longest command line the module has room for runs.
test('a command line of 60,000 characters runs', {timeout: 30000}, async () => {
  const {page, errors, close} = await OpenPage({query: `?autostart&args=${'x'.repeat(60000)}`});
  try {
    await WaitFor(page, () => novaris.state === 'running' && novaris.frame >= 35, 15000, 'half a second of frames');
    assert.deepStrictEqual(errors, []);
  } finally {
    await close();
  }
});
