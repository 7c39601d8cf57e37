// The page around the web host: the start screen, the canvas the intro's
// frames are drawn on, the keyboard, the sound output and, at the end, the
// text screen DOS would show. Runs before the WebAssembly module loads
// (emcc --pre-js), in the same scope as the functions library.js defines.

var kScreenWidth = 320;
var kScreenHeight = 200;
var kRecordBytes = 64000 + 768;
var kCardRate = 44100;        // the FM card's sample clock
var kQueueSeconds = 0.04;     // sound queued ahead of the output
var kMaxQueueSeconds = 0.06;  // the most it grows to after underruns
var kStartQueueSeconds = 0.18; // queued at the start, over the page's busiest moments
var kLevelBlockSeconds = 0.1; // the output's loudness, one value a block
var kTextColumns = 80;
var kTextRows = 25;
var kTextGrey = [170, 170, 170];

var params = new URLSearchParams(location.search);
var introArgs = (params.get('args') || '').split(/\s+/).filter(function(a) { return a; });

var display = document.getElementById('screen');
var displayContext = display.getContext('2d', {alpha: false});
var lineElement = document.getElementById('line');
var picture = {width: kScreenWidth, height: kScreenHeight};  // the intro's frames
var shownFrame = 0;
var state = 'loading';  // loading, ready, starting, running, ended, failed
var stdoutBytes = [];
var swallowed = new Set();  // keys whose release stays out of the port

var sound = {context: null, node: null, ratio: 1, posted: 0, played: 0, underruns: 0, underrunsAt: [],
             queueSeconds: kStartQueueSeconds,
             levels: [], previous: 0, phase: 0};

var novaris = window.novaris = {
  get frame() { return state === 'running' || state === 'ended' ? Module._WebFramesDone() : 0; },
  snapshot: function() {
    if (!Module.calledRun) return new Uint8Array(kRecordBytes);
    var record = Module._WebRecord();
    return Module.HEAPU8.slice(record, record + kRecordBytes);
  },
  get stdout() { return Uint8Array.from(stdoutBytes); },
  exitCode: null,
  audio: {
    get sampleRate() { return sound.context ? sound.context.sampleRate : 0; },
    get played() { return sound.played; },
    get queued() { return sound.posted - sound.played; },
    get underruns() { return sound.underruns; },
    get underrunsAt() { return sound.underrunsAt.slice(); },
    get latencyMs() { return soundLatencyMs(); },
    get levels() { return sound.levels.slice(); },
    levelBlockSeconds: kLevelBlockSeconds,
  },
  get state() { return state; },
};

function Fail(text) {
  if (state === 'failed') return;
  state = 'failed';
  lineElement.textContent = text;
  lineElement.style.display = '';
}

function ShowLine(text) {
  lineElement.textContent = text;
  lineElement.style.display = text ? '' : 'none';
}

// ---- Drawing: the largest 4:3 rectangle, each source pixel its share.
//
// The canvas covers the picture's rectangle pixel for pixel, so the page's
// compositor only copies it. Each frame is first repeated a whole number of
// times per pixel, up to the picture's size or just past it, then taken
// smoothly to that size: the edges between source pixels blend over at most
// one screen pixel.

var layout = {sourceWidth: 0, sourceHeight: 0, viewWidth: 0, viewHeight: 0, ratio: 0, exact: false};
var lastSource = null;
var prescaled = document.createElement('canvas');
var prescaledContext = prescaled.getContext('2d', {alpha: false});

function Layout(source) {
  var ratio = window.devicePixelRatio || 1;
  var viewWidth = Math.max(1, Math.round(document.documentElement.clientWidth * ratio));
  var viewHeight = Math.max(1, Math.round(document.documentElement.clientHeight * ratio));
  if (layout.sourceWidth === source.width && layout.sourceHeight === source.height &&
      layout.viewWidth === viewWidth && layout.viewHeight === viewHeight && layout.ratio === ratio) {
    return;
  }
  var fit = Module._WebFitPicture(viewWidth, viewHeight) >> 2;
  var x = Module.HEAP32[fit], y = Module.HEAP32[fit + 1];
  var w = Module.HEAP32[fit + 2], h = Module.HEAP32[fit + 3];
  prescaled.width = source.width * Module._WebPrescaleFactor(w, source.width);
  prescaled.height = source.height * Module._WebPrescaleFactor(h, source.height);
  layout = {sourceWidth: source.width, sourceHeight: source.height, viewWidth: viewWidth,
            viewHeight: viewHeight, ratio: ratio, exact: prescaled.width === w && prescaled.height === h};
  display.width = w;
  display.height = h;
  display.style.left = x / ratio + 'px';
  display.style.top = y / ratio + 'px';
  display.style.width = w / ratio + 'px';
  display.style.height = h / ratio + 'px';
  display.style.display = 'block';
}

