// axe-core's rules over a page: the ones it finds broken, each with the
// elements that break it.
'use strict';

const fs = require('node:fs');

const kAxe = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

async function Violations(page) {
  await page.evaluate(kAxe);
  return page.evaluate(async () => {
    const found = await axe.run(document, {resultTypes: ['violations']});
    return found.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
  });
}

module.exports = {Violations};
