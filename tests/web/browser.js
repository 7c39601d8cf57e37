// What the web tests and benchmarks share: a static server for build/web on
// a free port of 127.0.0.1, and a headless browser through puppeteer-core:
// Debian's Chromium, or with NOVARIS_BROWSER=firefox Debian's Firefox ESR
// (over WebDriver BiDi).
'use strict';

const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const {execFileSync, spawn} = require('child_process');
const puppeteer = require('puppeteer-core');

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.wasm': 'application/wasm',
};

// Serves the files of `root`; the names in `missing` answer 404, as on a
// server where they were not put, those in `replaced` answer the given
// bytes instead, the names in `extra` (a path's name: its text) are served
// beside them, and those in `failing` fail as it names: 'reset' (the
// connection closed before an answer), 'cut' (closed half-way through the
// file), 'stall' (half the file, then nothing). With `isolated` every
// answer carries the headers that make a page cross-origin isolated, as
// web.sh's server sends them. Resolves to {url, close}.
function Serve(root, missing = [], replaced = {}, extra = {}, failing = {}, isolated = true) {
  const sockets = new Set();
  // Addresses as long as a browser sends (a long ?args=).
  const server = http.createServer({maxHeaderSize: 1 << 20}, (request, response) => {
    if (isolated) {
      response.setHeader('Cross-Origin-Opener-Policy', 'same-origin');
      response.setHeader('Cross-Origin-Embedder-Policy', 'require-corp');
    }
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    const how = failing[path.basename(name)];
    if (how === 'reset') {
      request.socket.destroy();
      return;
    }
    if (how === 'cut' || how === 'stall') {
      const bytes = fs.readFileSync(path.join(root, name));
      response.writeHead(200, {'Content-Type': kTypes[path.extname(name)], 'Content-Length': bytes.length});
      response.write(bytes.subarray(0, bytes.length >> 1), () => {
        if (how === 'cut') setTimeout(() => request.socket.destroy(), 50);
      });
      return;
    }
    if (Object.hasOwn(extra, name)) {
      response.writeHead(200, {'Content-Type': kTypes[path.extname(name)]}).end(extra[name]);
      return;
    }
    const file = path.join(root, name === '/' ? 'index.html' : name);
    if (Object.hasOwn(replaced, path.basename(file))) {
      response.writeHead(200, {'Content-Type': kTypes[path.extname(file)] || 'application/octet-stream'});
      response.end(replaced[path.basename(file)]);
      return;
    }
    if (!file.startsWith(root) || missing.includes(path.basename(file)) || !fs.existsSync(file)) {
      response.writeHead(404).end('not found');
      return;
    }
    response.writeHead(200, {'Content-Type': kTypes[path.extname(file)] || 'application/octet-stream'});
    fs.createReadStream(file).pipe(response);
  });
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      resolve({
        url: `http://127.0.0.1:${server.address().port}/`,
        close: () => new Promise((done) => {
          server.close(done);
          for (const socket of sockets) socket.destroy();
        }),
      });
    });
  });
}

// The browser the tests run in: chromium or firefox.
const kBrowser = process.env.NOVARIS_BROWSER || 'chromium';

