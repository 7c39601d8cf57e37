// The web host's cost against the least page (bench/web/bare.html: a
// changing 320 x 200 canvas drawn on each animation frame, scaled to the
// same 960 x 720 by the compositor, and a silent AudioWorklet), side by
// side: in each round every page runs in its own freshly launched headless
// browser, all brought to running state, then one common window in which
// every browser's CPU is read at the same moments; then all close. The
// launch order turns from round to round.
//
// CPU is the share of one core of each browser's processes (bench/web/
// process_cpu.js), in all and per process kind and thread name. From the
// intro pages (opened with ?autostart, sound playing) also the underruns
// and the frames a second over the window, and the sound's latency
// sampled in it; from the bare page its animation frames a second.
//
//   node bench/web_bench.js [--browsers chromium,firefox] [--rounds N] [--seconds S]
//                           [--site DIR] [--baseline DIR] [--plain] [--sizes] [--click]
//
// --site: the intro site measured (build/web); --baseline: another build of
// it, measured in the same windows as a third browser; --plain: served
// without the cross-origin isolation headers (as by a static host that
// sends none); --sizes: the served files' size after gzip; --click: the
// time from the click to the first intro frame on screen, over 5 loads;
// --rounds 0: only those.
// Needs ./web.sh --build and npm ci in tests/web.
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const {Serve, Launch, WaitFor, kSiteDir, sleep} = require('../tests/web/browser.js');
const {ProcessCpu, Used, kTagVariable, kSoundServer} = require('./web/process_cpu.js');

const kUsage = 'usage: node bench/web_bench.js [--browsers chromium,firefox] [--rounds N] [--seconds S] ' +
               '[--site DIR] [--baseline DIR] [--plain] [--sizes] [--click]';
const kWidth = 960, kHeight = 720;
const kReadyMs = 30000;         // for a page to reach its running state
const kSettleMs = 2000;         // after the last page is running, before the window
const kLatencySamples = 4;      // in each window
const kProbeMs = 15000;         // for a page to answer a reading
const kThreadShown = 0.002;     // a thread's share of a core shown in the table
const kLatencyBoundMs = 100;

function Fail(message) {
  console.error(`web_bench: ${message}`);
  process.exit(2);
}

function Options(argv) {
  const options = {browsers: ['chromium'], rounds: 5, seconds: 20, site: kSiteDir, baseline: null,
                   plain: false, sizes: false, click: false};
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    const value = () => {
      if (i + 1 >= argv.length) Fail(`${arg} needs a value\n${kUsage}`);
      return argv[++i];
    };
    if (arg === '--browsers') {
      options.browsers = value().split(',');
      for (const name of options.browsers) {
        if (name !== 'chromium' && name !== 'firefox') Fail(`no browser '${name}': chromium or firefox\n${kUsage}`);
      }
    } else if (arg === '--rounds') {
      options.rounds = Number(value());
      if (!Number.isInteger(options.rounds) || options.rounds < 0) {
        Fail(`--rounds takes a whole number (0: no CPU rounds)\n${kUsage}`);
      }
    } else if (arg === '--seconds') {
      options.seconds = Number(value());
      if (!(options.seconds > 0)) Fail(`--seconds takes a number above 0\n${kUsage}`);
    } else if (arg === '--site') {
      options.site = path.resolve(value());
    } else if (arg === '--baseline') {
      options.baseline = path.resolve(value());
    } else if (arg === '--plain' || arg === '--sizes' || arg === '--click') {
      options[arg.slice(2)] = true;
    } else {
      Fail(`unknown argument '${arg}'\n${kUsage}`);
    }
  }
  for (const dir of [options.site, options.baseline]) {
    if (dir && !fs.existsSync(path.join(dir, 'index.html'))) {
      Fail(`no intro site in ${dir} (no index.html): build it with ./web.sh --build`);
    }
  }
  return options;
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};
const percent = (share) => (100 * share).toFixed(1);
const range = (values, format) =>
  `${format(median(values))} [${format(Math.min(...values))}-${format(Math.max(...values))}]`;