function Present(source) {
  if (!Module.calledRun) return;
  lastSource = source;
  Layout(source);
  if (layout.exact) {
    displayContext.imageSmoothingEnabled = false;
    displayContext.drawImage(source, 0, 0, display.width, display.height);
    return;
  }
  prescaledContext.imageSmoothingEnabled = false;
  prescaledContext.drawImage(source, 0, 0, prescaled.width, prescaled.height);
  displayContext.imageSmoothingEnabled = true;
  displayContext.imageSmoothingQuality = 'low';
  displayContext.drawImage(prescaled, 0, 0, display.width, display.height);
}

function ResizeScreen() {
  if (lastSource === picture) {
    shownFrame = 0;  // drawn again at the new size
  } else if (lastSource) {
    Present(lastSource);
  }
}

// The intro's frames are scaled by the sharp scaler in the WebAssembly
// module, straight into the canvas's pixels: one copy a frame.
var scaledImage = null;

function DrawFrame() {
  if (state !== 'running') return;
  var frame = Module._WebFramesDone();
  if (frame !== shownFrame && frame > 0) {
    shownFrame = frame;
    Layout(picture);
    lastSource = picture;
    var w = display.width, h = display.height;
    var rgba = Module._WebScaledFrameRgba(w, h);
    if (!scaledImage || scaledImage.width !== w || scaledImage.height !== h ||
        scaledImage.data.buffer !== Module.HEAPU8.buffer || scaledImage.data.byteOffset !== rgba) {
      scaledImage = new ImageData(new Uint8ClampedArray(Module.HEAPU8.buffer, rgba, 4 * w * h), w, h);
    }
    displayContext.putImageData(scaledImage, 0, 0);
  }
  requestAnimationFrame(DrawFrame);
}

// ---- The 80 x 25 text screen, in the ROM font, grey on black.

// The bytes as a terminal shows them: CR to the line's start, LF down a
// line, backspace and tab, a line that runs past column 80 wraps, and the
// screen scrolls up at its foot.
function TextCells(bytes) {
  var cells = new Uint8Array(kTextColumns * kTextRows);
  var row = 0, column = 0;
  function LineFeed() {
    if (++row < kTextRows) return;
    cells.copyWithin(0, kTextColumns);
    cells.fill(0, (kTextRows - 1) * kTextColumns);
    row = kTextRows - 1;
  }
  for (var i = 0; i < bytes.length; i++) {
    var b = bytes[i];
    if (b === 13) {
      column = 0;
    } else if (b === 10) {
      LineFeed();
    } else if (b === 8) {
      column = Math.max(0, column - 1);
    } else if (b === 9) {
      column = Math.min(kTextColumns - 1, (column + 8) & ~7);
    } else if (b !== 7) {
      if (column === kTextColumns) {
        column = 0;
        LineFeed();
      }
      cells[row * kTextColumns + column++] = b;
    }
  }
  return cells;
}

function RenderText(cells) {
  var font = Module._WebRomFont();
  var width = kTextColumns * 8, height = kTextRows * 8;
  var image = new ImageData(width, height);
  var data = image.data;
  for (var p = 3; p < data.length; p += 4) data[p] = 255;
  for (var cell = 0; cell < cells.length; cell++) {
    var code = cells[cell];
    if (code === 0 || code >= 128) continue;  // the ROM font holds codes 0-127
    var left = (cell % kTextColumns) * 8, top = Math.floor(cell / kTextColumns) * 8;
    for (var r = 0; r < 8; r++) {
      var bits = Module.HEAPU8[font + code * 8 + r];
      for (var c = 0; c < 8; c++) {
        if (!(bits & (0x80 >> c))) continue;
        var at = 4 * ((top + r) * width + left + c);
        data[at] = kTextGrey[0];
        data[at + 1] = kTextGrey[1];
        data[at + 2] = kTextGrey[2];
      }
    }
  }
  return image;
}

