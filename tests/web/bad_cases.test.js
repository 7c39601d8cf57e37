// A page that cannot run says so in one line instead of staying blank.
'use strict';

const assert = require('node:assert');
const test = require('node:test');
const {OpenPage, WaitFor} = require('./browser.js');

const kCases = [
  {name: 'a server without the WebAssembly file', missing: ['novaris.wasm'], line: /cannot load novaris\.wasm/},
  {name: 'a server without the script', missing: ['novaris.js'], line: /cannot load novaris\.js/},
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
  test(`${c.name} gives one clear line`, {timeout: 30000}, async () => {
    const {page, close} = await OpenPage({missing: c.missing || [], replaced: c.replaced || {},
                                          beforeLoad: c.beforeLoad});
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
      assert.notStrictEqual(shown.state, 'running');
    } finally {
      await close();
    }
  });
}
