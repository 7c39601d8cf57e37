// WebKitGTK for the web tests: a private Xvfb, WebKitWebDriver and its
// MiniBrowser, driven over classic WebDriver (HTTP and JSON, no client
// library), with a private PulseAudio for its sound.
'use strict';

const fs = require('fs');
const net = require('net');
const os = require('os');
const path = require('path');
const {spawn} = require('child_process');
const {StartPulse} = require('./browser.js');

const kMiniBrowser = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
// The longest a script run in the page and a page's load may take, and
// the longest any one command may go unanswered (more than either).
const kScriptMs = 30000, kPageLoadMs = 30000, kCommandMs = 60000;

// Starts a process and resolves once `ready` holds, or rejects after 20 s.
async function StartProcess(command, args, env, ready) {
  const child = spawn(command, args, {env, stdio: ['ignore', 'pipe', 'pipe']});
  let log = '';
  child.stdout.on('data', (chunk) => { log += chunk; });
  child.stderr.on('data', (chunk) => { log += chunk; });
  const ended = new Promise((done) => child.on('close', done));
  for (let waited = 0; !(await ready(log)); waited += 50) {
    if (child.exitCode !== null || waited > 20000) {
      child.kill();
      throw new Error(`${command} did not start: ${log}`);
    }
    await new Promise((done) => setTimeout(done, 50));
  }
  return {child, stop: async () => { child.kill(); await ended; }};
}

// A free TCP port of 127.0.0.1.
function FreePort() {
  return new Promise((resolve) => {
    const server = net.createServer().listen(0, '127.0.0.1', () => {
      const {port} = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Resolves to {session, close}: session.command(method, path, body) sends
// one WebDriver command of the session and resolves to its value.
async function LaunchWebKit({width = 960, height = 720} = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'novaris-webkit-'));
  const stops = [];
  const close = async () => {
    for (const stop of stops.reverse()) await stop();
    fs.rmSync(dir, {recursive: true, force: true});
  };
  try {
    // Xvfb names its display on fd 3 once it is ready.
    const displayFile = path.join(dir, 'display');
    const displayFd = fs.openSync(displayFile, 'w');
    const xvfb = spawn('Xvfb', ['-displayfd', '3', '-noreset', '-nolisten', 'tcp', '-screen', '0', `${width + 200}x${height + 200}x24`],
                       {stdio: ['ignore', 'ignore', 'ignore', displayFd]});
    fs.closeSync(displayFd);
    const xvfbEnded = new Promise((done) => xvfb.on('close', done));
    stops.push(async () => { xvfb.kill(); await xvfbEnded; });
    for (let waited = 0; !/\d+\n/.test(fs.readFileSync(displayFile, 'utf8')); waited += 20) {
      if (xvfb.exitCode !== null || waited > 20000) throw new Error('Xvfb did not start');
      await new Promise((done) => setTimeout(done, 20));
    }
    const display = `:${fs.readFileSync(displayFile, 'utf8').trim()}`;
    const pulse = await StartPulse();
    stops.push(pulse.stop);
    const port = await FreePort();
    const env = {...process.env, DISPLAY: display, PULSE_SERVER: `unix:${pulse.socket}`,
                 XDG_RUNTIME_DIR: dir, HOME: dir, WEBKIT_DISABLE_COMPOSITING_MODE: '1'};
    const driver = await StartProcess('WebKitWebDriver', [`--port=${port}`], env, async () => {
      try {
        return (await fetch(`http://127.0.0.1:${port}/status`)).ok;
      } catch (e) {
        return false;
      }
    });
    stops.push(driver.stop);
    const base = `http://127.0.0.1:${port}`;
    // Every command is bounded, so that a browser or driver that stops
    // answering fails the test with the command's name rather than
    // running out the test's whole time.
    const send = async (method, url, body) => {
      let response, answer;
      try {
        response = await fetch(url, {method, headers: {'Content-Type': 'application/json'},
                                     body: body === undefined ? undefined : JSON.stringify(body),
                                     signal: AbortSignal.timeout(kCommandMs)});
        answer = await response.json();
      } catch (e) {
        const what = e.name === 'TimeoutError' ? `no answer within ${kCommandMs / 1000} s` : String(e);
        throw new Error(`WebDriver ${method} ${url}: ${what}`);
      }
      if (!response.ok) throw new Error(`WebDriver ${method} ${url}: ${JSON.stringify(answer.value)}`);
      return answer.value;
    };
    const created = await send('POST', `${base}/session`, {capabilities: {alwaysMatch: {
      'webkitgtk:browserOptions': {binary: kMiniBrowser, args: ['--automation', `--geometry=${width}x${height}`]},
      timeouts: {script: kScriptMs, pageLoad: kPageLoadMs, implicit: 0},
    }}});
    const id = created.sessionId;
    stops.push(() => send('DELETE', `${base}/session/${id}`).catch(() => {}));
    const session = {
      command: (method, what, body) => send(method, `${base}/session/${id}${what}`, body),
      // The value of a function's body run in the page, with `args`.
      evaluate: (script, ...args) => session.command('POST', '/execute/async', {
        script: `const done = arguments[arguments.length - 1];
                 Promise.resolve((async (...args) => { ${script} })(...Array.from(arguments).slice(0, -1)))
                   .then(done, (e) => done({error: String(e)}));`,
        args,
      }),
      goto: (url) => session.command('POST', '/url', {url}),
      key: (value) => session.command('POST', '/actions', {actions: [{type: 'key', id: 'keys', actions: [
        {type: 'keyDown', value}, {type: 'keyUp', value}]}]}),
      click: (x, y) => session.command('POST', '/actions', {actions: [{type: 'pointer', id: 'mouse',
        parameters: {pointerType: 'mouse'}, actions: [{type: 'pointerMove', x, y, origin: 'viewport'},
        {type: 'pointerDown', button: 0}, {type: 'pointerUp', button: 0}]}]}),
    };
    return {session, close};
  } catch (e) {
    await close();
    throw e;
  }
}

module.exports = {LaunchWebKit};