function ShowTextScreen(bytes) {
  var text = RenderText(TextCells(bytes));
  var canvas = document.createElement('canvas');
  canvas.width = text.width;
  canvas.height = text.height;
  canvas.getContext('2d').putImageData(text, 0, 0);
  Present(canvas);
}

function ShowStartScreen() {
  var text = 'click or press a key to start';
  var bytes = [];
  for (var i = 0; i < 12; i++) bytes.push(13, 10);
  for (var j = 0; j < (kTextColumns - text.length) >> 1; j++) bytes.push(32);
  for (var k = 0; k < text.length; k++) bytes.push(text.charCodeAt(k));
  ShowTextScreen(bytes);
}

// ---- Sound: the card's samples through an AudioWorklet at the card's rate.

// The worklet plays what the page queues, counts what it has played and
// each render quantum it had too little for, and measures the loudness of
// what it played, one value per block.
function SoundWorklet() {
  class NovarisOutput extends AudioWorkletProcessor {
    constructor(options) {
      super();
      this.queue = [];
      this.offset = 0;
      this.played = 0;
      this.underruns = 0;
      this.underrunsAt = [];  // the samples played before each (the first 100)
      this.started = false;
      this.stopped = false;
      this.blockFrames = options.processorOptions.blockFrames;
      this.blockSum = 0;
      this.blockCount = 0;
      this.levels = [];
      this.quanta = 0;
      this.port.onmessage = (event) => {
        if (event.data === 'stop') {
          this.stopped = true;
          return;
        }
        this.queue.push(event.data);
        this.started = true;
      };
    }
    process(inputs, outputs) {
      const out = outputs[0];
      const left = out[0];
      const n = left.length;
      let filled = 0;
      while (filled < n && this.queue.length > 0) {
        const buffer = this.queue[0];
        const take = Math.min(n - filled, buffer.length - this.offset);
        left.set(buffer.subarray(this.offset, this.offset + take), filled);
        filled += take;
        this.offset += take;
        if (this.offset === buffer.length) {
          this.queue.shift();
          this.offset = 0;
        }
      }
      if (filled < n) {
        left.fill(0, filled);
        if (this.started && !this.stopped) {
          this.underruns++;
          if (this.underrunsAt.length < 100) this.underrunsAt.push(this.played);
        }
      }
      for (let c = 1; c < out.length; c++) out[c].set(left);
      if (this.started) {
        this.played += filled;
        for (let i = 0; i < n; i++) {
          this.blockSum += left[i] * left[i];
          if (++this.blockCount === this.blockFrames) {
            this.levels.push(Math.sqrt(this.blockSum / this.blockFrames));
            this.blockSum = 0;
            this.blockCount = 0;
          }
        }
      }
      if (++this.quanta % 4 === 0) {
        this.port.postMessage({played: this.played, underruns: this.underruns,
                               underrunsAt: this.underrunsAt, levels: this.levels});
        this.levels = [];
      }
      return true;
    }
  }
  registerProcessor('novaris-output', NovarisOutput);
}

