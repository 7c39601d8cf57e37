// The page's standard output, its start and end, keys, fullscreen and the
// loading of the module.

// ---- Standard output and the end.

var stderrLine = '';
function novarisWrite(fd, bytes) {
  if (fd === 1) {
    for (var i = 0; i < bytes.length; i++) {
      stdoutBytes.push(bytes[i]);
      screenBytes.push(bytes[i]);
    }
    return;
  }
  for (var j = 0; j < bytes.length; j++) {
    if (bytes[j] === 10) {
      console.warn(stderrLine);
      stderrLine = '';
    } else {
      stderrLine += String.fromCharCode(bytes[j]);
    }
  }
}

// A mode switch clears the screen: the text screen at the end shows only
// what was written after the last one.
function novarisVideoMode() {
  screenBytes = [];
}

function novarisEnded(code) {
  if (sound.node) {
    // The output plays what it holds, then rests.
    sound.node.port.postMessage('stop');
    var context = sound.context;
    setTimeout(function() { context.suspend(); }, 1000 * kStartQueueSeconds + 500);
  }
  novaris.exitCode = code;
  state = 'ended';
  ShowTextScreen(screenBytes);
}

// ---- Starting, keys and fullscreen.

function Start() {
  if (state !== 'ready') return;
  state = 'starting';
  StartSound().then(function() {
    state = 'running';
    // A black picture until the first frame.
    displayContext.fillStyle = '#000';
    displayContext.fillRect(0, 0, display.width, display.height);
    Module.callMain(introArgs);
    requestAnimationFrame(DrawFrame);
  });
}

function ToggleFullscreen() {
  if (document.fullscreenElement) {
    document.exitFullscreen().catch(function() {});
  } else if (document.documentElement.requestFullscreen) {
    document.documentElement.requestFullscreen().catch(function() {});
  }
}

function SendKey(code, pressed) {
  var name = Module._WebKeyName();
  var length = Math.min(code.length, 63);
  for (var i = 0; i < length; i++) Module.HEAPU8[name + i] = code.charCodeAt(i) & 0x7F;
  Module.HEAPU8[name + length] = 0;
  Module._WebKey(pressed ? 1 : 0);
}

function ResumeSound() {
  if (sound.context && sound.context.state === 'suspended') sound.context.resume();
}

window.addEventListener('keydown', function(event) {
  ResumeSound();
  if (state === 'ready') {
    swallowed.add(event.code);  // the starting key does not reach the port
    event.preventDefault();
    Start();
    return;
  }
  if (state !== 'running' && state !== 'starting') return;
  event.preventDefault();
  if (event.repeat) return;  // a PC repeats the make code the port already holds
  var altEnter = event.altKey && (event.code === 'Enter' || event.code === 'NumpadEnter');
  if (event.code === 'F11' || altEnter) {
    swallowed.add(event.code);
    ToggleFullscreen();
    return;
  }
  if (state === 'running') SendKey(event.code, true);
});

window.addEventListener('keyup', function(event) {
  if (swallowed.delete(event.code)) {
    event.preventDefault();
    return;
  }
  if (state !== 'running') return;
  event.preventDefault();
  SendKey(event.code, false);
});

window.addEventListener('click', function() {
  ResumeSound();
  Start();
});
window.addEventListener('dblclick', ToggleFullscreen);
window.addEventListener('resize', ResizeScreen);
document.addEventListener('fullscreenchange', ResizeScreen);

// ---- Loading.

// Whether the browser runs WebAssembly SIMD, asked of a module of one
// function, (func (result v128) (i8x16.splat (i32.const 0))): a module that
// does not compile is then told apart from a browser that cannot run it.
function BrowserHasSimd() {
  var tiny = new Uint8Array([0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00,  // header
                             0x01, 0x05, 0x01, 0x60, 0x00, 0x01, 0x7b,  // type () -> v128
                             0x03, 0x02, 0x01, 0x00,  // one function of it
                             0x0a, 0x08, 0x01, 0x06, 0x00, 0x41, 0x00, 0xfd, 0x0f, 0x0b]);  // its code
  try {
    return WebAssembly.validate(tiny);
  } catch (error) {
    return false;
  }
}

var Module = {
  noInitialRun: true,
  print: function(text) { console.log(text); },
  printErr: function(text) { console.warn(text); },
  onAbort: function(what) {
    if (state !== 'loading') {
      Fail('novaris: the program stopped (' + what + ')');
    } else if (/CompileError|LinkError/.test(String(what))) {
      Fail(BrowserHasSimd() ? 'novaris: novaris.wasm is damaged or not a WebAssembly module'
                            : 'novaris: this browser cannot run novaris.wasm (it needs WebAssembly SIMD)');
    } else {
      Fail('novaris: cannot load novaris.wasm from this server');
    }
  },
  onRuntimeInitialized: function() {
    if (state !== 'loading') return;
    state = 'ready';
    ShowLine('');
    if (params.has('autostart')) {
      Start();
    } else {
      ShowStartScreen();
    }
  },
};

if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
  Fail('novaris: this browser has no WebAssembly, which the intro needs');
}