// What each page reads of itself at the window's ends and in it; the time
// is the page's own, so that rates do not depend on how long a read takes.
const kIntroProbe = () => ({at: performance.now(), frame: novaris.frame, underruns: novaris.audio.underruns,
                            latency: novaris.audio.latencyMs, isolated: crossOriginIsolated});
const kBareProbe = () => ({at: performance.now(), frame: window.bareFrames, isolated: crossOriginIsolated});

// `promise`, or a failure naming `what` if it takes over `ms`: a page
// that stops answering ends the bench with its name, not the browser
// protocol's timeout minutes later.
function Within(promise, ms, what) {
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what} did not answer within ${ms / 1000} s`)), ms);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

let launches = 0;

// A page in its own browser, run until `spec.ready` holds: {page, id,
// root, close}, `id` the tag its browser's processes carry.
async function Start(spec, name) {
  const id = `${process.pid}.${++launches}`;
  process.env[kTagVariable] = id;
  let launched;
  try {
    launched = await Launch({name, width: kWidth, height: kHeight});
  } finally {
    delete process.env[kTagVariable];
  }
  const errors = [];
  try {
    const page = await launched.browser.newPage();
    page.on('pageerror', (error) => errors.push(error.message));
    await page.goto(spec.url, {waitUntil: 'load'});
    await WaitFor(page, spec.ready, kReadyMs, 'its running state');
    return {page, id, root: launched.browser.process().pid, close: launched.close};
  } catch (error) {
    await launched.close();
    const thrown = errors.length ? `; the page threw: ${errors.join('; ')}` : '';
    throw new Error(`the ${spec.label} page (${spec.url}) in ${name}: ${error.message}${thrown}`);
  }
}

// One round: every page launched in `order`, then one window of `seconds`.
// Returns, per page label, {cpu: Used(...), begin, end, latencies}.
async function Round(specs, name, seconds, cpu) {
  const running = [];
  try {
    for (const spec of specs) running.push({spec, ...await Start(spec, name)});
    await sleep(kSettleMs);
    const probe = () => Promise.all(running.map(({page, spec}) =>
      Within(page.evaluate(spec.probe), kProbeMs, `the ${spec.label} page in ${name}`)));
    const begin = await probe();
    const before = cpu.Snapshot(running);
    const start = Date.now();
    const latencies = running.map(() => []);
    for (let i = 1; i <= kLatencySamples; i++) {
      await sleep(Math.max(0, start + (seconds * 1000 * i) / (kLatencySamples + 1) - Date.now()));
      (await probe()).forEach((read, n) => latencies[n].push(read.latency));
    }
    await sleep(Math.max(0, start + seconds * 1000 - Date.now()));
    const after = cpu.Snapshot(running);
    const end = await probe();
    const result = {};
    running.forEach(({spec, id}, n) => {
      result[spec.label] = {cpu: Used(before.get(id), after.get(id)), begin: begin[n], end: end[n],
                            latencies: latencies[n]};
    });
    return result;
  } finally {
    await Promise.allSettled(running.map(({close}) => close()));
  }
}

// The threads that use kThreadShown of a core in any page: medians over
// rounds side by side, and the median over rounds of each intro's
// difference from the bare page.
function ThreadTable(rounds, labels) {
  const keys = new Set();
  for (const round of rounds) {
    for (const label of labels) for (const key of round[label].cpu.rows.keys()) keys.add(key);
  }
  const value = (round, label, key) => round[label].cpu.rows.get(key) || 0;
  const rows = [];
  for (const key of keys) {
    if (key.startsWith(`${kSoundServer}\t`)) continue;
    const medians = labels.map((label) => median(rounds.map((round) => value(round, label, key))));
    if (Math.max(...medians.map(Math.abs)) < kThreadShown) continue;
    const differences = labels.slice(1).map((label) =>
      median(rounds.map((round) => value(round, label, key) - value(round, 'bare', key))));
    rows.push({key, medians, differences});
  }
  rows.sort((a, b) => Math.max(...b.medians) - Math.max(...a.medians));
  // The rest: what the rows shown leave of each round's total.
  const rest = labels.map((label) => median(rounds.map((round) =>
    round[label].cpu.total - rows.reduce((sum, row) => sum + value(round, label, row.key), 0))));
  const restDifferences = labels.slice(1).map((label) => median(rounds.map((round) => {
    const left = (l) => round[l].cpu.total - rows.reduce((sum, row) => sum + value(round, l, row.key), 0);
    return left(label) - left('bare');
  })));
  rows.push({key: '(the rest)\t', medians: rest, differences: restDifferences});

  const head = ['process'.padEnd(16), 'thread'.padEnd(17), ...labels.map((l) => l.padStart(9)),
                ...labels.slice(1).map((l) => `${l}-bare`.padStart(14))];
  console.log(`    ${head.join(' ')}`);
  for (const {key, medians, differences} of rows) {
    const [kind, thread] = key.split('\t');
    const signed = (v) => `${v >= 0 ? '+' : ''}${(100 * v).toFixed(2)}`;
    console.log(`    ${[kind.padEnd(16), thread.padEnd(17), ...medians.map((v) => (100 * v).toFixed(2).padStart(9)),
                       ...differences.map((v) => signed(v).padStart(14))].join(' ')}`);
  }
}

async function Measure(name, specs, options, cpu) {
  const labels = specs.map((spec) => spec.label);
  const rounds = [];
  for (let r = 0; r < options.rounds; r++) {
    const turn = r % specs.length;
    const order = [...specs.slice(turn), ...specs.slice(0, turn)];
    const load = os.loadavg()[0].toFixed(1);
    const round = await Round(order, name, options.seconds, cpu);
    rounds.push(round);
    const shares = labels.map((label) => `${label} ${percent(round[label].cpu.total)} %`).join(', ');
    const ratios = labels.slice(1).map((label) =>
      `${label}/bare ${(round[label].cpu.total / round.bare.cpu.total).toFixed(3)}`);
    console.log(`${name} round ${r + 1}/${options.rounds} (launched ${order.map((s) => s.label).join(', ')}; ` +
                `load ${load}): ${shares} of a core; ${ratios.join(', ')}`);
  }

  const isolated = rounds[0].bare.begin.isolated;
  console.log(`\n${name}: ${options.rounds} rounds of ${options.seconds} s side by side at ${kWidth} x ${kHeight}, ` +
              `served ${options.plain ? 'without' : 'with'} cross-origin isolation headers ` +
              `(crossOriginIsolated: ${isolated})`);
  console.log('  CPU, share of one core of the browser\'s processes, median [min-max] over rounds:');
  for (const label of labels) {
    console.log(`    ${label.padEnd(9)} ${range(rounds.map((round) => round[label].cpu.total), percent)} %`);
  }
  const ratio = (a, b) => rounds.map((round) => round[a].cpu.total / round[b].cpu.total);
  const summary = {};
  for (const label of labels.slice(1)) {
    summary[label] = ratio(label, 'bare');
    console.log(`  ${label}/bare: ${range(summary[label], (v) => v.toFixed(3))}`);
  }
  if (labels.includes('baseline')) {
    console.log(`  intro/baseline: ${range(ratio('intro', 'baseline'), (v) => v.toFixed(3))}`);
  }
  for (const label of labels.slice(1)) {
    const underruns = rounds.map((round) => round[label].end.underruns - round[label].begin.underruns);
    const rates = rounds.map((round) => 1000 * (round[label].end.frame - round[label].begin.frame) /
                                        (round[label].end.at - round[label].begin.at));
    const latencies = rounds.map((round) => median(round[label].latencies));
    const total = underruns.reduce((a, b) => a + b, 0);
    console.log(`  ${label}: ${total} underruns in the windows (most in one: ${Math.max(...underruns)}); ` +
                `${range(rates, (v) => v.toFixed(2))} frames a second; ` +
                `latency ${range(latencies, (v) => v.toFixed(0))} ms ` +
                `(median of ${kLatencySamples} reads a window) -- no underrun: ${total === 0 ? 'met' : 'NOT met'}, ` +
                `latency <= ${kLatencyBoundMs} ms: ${Math.max(...latencies) <= kLatencyBoundMs ? 'met' : 'NOT met'}`);
  }
  const bareRates = rounds.map((round) => 1000 * (round.bare.end.frame - round.bare.begin.frame) /
                                          (round.bare.end.at - round.bare.begin.at));
  console.log(`  bare: ${range(bareRates, (v) => v.toFixed(1))} animation frames a second`);
  console.log('  processes at the end of the first window (in brackets those outside the browser\'s tree, found ' +
              `by their environment): ${labels.map((label) => {
                const {processes, outside} = rounds[0][label].cpu;
                return `${label} ${processes} (${outside})`;
              }).join(', ')}`);
  if (rounds.some((round) => labels.some((label) => round[label].cpu.sound > 0))) {
    console.log(`  the browser's own sound server (not in the totals): ` +
                labels.map((label) => `${label} ${range(rounds.map((round) => round[label].cpu.sound), percent)} %`)
                  .join(', '));
  }
  console.log(`  threads using at least ${percent(kThreadShown)} % of a core in a page, % of one core, ` +
              'medians over rounds (the differences: medians of each round\'s):');
  ThreadTable(rounds, labels);
  console.log('');
  return summary;
}

