// The page around the web host: its settings and state, and the
// window.novaris object that tests and embedding pages read. The page's
// scripts (this one, page_picture.js, page_text.js, page_sound.js and
// page_start.js, in that order) run before the WebAssembly module loads
// (emcc --pre-js), in one scope with the functions library.js defines.

var kScreenWidth = 320;
var kScreenHeight = 200;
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
var shownRecord = -1;  // WebRecordsTaken() when the canvas was drawn
var state = 'loading';  // loading, ready, starting, running, ended, failed
var stdoutBytes = [];
var screenBytes = [];  // standard output since the last mode switch: what the text screen shows
var swallowed = new Set();  // keys whose release stays out of the port

var sound = {context: null, node: null, ratio: 1, posted: 0, played: 0, underruns: 0, underrunsAt: [],
             queueSeconds: kStartQueueSeconds,
             levels: [], previous: 0, phase: 0};

var novaris = window.novaris = {
  // The frames finished, and the record on the canvas: display memory, then
  // the palette, as the capture's --dump writes them. After frame k it is
  // record k; in the exit wait the Esc frame's, record k + 1.
  get frame() { return state === 'running' || state === 'ended' ? Module._WebFramesDone() : 0; },
  snapshot: function() {
    if (!Module.calledRun) return new Uint8Array(0);
    var record = Module._WebRecord();
    return Module.HEAPU8.slice(record, record + Module._WebRecordBytes());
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
