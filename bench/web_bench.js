// The web host's cost in headless Chromium, against the least page
// (bench/web/bare.html): a changing 320 x 200 canvas drawn on each animation
// frame, scaled to the same 960 x 720 by the compositor, and a silent
// AudioWorklet:
//   - the whole browser's CPU (all its processes) over 20 s of each page,
//     the intro with sound, in alternating rounds of one run;
//   - the served files' size after gzip, and novaris.html's;
//   - the time from the click to the first intro frame on screen.
// Medians are printed. Needs ./web.sh --build and npm ci in tests/web.
//   node bench/web_bench.js [rounds]
'use strict';

const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const {execFileSync} = require('child_process');
const {Serve, Launch, WaitFor, kSiteDir, sleep} = require('../tests/web/browser.js');

const kRounds = Number(process.argv[2] || 3);
const kSeconds = 20;
const kTicks = Number(execFileSync('getconf', ['CLK_TCK']).toString());

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

// CPU seconds used so far by a process and all its descendants.
function TreeCpuSeconds(root) {
  const children = new Map();
  const times = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    let stat;
    try {
      stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
    } catch (e) {
      continue;  // ended meanwhile
    }
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    const pid = Number(name), ppid = Number(fields[1]);
    times.set(pid, Number(fields[11]) + Number(fields[12]));  // utime + stime
    if (!children.has(ppid)) children.set(ppid, []);
    children.get(ppid).push(pid);
  }
  let ticks = 0;
  const stack = [root];
  while (stack.length) {
    const pid = stack.pop();
    ticks += times.get(pid) || 0;
    stack.push(...(children.get(pid) || []));
  }
  return ticks / kTicks;
}

// The share of one core the browser used while the page ran kSeconds.
async function PageCpu(url, ready) {
  const {browser, close} = await Launch({width: 960, height: 720});
  try {
    const page = await browser.newPage();
    await page.goto(url, {waitUntil: 'load'});
    await WaitFor(page, ready, 15000, 'the page running');
    await sleep(1000);  // past start-up
    const pid = browser.process().pid;
    const before = TreeCpuSeconds(pid);
    const start = process.hrtime.bigint();
    await sleep(kSeconds * 1000);
    const used = TreeCpuSeconds(pid) - before;
    const elapsed = Number(process.hrtime.bigint() - start) / 1e9;
    return used / elapsed;
  } finally {
    await close();
  }
}

async function ClickToFirstFrame(url) {
  const {browser, close} = await Launch({width: 960, height: 720});
  try {
    const page = await browser.newPage();
    await page.goto(url, {waitUntil: 'load'});
    await WaitFor(page, () => novaris.state === 'ready', 15000, 'the start screen');
    await page.evaluate(() => {
      window.addEventListener('click', () => {
        window.clickedAt = performance.now();
        const watch = () => {
          if (novaris.frame >= 1) window.shownAt = performance.now();  // drawn in this animation frame
          else requestAnimationFrame(watch);
        };
        requestAnimationFrame(watch);
      }, {capture: true, once: true});
    });
    await page.mouse.click(480, 360);
    await WaitFor(page, () => window.shownAt, 15000, 'the first frame');
    return await page.evaluate(() => window.shownAt - window.clickedAt);
  } finally {
    await close();
  }
}

(async () => {
  const site = await Serve(kSiteDir);
  const bare = await Serve(path.join(__dirname, 'web'));
  try {
    let gzipped = 0;
    for (const name of fs.readdirSync(kSiteDir)) {
      const bytes = fs.readFileSync(path.join(kSiteDir, name));
      const size = zlib.gzipSync(bytes, {level: 9}).length;
      if (name !== 'novaris.html') gzipped += size;
      console.log(`${name}: ${bytes.length} bytes, ${size} gzipped`);
    }
    console.log(`the served page (all but novaris.html) gzipped: ${gzipped} bytes (${(gzipped / 1024).toFixed(1)} KiB)`);

    const clicks = [];
    for (let i = 0; i < 5; i++) clicks.push(await ClickToFirstFrame(site.url));
    console.log(`click to first frame: median ${median(clicks).toFixed(1)} ms (${clicks.map((v) => v.toFixed(1)).join(', ')})`);

    const intro = [], baseline = [];
    for (let round = 0; round < kRounds; round++) {
      baseline.push(await PageCpu(`${bare.url}bare.html`, () => window.bareFrames > 10 && window.bareSound));
      intro.push(await PageCpu(`${site.url}?autostart`, () => novaris.frame > 10 && novaris.audio.played > 0));
      console.log(`round ${round + 1}: bare ${(100 * baseline[round]).toFixed(1)} %, intro ${(100 * intro[round]).toFixed(1)} % of a core`);
    }
    const ratio = median(intro) / median(baseline);
    console.log(`CPU over ${kSeconds} s: intro median ${(100 * median(intro)).toFixed(1)} %, ` +
                `bare canvas median ${(100 * median(baseline)).toFixed(1)} %, ratio ${ratio.toFixed(2)}`);
  } finally {
    await site.close();
    await bare.close();
  }
})();
