// The page's Content-Security-Policy: nothing from another origin, no
// inline code but what it names by hash, and the page still runs whole
// under it (the module, the sound's worklet, the pictures), with no
// violation reported.
'use strict';

const assert = require('node:assert');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const test = require('node:test');
const {OpenPage, WaitFor, kSiteDir} = require('./browser.js');

const kPage = fs.readFileSync(path.join(kSiteDir, 'index.html'), 'utf8');
const kPolicy = (kPage.match(/http-equiv="Content-Security-Policy" content="([^"]*)"/) || [])[1];

function Directives(policy) {
  const map = new Map();
  for (const part of policy.split(';')) {
    const [name, ...values] = part.trim().split(/\s+/);
    if (name) map.set(name, values);
  }
  return map;
}
const Hash = (text) => `'sha256-${crypto.createHash('sha256').update(text).digest('base64')}'`;

test('the policy allows only the page\'s own files and what it hashes', () => {
  assert.ok(kPolicy, 'the page has a Content-Security-Policy');
  const d = Directives(kPolicy);
  assert.deepStrictEqual(d.get('default-src'), ["'none'"]);
  assert.deepStrictEqual(d.get('base-uri'), ["'none'"]);
  for (const [name, values] of d) {
    for (const value of values) {
      assert.ok(!/^(https?:|\*|'self' ?\*|'unsafe-inline'$|'unsafe-eval'$|data:$)/.test(value) ||
                (name === 'img-src' && value === 'data:'), `${name} allows ${value}`);
    }
  }
  // Every inline style and handler on the page is hashed, as it stands now.
  const style = kPage.match(/<style>([\s\S]*?)<\/style>/)[1];
  assert.ok(d.get('style-src').includes(Hash(style)), 'the inline style is hashed');
  for (const [, handler] of kPage.matchAll(/\son\w+="([^"]*)"/g)) {
    assert.ok(d.get('script-src').includes(Hash(handler)), `the handler is hashed: ${handler}`);
  }
  assert.ok(!/<script>/.test(kPage), 'no inline script');
});

test('the page runs under its policy with no violation', {timeout: 60000}, async () => {
  const {page, errors, close} = await OpenPage({
    query: '?autostart',
    beforeLoad: () => {
      window.policyViolations = [];
      document.addEventListener('securitypolicyviolation', (event) => {
        window.policyViolations.push(`${event.violatedDirective} ${event.blockedURI}`);
      });
    },
  });
  try {
    await WaitFor(page, () => novaris.state === 'running' && novaris.frame > 140, 30000, 'two seconds of frames');
    const seen = await page.evaluate(() => ({
      violations: window.policyViolations,
      sound: novaris.audio.played > 0,
    }));
    assert.deepStrictEqual(seen.violations, []);
    assert.ok(seen.sound, 'the sound plays');
    assert.deepStrictEqual(errors, []);
  } finally {
    await close();
  }
});

test('the script that cannot load still says so under the policy', {timeout: 30000}, async () => {
  const {page, close} = await OpenPage({missing: ['novaris.js']});
  try {
    await WaitFor(page, () => /cannot load novaris\.js/.test(document.getElementById('line').textContent),
                  10000, 'the line');
  } finally {
    await close();
  }
});