function Sizes(label, dir) {
  let gzipped = 0;
  for (const name of fs.readdirSync(dir).sort()) {
    const bytes = fs.readFileSync(path.join(dir, name));
    const size = zlib.gzipSync(bytes, {level: 9}).length;
    if (name !== 'novaris.html') gzipped += size;
    console.log(`${label} ${name}: ${bytes.length} bytes, ${size} gzipped`);
  }
  console.log(`${label}: the served page (all but novaris.html) gzipped: ${gzipped} bytes ` +
              `(${(gzipped / 1024).toFixed(1)} KiB)`);
}

async function ClickToFirstFrame(url, name) {
  const {browser, close} = await Launch({name, width: kWidth, height: kHeight});
  try {
    const page = await browser.newPage();
    await page.goto(url, {waitUntil: 'load'});
    await WaitFor(page, () => novaris.state === 'ready', kReadyMs, `the start screen in ${name}`);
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
    await page.mouse.click(kWidth / 2, kHeight / 2);
    await WaitFor(page, () => window.shownAt, kReadyMs, `the first frame in ${name}`);
    return await page.evaluate(() => window.shownAt - window.clickedAt);
  } finally {
    await close();
  }
}

async function Main() {
  const options = Options(process.argv.slice(2));
  const isolated = !options.plain;
  const servers = [];
  const serve = async (dir) => {
    const server = await Serve(dir, [], {}, {}, {}, isolated);
    servers.push(server);
    return server.url;
  };
  try {
    const specs = [{label: 'bare', url: `${await serve(path.join(__dirname, 'web'))}bare.html`,
                    ready: () => window.bareFrames > 10 && window.bareSound, probe: kBareProbe}];
    const introReady = () => novaris.frame > 10 && novaris.audio.played > 0;
    const sites = [['intro', options.site]];
    if (options.baseline) sites.push(['baseline', options.baseline]);
    for (const [label, dir] of sites) {
      const root = await serve(dir);
      specs.push({label, url: `${root}?autostart`, root, ready: introReady, probe: kIntroProbe, dir});
    }
    console.log(`intro: ${options.site}` + (options.baseline ? `; baseline: ${options.baseline}` : ''));

    if (options.sizes) for (const spec of specs.slice(1)) Sizes(spec.label, spec.dir);
    if (options.click) {
      for (const name of options.browsers) {
        for (const spec of specs.slice(1)) {
          const clicks = [];
          for (let i = 0; i < 5; i++) clicks.push(await ClickToFirstFrame(spec.root, name));
          console.log(`${name} ${spec.label}: click to first frame ${range(clicks, (v) => v.toFixed(1))} ms ` +
                      'over 5 loads');
        }
      }
    }

    const cpu = new ProcessCpu();
    const summaries = {};
    if (options.rounds > 0) {
      for (const name of options.browsers) summaries[name] = await Measure(name, specs, options, cpu);
    }
    for (const [name, summary] of Object.entries(summaries)) {
      for (const [label, ratios] of Object.entries(summary)) {
        console.log(`${name}: ${label}/bare ${range(ratios, (v) => v.toFixed(3))} over ${ratios.length} rounds`);
      }
    }
  } finally {
    await Promise.all(servers.map((server) => server.close()));
  }
}

Main().catch((error) => {
  console.error(`web_bench: ${error.message}`);
  process.exitCode = 1;
});
