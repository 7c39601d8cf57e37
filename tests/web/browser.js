// What the web tests and benchmarks share: a static server for build/web on
// a free port of 127.0.0.1, and Debian's Chromium, headless, through
// puppeteer-core.
'use strict';

const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const {execFileSync} = require('child_process');
const puppeteer = require('puppeteer-core');

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.wasm': 'application/wasm',
};

// Serves the files of `root`; the names in `missing` answer 404, as on a
// server where they were not put, and those in `replaced` answer its bytes
// instead. Resolves to {url, close}.
function Serve(root, missing = [], replaced = {}) {
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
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
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      resolve({
        url: `http://127.0.0.1:${server.address().port}/`,
        close: () => new Promise((done) => server.close(done)),
      });
    });
  });
}

function FindChromium() {
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`]).toString().trim();
    } catch (e) {
      // not on PATH: the next name
    }
  }
  throw new Error('no chromium on PATH (Debian package chromium)');
}

// A fresh headless Chromium with its own profile, which sound may start in
// without a gesture. Resolves to {browser, close}.
async function Launch({width = 960, height = 720, extraArgs = []} = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'novaris-chromium-'));
  const args = [
    '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    `--user-data-dir=${profile}`, '--autoplay-policy=no-user-gesture-required',
    `--window-size=${width},${height}`, ...extraArgs,
  ];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: FindChromium(),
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

// The page from its own server in its own browser: {page, server, errors,
// close}. `errors` collects the page's uncaught exceptions.
async function OpenPage({query = '', width = 960, height = 720, deviceScaleFactor = 1,
                         missing = [], replaced = {}, beforeLoad = null} = {}) {
  const server = await Serve(kSiteDir, missing, replaced);
  const launched = await Launch({width, height});
  const page = await launched.browser.newPage();
  await page.setViewport({width, height, deviceScaleFactor});
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  if (beforeLoad) await page.evaluateOnNewDocument(beforeLoad);
  await page.goto(server.url + query, {waitUntil: 'load'});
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

module.exports = {Serve, Launch, OpenPage, WaitFor, kSiteDir, kCapture, sleep};
