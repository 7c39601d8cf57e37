// The web bench's CPU accounting (bench/web/process_cpu.js): the time of a
// thread that ended inside the window and of a tagged process that left
// the browser's tree are counted, and each browser process gets its kind.
'use strict';

const assert = require('node:assert');
const test = require('node:test');
const {spawn} = require('child_process');
const readline = require('readline');
const {ProcessCpu, Used, Kind, kTagVariable, kEnded, kSoundServer} = require('../../bench/web/process_cpu.js');

const kBurnSeconds = 0.3;

// Spins until this process has used `seconds` more CPU than at the start.
const kBurn = `const burn = (seconds) => {
  const start = process.cpuUsage();
  for (;;) { const used = process.cpuUsage(start); if (used.user + used.system >= seconds * 1e6) return; }
};`;

// The browser stand-in: on "go" a worker thread burns and ends; then a
// process started through one that ends at once (so that it is no
// descendant of this one) burns and stays, printing its pid.
const kRoot = `${kBurn}
const {Worker} = require('worker_threads');
const {spawn} = require('child_process');
process.stdin.once('data', () => {
  new Worker(\`(\${burn.toString()})(${kBurnSeconds})\`, {eval: true}).on('exit', () => {
    console.log('worker ended');
    const outer = \`require('child_process').spawn(process.execPath, ['-e', process.argv[1]],
      {detached: true, stdio: ['ignore', 'inherit', 'ignore']}).unref()\`;
    const inner = \`(\${burn.toString()})(${kBurnSeconds}); console.log('away ' + process.pid);
      setInterval(() => {}, 1000)\`;
    spawn(process.execPath, ['-e', outer, inner], {stdio: ['ignore', 'inherit', 'ignore']});
  });
});
console.log('ready');`;

test('a thread that ended and a process outside the tree are counted in the total', async () => {
  const root = spawn(process.execPath, ['-e', kRoot],
                     {env: {...process.env, [kTagVariable]: 'test'}, stdio: ['pipe', 'pipe', 'inherit']});
  const lines = readline.createInterface({input: root.stdout})[Symbol.asyncIterator]();
  let away = 0;
  try {
    assert.strictEqual((await lines.next()).value, 'ready');
    const browsers = [{id: 'test', root: root.pid}];
    const cpu = new ProcessCpu();
    const before = cpu.Snapshot(browsers).get('test');
    root.stdin.write('go\n');
    assert.strictEqual((await lines.next()).value, 'worker ended');
    const line = (await lines.next()).value;
    assert.match(line, /^away \d+$/);
    away = Number(line.split(' ')[1]);
    const after = cpu.Snapshot(browsers).get('test');
    assert.strictEqual(after.outside, 1, 'the process outside the tree is one of the browser\'s');
    const used = Used(before, after);
    const seconds = (share) => share * used.seconds;
    // Each burn is at least kBurnSeconds; the ticks round down by less than 4 a process at each end.
    assert.ok(seconds(used.total) >= 2 * kBurnSeconds - 0.08, `total ${seconds(used.total)} s`);
    assert.ok(seconds(used.rows.get(`node\t${kEnded}`)) >= kBurnSeconds - 0.08,
              `ended threads ${seconds(used.rows.get(`node\t${kEnded}`))} s`);
    assert.strictEqual(used.sound, 0);
  } finally {
    root.kill();
    if (away) process.kill(away);
  }
});

test('the kinds of Chromium\'s and Firefox\'s processes', () => {
  const kCases = [
    // Chromium's titles as its children write them over their arguments.
    ['chromium', '/usr/lib/chromium/chromium --type=renderer --crashpad-handler-pid=0 --lang=en-US', 'renderer'],
    ['chromium', '/usr/lib/chromium/chromium --type=gpu-process --no-sandbox', 'gpu-process'],
    ['chromium', '/usr/lib/chromium/chromium --type=utility --utility-sub-type=audio.mojom.AudioService --lang=en-US',
     'utility:audio'],
    ['chromium', '/usr/lib/chromium/chromium --type=utility --utility-sub-type=network.mojom.NetworkService',
     'utility:network'],
    ['chromium', '/usr/lib/chromium/chromium\0--headless\0--user-data-dir=/tmp/x\0about:blank\0', 'browser'],
    ['chrome_crashpad', '/usr/lib/chromium/chrome_crashpad_handler\0--monitor-self\0', 'chrome_crashpad'],
    ['firefox-esr', '/usr/bin/firefox-esr\0--headless\0', 'main'],
    ['Isolated Web Co', '/usr/lib/firefox-esr/firefox-esr\0-contentproc\0-isForBrowser\0', 'Isolated Web Co'],
    ['RDD Process', '/usr/lib/firefox-esr/firefox-esr\0-contentproc\0', 'RDD Process'],
    ['pulseaudio', 'pulseaudio\0-n\0', kSoundServer],
  ];
  for (const [comm, cmdline, kind] of kCases) assert.strictEqual(Kind(comm, cmdline), kind, `${comm}: ${cmdline}`);
});