// Opens the output; must be called inside the user's gesture. Resolves once
// the output plays (or is known not to).
function StartSound() {
  var Context = window.AudioContext || window.webkitAudioContext;
  if (!Context || typeof AudioWorkletNode === 'undefined') return Promise.resolve();
  try {
    sound.context = new Context({sampleRate: kCardRate, latencyHint: 'interactive'});
  } catch (e) {
    try {
      sound.context = new Context({latencyHint: 'interactive'});  // resampled below
    } catch (e2) {
      sound.context = null;
      return Promise.resolve();
    }
  }
  var context = sound.context;
  sound.ratio = kCardRate / context.sampleRate;
  var source = '(' + SoundWorklet.toString() + ')();';
  var url = URL.createObjectURL(new Blob([source], {type: 'application/javascript'}));
  return context.audioWorklet.addModule(url).then(function() {
    sound.node = new AudioWorkletNode(context, 'novaris-output', {
      numberOfInputs: 0,
      outputChannelCount: [2],
      processorOptions: {blockFrames: Math.round(kLevelBlockSeconds * context.sampleRate)},
    });
    sound.node.port.onmessage = function(event) {
      sound.played = event.data.played;
      // Each underrun lets the queue grow a little, up to its bound.
      if (event.data.underruns > sound.underruns) {
        sound.queueSeconds = Math.min(kMaxQueueSeconds, Math.max(sound.queueSeconds, kQueueSeconds) + 0.01);
      }
      sound.underruns = event.data.underruns;
      sound.underrunsAt = event.data.underrunsAt;
      for (var i = 0; i < event.data.levels.length; i++) sound.levels.push(event.data.levels[i]);
      // The output's own clock tops the queue up too, so that a long frame
      // or a late timer does not starve it.
      if (state === 'running') novarisPumpSound();
    };
    sound.node.connect(context.destination);
    // Without a gesture (an autostart where the browser does not allow
    // sound) the output stays suspended until the first click or key.
    return Promise.race([context.resume(), new Promise(function(done) { setTimeout(done, 50); })]);
  }).catch(function(error) {
    console.warn('novaris: no sound output (' + error + '); running without music');
    sound.context = null;
    sound.node = null;
  });
}

function novarisSoundPlays() { return sound.node !== null; }

function soundLatencyMs() {
  if (!sound.context) return 0;
  var queued = (sound.posted - sound.played) / sound.context.sampleRate;
  return 1000 * (queued + (sound.context.baseLatency || 0) + (sound.context.outputLatency || 0));
}

// Linear resampling from the card's rate to the output's, carrying the
// position and the last sample from one piece to the next.
function Resample(input) {
  var out = [];
  var p = sound.phase;
  while (p < input.length) {
    var i = Math.floor(p), t = p - i;
    var a = i === 0 ? sound.previous : input[i - 1];
    out.push(a + (input[i] - a) * t);
    p += sound.ratio;
  }
  sound.phase = p - input.length;
  sound.previous = input[input.length - 1];
  return Float32Array.from(out);
}

// Called by the intro's waits and the output's reports: keeps the queue
// topped up. The first piece is longer, so that the start-up's first frames
// (the page at its busiest) cannot starve the output; the queue then plays
// down to kQueueSeconds.
function novarisPumpSound() {
  if (!sound.node) return;
  var rate = sound.context.sampleRate;
  var missing = Math.round(sound.queueSeconds * rate) - (sound.posted - sound.played);
  if (missing <= 0) return;
  var outFrames = Math.ceil(missing / 128) * 128;
  var cardFrames = Math.min(Math.ceil(outFrames * sound.ratio), Module._WebMaxSoundFrames());
  var stereo = Module._WebRenderSound(cardFrames) >> 1;
  var mono = new Float32Array(cardFrames);
  for (var i = 0; i < cardFrames; i++) mono[i] = Module.HEAP16[stereo + 2 * i] / 32768;
  var samples = sound.ratio === 1 ? mono : Resample(mono);
  sound.posted += samples.length;
  sound.node.port.postMessage(samples, [samples.buffer]);
  if (sound.queueSeconds === kStartQueueSeconds) sound.queueSeconds = kQueueSeconds;
}

// ---- Standard output and the end.

var stderrLine = '';
function novarisWrite(fd, bytes) {
  if (fd === 1) {
    for (var i = 0; i < bytes.length; i++) stdoutBytes.push(bytes[i]);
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

function novarisEnded(code) {
  if (sound.node) {
    // The output plays what it holds, then rests.
    sound.node.port.postMessage('stop');
    var context = sound.context;
    setTimeout(function() { context.suspend(); }, 1000 * kStartQueueSeconds + 500);
  }
  novaris.exitCode = code;
  state = 'ended';
  ShowTextScreen(stdoutBytes);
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

var Module = {
  noInitialRun: true,
  print: function(text) { console.log(text); },
  printErr: function(text) { console.warn(text); },
  onAbort: function(what) {
    if (state !== 'loading') {
      Fail('novaris: the program stopped (' + what + ')');
    } else if (/CompileError|LinkError/.test(String(what))) {
      Fail('novaris: this browser cannot run novaris.wasm (it needs WebAssembly SIMD)');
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