function FindProgram(names, what) {
  for (const name of names) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`]).toString().trim();
    } catch (e) {
      // not on PATH: the next name
    }
  }
  throw new Error(`no ${names[0]} on PATH (Debian package ${what})`);
}

// A private PulseAudio server whose one output is a null sink that plays in
// real time, for a browser that needs a sound server to run an audio
// context at all (Firefox). Resolves to {socket, stop}.
async function StartPulse() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'novaris-pulse-'));
  const socket = path.join(dir, 'native');
  const server = spawn('pulseaudio', [
    '-n', '--daemonize=no', '--exit-idle-time=-1', '--use-pid-file=no', '--log-target=stderr',
    '-L', 'module-null-sink sink_name=null rate=44100',
    '-L', `module-native-protocol-unix socket=${socket} auth-anonymous=1`,
  ], {env: {...process.env, HOME: dir, XDG_RUNTIME_DIR: dir}, stdio: ['ignore', 'ignore', 'pipe']});
  let log = '';
  server.stderr.on('data', (chunk) => { log += chunk; });
  const ended = new Promise((done) => server.on('close', done));
  for (let waited = 0; !fs.existsSync(socket); waited += 20) {
    if (server.exitCode !== null || waited > 10000) {
      server.kill();
      fs.rmSync(dir, {recursive: true, force: true});
      throw new Error(`pulseaudio did not start: ${log}`);
    }
    await new Promise((done) => setTimeout(done, 20));
  }
  return {
    socket,
    stop: async () => {
      server.kill();
      await ended;
      fs.rmSync(dir, {recursive: true, force: true});
    },
  };
}

// Firefox lets sound start without a gesture, as Chromium's flag below does.
const kFirefoxPrefs = {
  'media.autoplay.default': 0,
  'media.autoplay.block-webaudio': false,
  'media.autoplay.blocking_policy': 0,
};

// A fresh headless browser with its own profile, which sound may start in
// without a gesture unless `autoplay` is false (then the browser runs with
// no flag or preference of its own about sound; `prefs` are more Firefox
// preferences). Resolves to {browser, close}.
async function Launch({width = 960, height = 720, extraArgs = [], prefs = {}, name = kBrowser,
                       autoplay = true} = {}) {
  if (name === 'firefox') {
    const pulse = await StartPulse();
    const browser = await puppeteer.launch({
      browser: 'firefox',
      executablePath: FindProgram(['firefox-esr', 'firefox'], 'firefox-esr'),
      headless: true,
      args: [`--width=${width}`, `--height=${height}`, ...extraArgs],
      extraPrefsFirefox: {...(autoplay ? kFirefoxPrefs : {}), ...prefs},
      env: {...process.env, PULSE_SERVER: `unix:${pulse.socket}`},
      defaultViewport: {width, height},
    });
    return {
      browser,
      close: async () => {
        await browser.close();
        await pulse.stop();
      },
    };
  }
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'novaris-chromium-'));
  const args = [
    '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    `--user-data-dir=${profile}`, `--window-size=${width},${height}`, ...extraArgs,
  ];
  if (autoplay) args.push('--autoplay-policy=no-user-gesture-required');
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: FindProgram(['chromium', 'chromium-browser'], 'chromium'),
    headless: true,
    args,
    defaultViewport: {width, height},
    ignoreDefaultArgs: ['--enable-automation'],
  });
  return {
    browser,
    close: async () => {
      await browser.close();
      fs.rmSync(profile, {recursive: true, force: true});
    },
  };
}

const kSiteDir = path.resolve(process.env.NOVARIS_WEB_SITE || path.join(__dirname, '../../build/web'));

// The page's novaris object, waited for until `test(novaris)` holds.
async function WaitFor(page, test, timeoutMs, what, ...args) {
  try {
    await page.waitForFunction(test, {timeout: timeoutMs, polling: 20}, ...args);
  } catch (e) {
    const state = await page.evaluate(() => window.novaris && {state: novaris.state, frame: novaris.frame});
    throw new Error(`timed out after ${timeoutMs} ms waiting for ${what} (page: ${JSON.stringify(state)})`);
  }
}

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// The page from its own server in its own browser, or with `file` that file
// of the site opened from disk (`failing` as Serve's): {page, server, errors, close}. `errors`
// collects the page's uncaught exceptions. `beforeLoad(...beforeLoadArgs)`
// runs in the page before its own scripts. `media` are CSS media features
// the browser emulates (Chromium), as page.emulateMediaFeatures takes them.
// `requests` (an array) gets the address of every request the page makes.
async function OpenPage({query = '', width = 960, height = 720, deviceScaleFactor = 1,
                         missing = [], replaced = {}, beforeLoad = null, beforeLoadArgs = [], file = null, prefs = {},
                         extra = {}, path: at = '', touch = false, autoplay = true, failing = {},
                         failRequests = {}, media = [], requests = null, isolated = true} = {}) {
  const server = await Serve(kSiteDir, missing, replaced, extra, failing, isolated);
  const launched = await Launch({width, height, prefs, autoplay});
  const page = await launched.browser.newPage();
  await page.setViewport({width, height, deviceScaleFactor, hasTouch: touch, isMobile: touch});
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  if (beforeLoad) await page.evaluateOnNewDocument(beforeLoad, ...beforeLoadArgs);
  if (media.length > 0) await page.emulateMediaFeatures(media);
  if (requests) page.on('request', (request) => requests.push(request.url()));
  // Requests for the names in `failRequests` fail in the browser's network
  // stack with the reason given (puppeteer's: 'connectionrefused',
  // 'timedout', 'aborted', ...), as if the network had failed them.
  if (Object.keys(failRequests).length > 0) {
    await page.setRequestInterception(true);
    page.on('request', (request) => {
      const reason = failRequests[path.basename(new URL(request.url()).pathname)];
      if (reason) request.abort(reason);
      else request.continue();
    });
  }
  const url = file ? `file://${path.join(kSiteDir, file)}${query}` : server.url + at + query;
  await page.goto(url, {waitUntil: 'load'});
  return {
    page,
    server,
    errors,
    close: async () => {
      await launched.close();
      await server.close();
    },
  };
}

// What the capture program gives for the same run.
const kCapture = process.env.NOVARIS_CAPTURE ||
                 path.join(__dirname, '../../build/release/capture/novaris-capture');

// A render quantum the page's sound output went short of. On a machine
// busy with other work any sound output can miss one now and then, so a
// test of a whole run tries the run once more after one with underruns
// (`OnceMoreAfterUnderruns`); two such runs in a row fail it.
class Underrun extends Error {}

function NoUnderruns(underruns, message) {
  if (underruns !== 0) throw new Underrun(`${underruns} underruns ${message}`);
}

async function OnceMoreAfterUnderruns(run) {
  try {
    await run();
  } catch (error) {
    if (!(error instanceof Underrun)) throw error;
    console.log(`# first run: ${error.message}; once more`);
    await run();
  }
}

module.exports = {Serve, StartPulse, Launch, OpenPage, WaitFor, kBrowser, kSiteDir, kCapture, sleep,
                  NoUnderruns, OnceMoreAfterUnderruns};
