// The intro in a page: startIntro(element, options) puts one intro into
// `element` (its picture, its start and text screens, its keys and its
// sound) and returns the object a page or a test reads. This file follows
// the WebAssembly module's loader in novaris.js, so createNovarisModule is
// the loader's factory; nothing here is global, and one page may hold
// several intros. Each run of the intro is a fresh module instance: running
// it again after the end starts from the machine's power-on state.

const kScreenWidth = 320;
const kScreenHeight = 200;
const kCardRate = 44100;          // the FM card's sample clock
const kQueueSeconds = 0.04;       // sound queued ahead of the output
const kMaxQueueSeconds = 0.1;     // the most it grows to after underruns
const kStartQueueSeconds = 0.18;  // queued at the start, over the page's busiest moments
const kLevelBlockSeconds = 0.1;   // the output's loudness, one value a block
const kAutostartWaitMs = 1000;    // how long an autostart waits for the browser to let sound run
const kAllowedWaitMs = 5000;      // the same where the browser says it allows sound
const kResumeRetryMs = 100;       // how often a suspended output is asked to run meanwhile
const kLevelsKept = 200;          // the output's loudness kept: the last 20 s
const kStallMs = 30000;           // novaris.wasm failed when nothing of it came for this long
const kPolicyWaitMs = 100;        // how long a failure waits for the policy's report of it
const kFramesStallMs = 250;       // no animation frame for this long: the machine's sleeps end by timers
// The room the command line may take on the module's stack (256 KiB, the
// link's TOTAL_STACK), where callMain copies it: each argument in 16-byte
// steps, and the table of their addresses.
const kArgumentRoom = 65536;
// Whether this is the one-file page (single_page.py sets it): its loader
// holds the WebAssembly, and its policy lets the worklet come from a data:
// address. The served page's intro fetches novaris.wasm beside novaris.js.
const kOneFilePage = false;

// Whether the browser runs WebAssembly SIMD, asked of a module of one
// function, (func (result v128) (i8x16.splat (i32.const 0))): a module that
// does not compile is then told apart from a browser that cannot run it.
function browserHasSimd() {
  const tiny = new Uint8Array([0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00,  // header
                               0x01, 0x05, 0x01, 0x60, 0x00, 0x01, 0x7b,  // type () -> v128
                               0x03, 0x02, 0x01, 0x00,  // one function of it
                               0x0a, 0x08, 0x01, 0x06, 0x00, 0x41, 0x00, 0xfd, 0x0f, 0x0b]);  // its code
  try {
    return WebAssembly.validate(tiny);
  } catch (error) {
    return false;
  }
}

// ---- Sound: the card's stereo samples through an AudioWorklet.
//
// The page hands the worklet the card's samples one of two ways. Where the
// page is cross-origin isolated (the served page, when its server sends
// the headers web.sh's does) they share memory: a ring of each channel's
// samples the page writes ahead and the worklet reads, and the worklet's
// counts beside it, so that no message passes while the intro plays.
// Elsewhere (the one-file page, a server without the headers) the page
// posts the samples in pieces, and the worklet posts its counts back every
// kReportQuanta render quanta; between two reports the page reckons what
// has played by the context's clock.

const kRingFrames = 16384;  // the shared ring's frames: more than the longest queue and one piece
const kReportQuanta = 16;   // render quanta between two of the worklet's posted reports
const kUnderrunsKept = 100;  // the frames played before each underrun, for the first of them
const kLevelRing = 256;     // the shared loudness values: 25 s of them
const kLowSeconds = 0.015;  // the shared ring this short of samples: the worklet asks the page for more
// The shared counts, as Int32Array indices: the frames the page has
// written and the worklet has played, its underruns, the loudness values
// it has written, its underruns' positions it has written, and a count
// that is odd while the worklet changes them.
const kWritten = 0, kPlayed = 1, kUnderruns = 2, kLevels = 3, kUnderrunsAtCount = 4, kChanging = 5;
const kCounts = 6;
const kCountReads = 1000;  // the most times the page reads the counts for one consistent set

// The worklet plays what the page queues (a left and a right channel),
// counts what it has played and each render quantum it had too little for,
// and measures the loudness of what it played, one value per block. It runs
// in the audio thread's own scope, from its source text, so it takes what
// it shares with the page as arguments.
function soundWorklet(kRingFrames, kReportQuanta, kUnderrunsKept, kLevelRing, kLowSeconds, kWritten, kPlayed,
                      kUnderruns, kLevels, kUnderrunsAtCount, kChanging) {
  class NovarisOutput extends AudioWorkletProcessor {
    constructor(options) {
      super();
      const settings = options.processorOptions;
      this.queue = [];
      this.offset = 0;
      this.played = 0;
      this.underruns = 0;
      this.underrunsAt = [];  // the frames played before each (the first kUnderrunsKept)
      this.started = false;
      this.stopped = false;
      this.blockFrames = settings.blockFrames;
      this.blockSum = 0;
      this.blockCount = 0;
      this.levels = [];
      this.levelsWritten = 0;
      this.quanta = 0;
      // The shared ring, or null where the page posts its samples.
      this.ring = settings.ring;
      if (this.ring) {
        this.lowFrames = Math.round(kLowSeconds * sampleRate);
        this.askedForMore = false;
        this.counts = new Int32Array(this.ring.counts);
        this.left = new Float32Array(this.ring.left);
        this.right = new Float32Array(this.ring.right);
        this.sharedLevels = new Float32Array(this.ring.levels);
        this.sharedUnderrunsAt = new Int32Array(this.ring.underrunsAt);
      }
      // Held: silence, and nothing of the queue played or counted, so that
      // the sound goes on from the same sample. The gain is the volume, 0
      // when muted; a change of it is ramped over one render quantum.
      this.held = settings.held;
      this.gain = settings.gain;
      this.targetGain = this.gain;
      this.port.onmessage = (event) => {
        const data = event.data;
        if (data === 'stop') {
          this.stopped = true;
        } else if (data.left) {
          this.queue.push(data);
          this.started = true;
        } else {
          if ('held' in data) this.held = data.held;
          if ('gain' in data) this.targetGain = data.gain;
        }
      };
    }
    process(inputs, outputs) {
      const [left, right] = outputs[0];
      const n = left.length;
      if (this.held) {
        left.fill(0);
        right.fill(0);
        this.report(n);
        return true;
      }
      const filled = this.ring ? this.fromRing(left, right) : this.fromQueue(left, right);
      if (filled < n) {
        left.fill(0, filled);
        right.fill(0, filled);
        if (this.started && !this.stopped) {
          this.underruns++;
          if (this.underrunsAt.length < kUnderrunsKept) this.underrunsAt.push(this.played);
        }
      }
      if (this.gain !== 1 || this.targetGain !== 1) this.applyGain(left, right, filled);
      if (this.started) {
        this.played += filled;
        for (let i = 0; i < n; i++) {
          this.blockSum += (left[i] * left[i] + right[i] * right[i]) / 2;
          if (++this.blockCount === this.blockFrames) {
            this.levels.push(Math.sqrt(this.blockSum / this.blockFrames));
            this.blockSum = 0;
            this.blockCount = 0;
          }
        }
      }
      this.report(n);
      return true;
    }
    fromQueue(left, right) {
      const n = left.length;
      let filled = 0;
      while (filled < n && this.queue.length > 0) {
        const piece = this.queue[0];
        const take = Math.min(n - filled, piece.left.length - this.offset);
        left.set(piece.left.subarray(this.offset, this.offset + take), filled);
        right.set(piece.right.subarray(this.offset, this.offset + take), filled);
        filled += take;
        this.offset += take;
        if (this.offset === piece.left.length) {
          this.queue.shift();
          this.offset = 0;
        }
      }
      return filled;
    }
    // What the page has written past what has played, up to a quantum; the
    // ring's frame f is at f % kRingFrames.
    fromRing(left, right) {
      const written = Atomics.load(this.counts, kWritten);
      if (written > 0) this.started = true;
      const take = Math.min(left.length, written - this.played);
      // The page tops the ring up when it wakes, once an animation frame;
      // should those stop coming, the ring runs low and the worklet asks,
      // once until it is full again.
      const short = written - this.played - take < this.lowFrames;
      if (short && !this.askedForMore && this.started && !this.stopped) this.port.postMessage('more');
      this.askedForMore = short;
      const at = this.played % kRingFrames, first = Math.min(take, kRingFrames - at);
      left.set(this.left.subarray(at, at + first));
      right.set(this.right.subarray(at, at + first));
      if (first < take) {
        left.set(this.left.subarray(0, take - first), first);
        right.set(this.right.subarray(0, take - first), first);
      }
      return take;
    }
    // The counts to the page: into the shared memory after every quantum,
    // or posted every kReportQuanta of them, with the context's time at the
    // end of this quantum once the first samples came, from which the page
    // reckons what plays after.
    report(n) {
      if (this.ring) {
        const counts = this.counts;
        Atomics.add(counts, kChanging, 1);
        for (const level of this.levels) this.sharedLevels[this.levelsWritten++ % kLevelRing] = level;
        this.levels = [];
        for (let i = counts[kUnderrunsAtCount]; i < this.underrunsAt.length; i++) {
          this.sharedUnderrunsAt[i] = this.underrunsAt[i];
        }
        Atomics.store(counts, kUnderrunsAtCount, this.underrunsAt.length);
        Atomics.store(counts, kLevels, this.levelsWritten);
        Atomics.store(counts, kUnderruns, this.underruns);
        Atomics.store(counts, kPlayed, this.played);
        Atomics.add(counts, kChanging, 1);
        return;
      }
      if (++this.quanta % kReportQuanta !== 0) return;
      this.port.postMessage({played: this.played, underruns: this.underruns, underrunsAt: this.underrunsAt,
                             levels: this.levels, time: this.started ? currentTime + n / sampleRate : null});
      this.levels = [];
    }
    // The volume over the first `filled` frames, from the gain the last
    // quantum ended on to the one asked for.
    applyGain(left, right, filled) {
      const from = this.gain, step = (this.targetGain - from) / left.length;
      for (let i = 0; i < filled; i++) {
        const gain = from + step * (i + 1);
        left[i] *= gain;
        right[i] *= gain;
      }
      this.gain = this.targetGain;
    }
  }
  registerProcessor('novaris-output', NovarisOutput);
}

// The worklet's module. The served page gives it as a blob, which its
// policy allows. A page opened from disk has an opaque origin, and Chromium
// and WebKit load no worklet from such a page's blob (a blob:null address);
// they, and Firefox, load one from a data: address, which the one-file
// page's policy allows in place of blobs, from disk or served.
function workletUrl() {
  const shared = [kRingFrames, kReportQuanta, kUnderrunsKept, kLevelRing, kLowSeconds, kWritten, kPlayed, kUnderruns,
                  kLevels, kUnderrunsAtCount, kChanging];
  const source = `(${soundWorklet.toString()})(${shared.join(', ')});`;
  if (kOneFilePage || self.origin === 'null') return `data:text/javascript,${encodeURIComponent(source)}`;
  return URL.createObjectURL(new Blob([source], {type: 'text/javascript'}));
}

// Whether the page and the worklet can share memory.
function canShareMemory() {
  return self.crossOriginIsolated === true && typeof SharedArrayBuffer === 'function' &&
         typeof Atomics === 'object';
}

// The memory a run's output shares with its worklet: the ring of each
// channel, the counts, the loudness values and the underruns' positions.
class SharedRing {
  constructor() {
    this.buffers = {
      left: new SharedArrayBuffer(4 * kRingFrames),
      right: new SharedArrayBuffer(4 * kRingFrames),
      counts: new SharedArrayBuffer(4 * kCounts),
      levels: new SharedArrayBuffer(4 * kLevelRing),
      underrunsAt: new SharedArrayBuffer(4 * kUnderrunsKept),
    };
    this.left = new Float32Array(this.buffers.left);
    this.right = new Float32Array(this.buffers.right);
    this.counts = new Int32Array(this.buffers.counts);
    this.levels = new Float32Array(this.buffers.levels);
    this.underrunsAt = new Int32Array(this.buffers.underrunsAt);
  }

  // The worklet's counts into `into`, all from the same quantum: read again
  // while it changes them (its change takes a moment; should it never end,
  // a worklet stopped half-way, the counts read last are taken).
  readCounts(into) {
    const counts = this.counts;
    for (let tries = 0; tries < kCountReads; tries++) {
      const changing = Atomics.load(counts, kChanging);
      into.played = Atomics.load(counts, kPlayed);
      into.underruns = Atomics.load(counts, kUnderruns);
      into.levels = Atomics.load(counts, kLevels);
      into.underrunsAt = Atomics.load(counts, kUnderrunsAtCount);
      if (changing % 2 === 0 && Atomics.load(counts, kChanging) === changing) break;
    }
    return into;
  }

  // Frames `from` up to `from + left.length` of the ring; then the worklet
  // may play them.
  write(from, left, right) {
    for (let done = 0; done < left.length;) {
      const at = (from + done) % kRingFrames, take = Math.min(left.length - done, kRingFrames - at);
      this.left.set(left.subarray(done, done + take), at);
      this.right.set(right.subarray(done, done + take), at);
      done += take;
    }
    Atomics.store(this.counts, kWritten, from + left.length);
  }

  // The same for the card's interleaved 16-bit samples, at the output's
  // rate, put into the ring as they are read.
  writeStereo(from, stereo) {
    const frames = stereo.length >> 1, left = this.left, right = this.right;
    for (let i = 0, at = from % kRingFrames; i < frames; i++) {
      left[at] = stereo[2 * i] / 32768;
      right[at] = stereo[2 * i + 1] / 32768;
      if (++at === kRingFrames) at = 0;
    }
    Atomics.store(this.counts, kWritten, from + frames);
  }
}

// One intro's sound output: its audio context, opened once, and a worklet
// node for each run. `render(frames)` gives the next frames of the card's
// interleaved stereo samples.
class SoundOutput {
  constructor() {
    this.context = null;
    this.ready = null;  // resolves once the worklet's code is loaded (or failed)
    this.node = null;
    this.ring = null;  // the run's SharedRing, or null where samples are posted
    this.wanted = false;  // whether the output should be running
    this.retry = 0;
    this.render = null;
    this.ratio = 1;
    this.onRunning = null;  // called when the context starts running
    this.held = false;  // held with the picture: nothing played or made
    this.gain = 1;  // the volume, 0 when muted
    this.resetCounts();
  }

  // Holds the output where it is (silence, the queue kept) or lets it go on.
  setHeld(held) {
    this.held = held;
    if (this.node) this.node.port.postMessage({held});
    if (!held) {
      if (this.reportedAt !== null) this.reportedAt = this.context.currentTime;
      this.pump();
    }
  }

  setGain(gain) {
    this.gain = gain;
    if (this.node) this.node.port.postMessage({gain});
  }

  // How long a start without a gesture waits for the output to run: the
  // browser may take a while to open its output where it allows sound.
  autostartWaitMs() {
    const allowed = typeof navigator.getAutoplayPolicy === 'function' && this.context &&
                    navigator.getAutoplayPolicy(this.context) === 'allowed';
    return allowed ? kAllowedWaitMs : kAutostartWaitMs;
  }

  resetCounts() {
    this.posted = 0;
    this.played = 0;
    this.reportedAt = null;  // the context's time at which `played` was reported (posted reports)
    this.underruns = 0;
    this.underrunsAt = [];
    this.levels = [];  // the last kLevelsKept of the output's levels
    this.levelsFrom = 0;  // the block the first of them is of
    this.levelsTaken = 0;  // the shared ring's loudness values taken so far
    this.shared = {played: 0, underruns: 0, levels: 0, underrunsAt: 0};  // the ring's counts, last read
    this.queueSeconds = kStartQueueSeconds;
    this.phase = 0;
    this.previous = [0, 0];
  }

  // Opens the context and loads the worklet; resolves when done, with or
  // without sound.
  open() {
    if (this.ready) return this.ready;
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context || typeof AudioWorkletNode === 'undefined') return (this.ready = Promise.resolve());
    try {
      this.context = new Context({sampleRate: kCardRate, latencyHint: 'interactive'});
    } catch (e) {
      try {
        this.context = new Context({latencyHint: 'interactive'});  // resampled below
      } catch (e2) {
        return (this.ready = Promise.resolve());
      }
    }
    this.ratio = kCardRate / this.context.sampleRate;
    // A browser may leave the context suspended although it lets sound
    // play, or suspend it later: asked again at every change of state.
    this.context.addEventListener('statechange', () => {
      this.resume();
      if (this.running && this.onRunning) this.onRunning();
    });
    const context = this.context;
    const url = workletUrl();
    this.ready = context.audioWorklet.addModule(url).catch((error) => {
      if (this.context !== context) return;  // closed meanwhile
      console.warn(`novaris: no sound output (${error}); running without music`);
      context.close().catch(() => {});
      this.context = null;
    }).finally(() => {
      if (url.startsWith('blob:')) URL.revokeObjectURL(url);
    });
    return this.ready;
  }

  get running() { return this.context !== null && this.context.state === 'running'; }

  // Asks the context to run, now and (while it stays suspended) again a
  // little later; called at the start and on every gesture.
  resume() {
    if (!this.context || !this.wanted || this.context.state === 'running') return;
    this.context.resume().catch(() => {});
    clearTimeout(this.retry);
    this.retry = setTimeout(() => this.resume(), kResumeRetryMs);
  }

  // Resolves to whether the output runs within `ms`.
  waitRunning(ms) {
    return new Promise((done) => {
      const until = performance.now() + ms;
      const check = () => {
        if (this.running || !this.context) done(this.running);
        else if (performance.now() >= until) done(false);
        else setTimeout(check, 20);
      };
      check();
    });
  }

  // A run's node, fed by `render`.
  startRun(render) {
    if (!this.context) return;
    this.resetCounts();
    this.render = render;
    this.wanted = true;
    this.resume();
    this.ring = canShareMemory() ? new SharedRing() : null;
    this.node = new AudioWorkletNode(this.context, 'novaris-output', {
      numberOfInputs: 0,
      outputChannelCount: [2],
      processorOptions: {blockFrames: Math.round(kLevelBlockSeconds * this.context.sampleRate),
                         held: this.held, gain: this.gain, ring: this.ring && this.ring.buffers},
    });
    const node = this.node;
    node.port.onmessage = (event) => {
      if (node !== this.node) return;
      if (event.data === 'more') {
        this.pump();
        return;
      }
      this.played = event.data.played;
      this.reportedAt = event.data.time;
      this.counted(event.data.underruns, event.data.underrunsAt, event.data.levels);
      // The output's own clock tops the queue up too, so that a long frame
      // or a late timer does not starve it.
      this.pump();
    };
    node.connect(this.context.destination);
  }

  // Takes in the worklet's underruns, their positions and its new loudness
  // values.
  counted(underruns, underrunsAt, levels) {
    // Each underrun lets the queue grow a little, up to its bound.
    if (underruns > this.underruns) {
      this.queueSeconds = Math.min(kMaxQueueSeconds, Math.max(this.queueSeconds, kQueueSeconds) + 0.01);
    }
    this.underruns = underruns;
    this.underrunsAt = underrunsAt;
    this.levels.push(...levels);
    const dropped = this.levels.length - kLevelsKept;
    if (dropped > 0) {
      this.levels.splice(0, dropped);
      this.levelsFrom += dropped;
    }
  }

  // Brings the counts up to date from the shared ring: what has played,
  // the underruns and the loudness values since the last time.
  collect() {
    const ring = this.ring;
    if (!ring || !this.node) return;
    const counts = ring.readCounts(this.shared);
    this.played = counts.played;
    if (counts.levels === this.levelsTaken && counts.underruns === this.underruns) return;
    const levels = [];
    for (let i = Math.max(this.levelsTaken, counts.levels - kLevelRing); i < counts.levels; i++) {
      levels.push(ring.levels[i % kLevelRing]);
    }
    this.levelsTaken = counts.levels;
    this.counted(counts.underruns, Array.from(ring.underrunsAt.subarray(0, counts.underrunsAt)), levels);
  }

  // What has played by now: the shared count, or the last posted report's
  // and what the context's clock has played since, short of what is queued.
  playedNow() {
    if (this.ring) {
      this.collect();
      return this.played;
    }
    if (this.held || !this.running || this.reportedAt === null) return this.played;
    const since = Math.max(0, Math.floor((this.context.currentTime - this.reportedAt) * this.context.sampleRate));
    return Math.min(this.posted, this.played + since);
  }

  // Whether the run's output plays: its node made and its context running.
  get plays() { return this.node !== null && this.running; }

  // The run has ended: the output plays what it holds, then rests.
  endRun() {
    if (!this.node) return;
    this.collect();
    this.node.port.postMessage('stop');
    this.render = null;
    const node = this.node;
    setTimeout(() => {
      if (node !== this.node) return;  // a new run meanwhile
      this.collect();
      node.disconnect();
      this.wanted = false;
      if (this.context) this.context.suspend().catch(() => {});
    }, 1000 * kStartQueueSeconds + 500);
  }

  close() {
    this.wanted = false;
    clearTimeout(this.retry);
    if (this.node) this.node.disconnect();
    this.node = null;
    this.ring = null;
    this.render = null;
    if (this.context) this.context.close().catch(() => {});
    this.context = null;
  }

  latencyMs() {
    if (!this.context) return 0;
    const queued = (this.posted - this.playedNow()) / this.context.sampleRate;
    return 1000 * (queued + (this.context.baseLatency || 0) + (this.context.outputLatency || 0));
  }

  // Linear resampling from the card's rate to the output's, carrying the
  // position and each channel's last sample from one piece to the next.
  resample(left, right) {
    const outLeft = [], outRight = [];
    let p = this.phase;
    const [lastLeft, lastRight] = this.previous;
    while (p < left.length) {
      const i = Math.floor(p), t = p - i;
      const a = i === 0 ? lastLeft : left[i - 1], b = i === 0 ? lastRight : right[i - 1];
      outLeft.push(a + (left[i] - a) * t);
      outRight.push(b + (right[i] - b) * t);
      p += this.ratio;
    }
    this.phase = p - left.length;
    this.previous = [left[left.length - 1], right[right.length - 1]];
    return [Float32Array.from(outLeft), Float32Array.from(outRight)];
  }

  // Keeps the queue topped up. The first piece is longer, so that the
  // start-up's first frames (the page at its busiest) cannot starve the
  // output; the queue then plays down to kQueueSeconds.
  pump() {
    if (!this.node || !this.render || this.held) return;
    const rate = this.context.sampleRate;
    const queued = this.posted - this.playedNow();
    const missing = Math.round(this.queueSeconds * rate) - queued;
    if (missing <= 0) return;
    // Never more than the ring has room for (a frame spare for resampling).
    const room = this.ring ? kRingFrames - queued - 1 : Infinity;
    const outFrames = Math.min(Math.ceil(missing / 128) * 128, room);
    const stereo = this.render(Math.ceil(outFrames * this.ratio));
    const from = this.posted;
    if (this.ring && this.ratio === 1) {
      // Straight into the ring: nothing made for the garbage collector.
      this.posted += stereo.length >> 1;
      this.ring.writeStereo(from, stereo);
    } else {
      const frames = stereo.length >> 1;
      let left = new Float32Array(frames), right = new Float32Array(frames);
      for (let i = 0; i < frames; i++) {
        left[i] = stereo[2 * i] / 32768;
        right[i] = stereo[2 * i + 1] / 32768;
      }
      if (this.ratio !== 1) [left, right] = this.resample(left, right);
      this.posted += left.length;
      if (this.ring) this.ring.write(from, left, right);
      else this.node.port.postMessage({left, right}, [left.buffer, right.buffer]);
    }
    if (this.queueSeconds === kStartQueueSeconds) this.queueSeconds = kQueueSeconds;
  }
}

// ---- The text screen: 80 x 25 cells, in the VGA's text font, grey on black,
// laid out and drawn by the module (the window's own text screen).

// A line centred in the middle row of an empty text screen of `columns`.
function centredLine(text, columns) {
  const bytes = [];
  for (let i = 0; i < 12; i++) bytes.push(13, 10);
  for (let i = 0; i < (columns - text.length) >> 1; i++) bytes.push(32);
  for (let i = 0; i < text.length; i++) bytes.push(text.charCodeAt(i));
  return bytes;
}

// ---- The screen: one canvas in the largest 4:3 rectangle of the element.
//
// The canvas holds the picture at its own size (320 x 200 for the intro's
// frames) and the browser scales it once to the rectangle, in whole device
// pixels, with hard pixel edges; a picture larger than its rectangle is
// scaled down smoothly. The control, a button at the picture's lower left
// corner, is seen only when wanted (Intro.updateControl), and is in the
// focus order all the same. An intro that is the whole page (its body) is
// the page's main landmark.

const kControlMargin = 8;  // CSS pixels between the control and the picture's edges
// The canvas's pixels are all opaque. Saying so ({alpha: false}) makes
// Firefox's compositing cheaper (a canvas with alpha cost it about a sixth
// more of the page's CPU) and Chromium's dearer (about a fifteenth), so
// Chromium, which alone names Google as its vendor, keeps the default.
const kOpaqueCanvas = navigator.vendor !== 'Google Inc.';

class Screen {
  constructor(element) {
    const whole = element === document.body;
    this.element = element;
    this.root = whole ? document.createElement('main') : element;
    this.canvas = document.createElement('canvas');
    this.canvas.className = 'novaris-screen';
    this.canvas.setAttribute('role', 'img');
    this.canvas.setAttribute('aria-label', 'the intro');
    this.context = this.canvas.getContext('2d', {alpha: !kOpaqueCanvas});
    this.line = document.createElement('div');
    this.line.className = 'novaris-line';
    this.control = document.createElement('button');
    this.control.type = 'button';
    this.control.className = 'novaris-control';
    const position = whole ? 'fixed' : 'absolute';
    Object.assign(this.canvas.style, {position, display: 'none'});
    Object.assign(this.line.style, {
      position, left: '0', right: '0', top: '50%', transform: 'translateY(-50%)',
      textAlign: 'center', color: '#aaa', font: '16px monospace', whiteSpace: 'pre',
    });
    Object.assign(this.control.style, {
      position, display: 'none', opacity: '0', pointerEvents: 'none', margin: '0',
      padding: '6px 14px', font: '16px monospace', color: '#ddd', background: '#000',
      border: '1px solid #aaa', borderRadius: '3px', cursor: 'pointer',
    });
    if (!whole && getComputedStyle(element).position === 'static') element.style.position = 'relative';
    this.root.append(this.canvas, this.line, this.control);
    if (whole) element.append(this.root);
    this.fit = null;  // (width, height) => [x, y, w, h] in device pixels
    this.image = null;
  }

  remove() {
    this.canvas.remove();
    this.line.remove();
    this.control.remove();
    if (this.root !== this.element) this.root.remove();
  }

  // The control's label ('' takes it away) and whether it is seen.
  showControl(label, seen) {
    const style = this.control.style;
    if (this.control.textContent !== label) this.control.textContent = label;
    style.display = label ? 'block' : 'none';
    style.opacity = seen ? '1' : '0';
    style.pointerEvents = seen ? 'auto' : 'none';
  }

  showLine(text) {
    this.line.textContent = text;
    this.line.style.display = text ? '' : 'none';
  }

  // Places the canvas for a picture of its current size.
  layout() {
    if (!this.fit) return;
    const ratio = window.devicePixelRatio || 1;
    const box = this.element === document.body ? document.documentElement : this.element;
    const [x, y, w, h] = this.fit(Math.max(1, Math.round(box.clientWidth * ratio)),
                                  Math.max(1, Math.round(box.clientHeight * ratio)));
    const style = this.canvas.style;
    style.left = `${x / ratio}px`;
    style.top = `${y / ratio}px`;
    style.width = `${w / ratio}px`;
    style.height = `${h / ratio}px`;
    style.imageRendering = w >= this.canvas.width && h >= this.canvas.height ? 'pixelated' : 'auto';
    style.display = 'block';
    this.control.style.left = `${x / ratio + kControlMargin}px`;
    this.control.style.bottom = `${box.clientHeight - (y + h) / ratio + kControlMargin}px`;
  }

  // Shows an RGBA image of width x height.
  show(image) {
    if (this.canvas.width !== image.width || this.canvas.height !== image.height) {
      this.canvas.width = image.width;
      this.canvas.height = image.height;
      this.layout();
    } else if (this.canvas.style.display === 'none') {
      this.layout();
    }
    this.context.putImageData(image, 0, 0);
  }

  // Shows 320 x 200 RGBA pixels at `offset` of `buffer`.
  showFrame(buffer, offset) {
    if (!this.image || this.image.data.buffer !== buffer || this.image.data.byteOffset !== offset) {
      this.image = new ImageData(new Uint8ClampedArray(buffer, offset, 4 * kScreenWidth * kScreenHeight),
                                 kScreenWidth, kScreenHeight);
    }
    this.show(this.image);
  }
}

// ---- One intro: loading, the start screen, the runs, keys and the end.

// A failure to load, with the line that says what failed.
class LoadFailure extends Error {}

// The bytes `args` take on the module's stack: each argument with its
// terminating zero in 16-byte steps, the program's name likewise, and the
// table of addresses.
function argumentRoom(args) {
  const encoder = new TextEncoder();
  const step = (bytes) => Math.ceil(bytes / 16) * 16;
  let room = step('./this.program'.length + 1) + step(4 * (args.length + 2));
  for (const arg of args) room += step(encoder.encode(arg).length + 1);
  return room;
}

// Whether the page is used with a finger: the start line says "tap".
function touchScreen() {
  return navigator.maxTouchPoints > 0 || window.matchMedia('(pointer: coarse)').matches;
}

// Whether the user asked for less motion: a run that starts without a
// gesture then starts held on its first frame.
function reducedMotion() {
  return window.matchMedia('(prefers-reduced-motion: reduce)').matches;
}

// Keys that do not let a held run go on: Tab moves the focus (to the
// control; it starts nothing either), and the modifiers alone end no PC's
// pause. They reach the port as other keys do.
const kFocusKeys = new Set(['Tab', 'ShiftLeft', 'ShiftRight', 'ControlLeft', 'ControlRight', 'AltLeft',
                            'AltRight', 'MetaLeft', 'MetaRight']);
// The keys with which a focused button clicks itself.
const kButtonKeys = new Set(['Enter', 'NumpadEnter', 'Space']);
const kControlShownMs = 3000;  // the control seen this long after the pointer moved

// Whether the browser shows the focus on `element` (given by the keyboard,
// not a click); a browser without :focus-visible shows it always.
function focusVisible(element) {
  try {
    return element.matches(':focus-visible');
  } catch (error) {
    return true;
  }
}

class Intro {
  constructor(element, {args = [], autostart = false, gesture = false, onExit = null} = {}, player) {
    this.player = player;  // the EventTarget that startIntro returns
    this.element = element;
    this.args = args.map(String);
    this.autostart = autostart;
    this.gesture = gesture;
    this.onExit = onExit;
    this.reported = null;  // the state and paused last told in a statechange
    this.paused = false;
    // The run's clock (clockMs) stands while the run is held: the time held
    // before, and when the hold began (null: not held).
    this.heldMs = 0;
    this.heldSince = null;
    this.muted = false;
    this.volume = 1;
    this.pointerUntil = 0;  // the control is seen until then, after the pointer moved
    this.controlTimer = 0;
    this.screen = null;
    this.state = 'loading';  // loading, ready, starting, running, ended, failed, stopped
    this.module = null;
    this.stdoutBytes = [];
    this.screenBytes = [];  // standard output since the last mode switch: what the text screen shows
    this.stderrLine = '';
    this.exitCode = null;
    this.shownRecord = -1;
    this.waking = null;  // wakes the sleeping machine
    this.wakeTimer = 0;
    this.lastFrameAt = 0;  // when the last animation frame came
    this.watchdog = 0;
    this.swallowed = new Set();  // keys whose release stays out of the port
    this.wasm = null;  // novaris.wasm's bytes, fetched once for every run
    this.fetching = null;  // the fetch's AbortController while it runs
    this.sound = new SoundOutput();
    this.screen = new Screen(element);
    this.screen.showLine('loading');
    this.listen();
    this.updateControl();
    // What the page's policy blocks while a module loads: a failure is told
    // apart by it.
    this.violations = [];
    this.onViolation = (event) => {
      if (this.state === 'loading' || this.state === 'starting') this.violations = [...this.violations.slice(-9), event];
    };
    document.addEventListener('securitypolicyviolation', this.onViolation);
    if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
      this.fail('novaris: this browser has no WebAssembly, which the intro needs');
      return;
    }
    const room = argumentRoom(this.args);
    if (room > kArgumentRoom) {
      this.fail(`novaris: the command line is too long for the intro (${room} bytes of the ${kArgumentRoom} it has room for)`);
      return;
    }
    // A browser may take a while to bring up its sound output: asked for
    // while the module loads.
    if (autostart) this.sound.open();
    this.load().then(() => {
      if (this.state !== 'loading') return;
      this.state = 'ready';
      this.screen.showLine('');
      if (this.autostart) this.startWithoutGesture();
      else if (this.gesture) this.start();
      else this.showStartScreen();
    }, () => {});  // shown by load
  }

  // The state, told in a statechange when it or `paused` changes.
  get state() { return this.state_; }
  set state(state) {
    this.state_ = state;
    if (state !== 'loading' && state !== 'ready' && state !== 'starting' && state !== 'running') {
      this.paused = false;
      this.heldSince = null;
    }
    this.changed();
  }

  changed() {
    if (this.screen) this.updateControl();
    const detail = {state: this.state, paused: this.paused};
    if (this.reported && this.reported.state === detail.state && this.reported.paused === detail.paused) return;
    this.reported = detail;
    this.tell(new CustomEvent('statechange', {detail}));
  }

  // Events go out after the change is whole, never from inside it.
  tell(event) {
    queueMicrotask(() => this.player.dispatchEvent(event));
  }

  // ---- Holding the run.

  // The run's clock in ms, as the module's waits read it: the page's clock
  // less the time held, standing while held.
  clockMs() {
    return (this.heldSince !== null ? this.heldSince : performance.now()) - this.heldMs;
  }

  // Holds a paused run where it is now: the module's clock stands, so it
  // waits inside its frame or BIOS wait, and the sound output plays nothing
  // more; the module calls it at the frame it was asked to hold at.
  hold() {
    if (!this.paused || this.heldSince !== null || this.state !== 'running') return;
    this.heldSince = performance.now();
    this.sound.setHeld(true);
  }

  // Pauses the run now, or before it has its first frame makes it hold at
  // that frame.
  pause() {
    if (this.paused || !['loading', 'ready', 'starting', 'running'].includes(this.state)) return;
    this.paused = true;
    if (this.state === 'running') {
      if (this.module._WebFramesDone() > 0) this.hold();
      else this.module._WebHoldAtFrame(1);
    }
    this.changed();
  }

  // The run goes on from where it was held, on its own timeline: its clock
  // and the sound's go on from the moment they stood.
  resume() {
    if (!this.paused) return;
    this.paused = false;
    if (this.module && this.state === 'running') this.module._WebHoldAtFrame(0);
    if (this.heldSince !== null) {
      this.heldMs += performance.now() - this.heldSince;
      this.heldSince = null;
      this.sound.setHeld(false);
    }
    this.changed();
  }

  setVolume(volume, muted) {
    if (volume === this.volume && muted === this.muted) return;
    this.volume = volume;
    this.muted = muted;
    this.sound.setGain(muted ? 0 : volume);
    this.tell(new Event('volumechange'));
  }

  // ---- The control: Start on the start screen, Pause or Play while it
  // runs, Play again on the text screen. It is seen while the run is held,
  // while it has the keyboard's focus and for a while after the pointer
  // moved; otherwise it is there for the keyboard only, and leaves the
  // picture alone.

  updateControl() {
    const running = this.state === 'starting' || this.state === 'running';
    const label = this.state === 'ready' ? 'Start' : running ? (this.paused ? 'Play' : 'Pause') :
                  this.state === 'ended' ? 'Play again' : '';
    const control = this.screen.control;
    const focused = document.activeElement === control && focusVisible(control);
    this.screen.showControl(label, this.paused || focused || performance.now() < this.pointerUntil);
  }

  pointerMoved() {
    this.pointerUntil = performance.now() + kControlShownMs;
    this.updateControl();
    clearTimeout(this.controlTimer);
    this.controlTimer = setTimeout(() => this.updateControl(), kControlShownMs + 50);
  }

  controlClicked(event) {
    event.stopPropagation();  // not a click on the screen
    this.sound.resume();
    if (this.state === 'ready') this.start();
    else if (this.state === 'ended') this.again();
    else if (this.paused) this.resume();
    else this.pause();
  }

  // ---- Module instances.

  // novaris.wasm's bytes, fetched once; resolves to null (the one-file
  // page's loader holds them) or rejects with the line to show. A fetch
  // that stops getting bytes for kStallMs is given up.
  async fetchModule() {
    if (kOneFilePage || this.wasm) return this.wasm;
    const url = new URL('novaris.wasm', import.meta.url).href;
    const controller = new AbortController();
    this.fetching = controller;
    let stalled = false, timer = 0;
    const watch = () => {
      clearTimeout(timer);
      timer = setTimeout(() => {
        stalled = true;
        controller.abort();
      }, kStallMs);
    };
    watch();
    try {
      const response = await fetch(url, {credentials: 'same-origin', signal: controller.signal});
      if (!response.ok) {
        throw new LoadFailure(`novaris: cannot load novaris.wasm from this server (HTTP ${response.status})`);
      }
      if (!response.body || typeof response.body.getReader !== 'function') {
        this.wasm = await response.arrayBuffer();
        return this.wasm;
      }
      const reader = response.body.getReader();
      const pieces = [];
      let length = 0;
      for (;;) {
        const {done, value} = await reader.read();
        if (done) break;
        watch();
        pieces.push(value);
        length += value.length;
      }
      const bytes = new Uint8Array(length);
      for (let at = 0, i = 0; i < pieces.length; at += pieces[i].length, i++) bytes.set(pieces[i], at);
      this.wasm = bytes.buffer;
      return this.wasm;
    } catch (error) {
      if (error instanceof LoadFailure) throw error;
      if (stalled) {
        throw new LoadFailure(`novaris: novaris.wasm stopped arriving from this server (nothing for ${kStallMs / 1000} s)`);
      }
      if (await this.blockedByPolicy((event) => event.blockedURI === url || /connect-src/.test(event.effectiveDirective || event.violatedDirective))) {
        throw new LoadFailure("novaris: this page's Content-Security-Policy does not let it fetch novaris.wasm (connect-src)");
      }
      throw new LoadFailure(`novaris: novaris.wasm did not arrive from this server: the connection failed (${error.message || error})`);
    } finally {
      clearTimeout(timer);
      this.fetching = null;
    }
  }

  // Whether the page's policy reported blocking what `matches` picks out; a
  // browser reports a violation a moment after the failure it causes.
  async blockedByPolicy(matches) {
    if (this.violations.some(matches)) return true;
    await new Promise((done) => setTimeout(done, kPolicyWaitMs));
    return this.violations.some(matches);
  }

  // A fresh instance of the module, with this intro as its page; resolves
  // once it is there, or rejects after its failure has been shown.
  load() {
    return this.fetchModule().then((wasm) => this.instantiate(wasm), (error) => {
      this.fail(error instanceof LoadFailure ? error.message : `novaris: cannot load novaris.wasm (${error})`);
      throw error;
    });
  }

  instantiate(wasm) {
    let instance = null;
    const mine = () => instance !== null && instance === this.module;
    const page = {
      write: (fd, bytes) => mine() && this.write(fd, bytes),
      clockMs: () => (mine() ? this.clockMs() : performance.now()),
      hold: () => mine() && this.hold(),
      pumpSound: () => mine() && this.sound.pump(),
      sleep: (ms, wake) => (mine() ? this.sleep(ms, wake) : setTimeout(wake, ms)),
      soundPlays: () => mine() && this.sound.plays,
      stopRequested: () => !mine() || this.state === 'stopped',
      videoMode: () => { if (mine()) this.screenBytes = []; },
      ended: (code) => mine() && this.state !== 'stopped' && this.ended(code),
    };
    const options = {
      noInitialRun: true,
      page,
      print: (text) => console.log(text),
      printErr: (text) => console.warn(text),
      onAbort: (what) => this.aborted(what),
      // A trap or an uncaught exception in a run ends up here, in place of
      // an exception thrown out of a timer; the end of main is as it was.
      quit: (status, toThrow) => {
        if (toThrow && toThrow.name === 'ExitStatus') throw toThrow;
        if (instance === null || mine()) this.aborted(toThrow);
      },
    };
    if (wasm) options.wasmBinary = wasm;
    return createNovarisModule(options).then((module) => {
      instance = module;
      this.module = module;
      this.screen.fit = (width, height) => {
        const fit = module._WebFitPicture(width, height) >> 2;
        return Array.from(module.HEAP32.subarray(fit, fit + 4));
      };
    }, (error) => {
      // The failure is onAbort's; a loader that gave up without one still
      // says so.
      this.aborted(error);
      throw error;
    });
  }

  aborted(what) {
    const text = String(what);
    if (this.state === 'failed' || this.state === 'stopped') return;
    if (this.state !== 'loading' && this.state !== 'starting') {
      this.fail(`novaris: the program stopped (${text.split('\n')[0]})`);
      return;
    }
    // A policy without 'wasm-unsafe-eval' stops the compile, each browser
    // saying so in its own words, and reports it.
    const refused = /Content.Security.Policy|\bCSP\b|unsafe-eval/i.test(text);
    if (refused) {
      this.fail("novaris: this page's Content-Security-Policy does not let WebAssembly run (it needs 'wasm-unsafe-eval')");
      return;
    }
    // Held back a moment for the policy's report, which may come later.
    this.blockedByPolicy((event) => /eval/.test(event.blockedURI)).then((blocked) => {
      if (this.state !== 'loading' && this.state !== 'starting') return;
      if (blocked) {
        this.fail("novaris: this page's Content-Security-Policy does not let WebAssembly run (it needs 'wasm-unsafe-eval')");
      } else if (/CompileError|LinkError/.test(text)) {
        this.fail(browserHasSimd()
                      ? 'novaris: novaris.wasm is damaged or not a WebAssembly module'
                      : 'novaris: this browser cannot run novaris.wasm (it needs WebAssembly SIMD)');
      } else {
        this.fail(`novaris: cannot start novaris.wasm (${text.split('\n')[0]})`);
      }
    });
  }

  fail(text) {
    if (this.state === 'failed' || this.state === 'stopped') return;
    this.state = 'failed';
    this.sound.endRun();
    this.screen.showLine(text);
  }

  // ---- The page's side of a run.

  write(fd, bytes) {
    if (fd === 1) {
      for (const b of bytes) {
        this.stdoutBytes.push(b);
        this.screenBytes.push(b);
      }
      return;
    }
    for (const b of bytes) {
      if (b === 10) {
        console.warn(this.stderrLine);
        this.stderrLine = '';
      } else {
        this.stderrLine += String.fromCharCode(b);
      }
    }
  }

  ended(code) {
    this.sound.endRun();
    this.exitCode = code;
    this.state = 'ended';
    this.showEndScreen(this.screenBytes);
    this.tell(new CustomEvent('ended', {detail: code}));
    if (this.onExit) this.onExit(code);
  }

  // Puts `bytes` on the module's text screen, cleared first.
  writeText(bytes) {
    const module = this.module;
    module._WebTextClear();
    const buffer = module._WebTextBuffer(), room = module._WebTextBufferBytes();
    for (let at = 0; at < bytes.length; at += room) {
      const piece = bytes.slice(at, at + room);
      module.HEAPU8.set(piece, buffer);
      module._WebTextWrite(piece.length);
    }
  }

  // The text screen as it stands, with the cursor shown or not, as an image
  // of its own.
  textPicture(cursorShown) {
    const module = this.module;
    const width = module._WebTextWidth(), height = module._WebTextHeight();
    const pixels = module._WebTextPicture(cursorShown ? 1 : 0);
    return new ImageData(new Uint8ClampedArray(module.HEAPU8.slice(pixels, pixels + 4 * width * height).buffer),
                         width, height);
  }

  showText(bytes) {
    this.writeText(bytes);
    this.screen.show(this.textPicture(false));
  }

  // The text screen after the end, as the PC leaves it: the cursor blinks
  // where the output left it, until the next run.
  showEndScreen(bytes) {
    const module = this.module;
    this.writeText(bytes);
    const pictures = [this.textPicture(false), this.textPicture(true)];
    const since = performance.now();
    const blinkMs = module._WebCursorBlinkMs();
    const blink = () => {
      if (this.state !== 'ended' || this.module !== module) return;
      const ms = performance.now() - since;
      this.screen.show(pictures[module._WebCursorShownAt(ms)]);
      this.blinkTimer = setTimeout(blink, blinkMs - (ms % blinkMs) + 1);
    };
    blink();
  }

  showStartScreen() {
    this.showText(centredLine(`${touchScreen() ? 'tap' : 'click'} or press a key to start`, this.module._WebTextColumns()));
  }

  // ---- Starting and running.

  // ?autostart: runs as soon as the browser lets sound play without a
  // gesture; until then (for good where it never does) the start screen
  // waits for one.
  startWithoutGesture() {
    this.state = 'starting';
    this.sound.open().then(() => {
      if (this.state !== 'starting') return null;
      if (!this.sound.context) return true;
      this.sound.wanted = true;
      this.sound.resume();
      return this.sound.waitRunning(this.sound.autostartWaitMs());
    }).then((runs) => {
      if (this.state !== 'starting') return;
      if (runs) {
        if (reducedMotion()) this.pause();
        this.run();
        return;
      }
      this.state = 'ready';
      this.showStartScreen();
      this.sound.onRunning = () => this.start();
    });
  }

  // Starts from a gesture, which lets the sound run.
  start() {
    if (this.state !== 'ready') return;
    this.state = 'starting';
    const opening = this.sound.open();
    this.sound.wanted = true;
    this.sound.resume();
    // After a gesture the browser lets the sound run, though it may take a
    // while to open its output; a run whose output never runs goes without
    // the card, whose clock would otherwise stand still.
    opening.then(() => {
      this.sound.wanted = true;
      this.sound.resume();
      return this.sound.waitRunning(kAllowedWaitMs);
    }).then(() => {
      if (this.state === 'starting') this.run();
    });
  }

  run() {
    const module = this.module;
    this.state = 'running';
    this.sound.onRunning = null;
    this.exitCode = null;
    this.stdoutBytes = [];
    this.screenBytes = [];
    this.shownRecord = -1;
    this.heldMs = 0;
    this.heldSince = null;
    this.sound.held = false;
    module._WebHoldAtFrame(this.paused ? 1 : 0);
    this.sound.startRun((frames) => {
      const n = Math.min(frames, module._WebMaxSoundFrames());
      const at = module._WebRenderSound(n) >> 1;
      return module.HEAP16.subarray(at, at + 2 * n);
    });
    // A black picture until the first frame.
    this.screen.show(new ImageData(kScreenWidth, kScreenHeight));
    this.screen.context.fillRect(0, 0, kScreenWidth, kScreenHeight);
    this.lastFrameAt = performance.now();
    clearInterval(this.watchdog);
    this.watchdog = setInterval(() => this.watch(), kFramesStallMs);
    module.callMain(this.args);
    requestAnimationFrame(() => this.draw());
  }

  // The machine sleeps until `wake` is called. While animation frames come
  // the next one calls it, just before it draws the newest record, so that
  // the machine's frames, its sound's top-ups and the drawing share one task
  // an animation frame and the machine needs no timers. Where they stop (a
  // hidden page, a frame the browser stops drawing) the watchdog sees it
  // within kFramesStallMs and wakes the machine, whose sleeps then end by
  // timers until animation frames come again.
  sleep(ms, wake) {
    this.waking = wake;
    if (this.state === 'running' && !this.framesStalled()) return;
    this.wakeTimer = setTimeout(() => this.wake(), ms);
  }

  framesStalled() {
    return performance.now() - this.lastFrameAt > kFramesStallMs;
  }

  watch() {
    if (this.state !== 'running') {
      clearInterval(this.watchdog);
      if (this.waking) this.wake();  // a stopped run ends at its wake
    } else if (this.waking && this.framesStalled()) {
      this.wake();
    }
  }

  wake() {
    const wake = this.waking;
    if (!wake) return;
    this.waking = null;
    clearTimeout(this.wakeTimer);
    wake();
  }

  // On each animation frame, the machine's wake-up, then the newest record,
  // if it changed.
  draw() {
    if (this.state !== 'running') return;
    this.lastFrameAt = performance.now();
    this.wake();
    if (this.state !== 'running') return;
    const module = this.module;
    const taken = module._WebRecordsTaken();
    if (taken !== this.shownRecord) {
      this.shownRecord = taken;
      this.screen.showFrame(module.HEAPU8.buffer, module._WebFrameRgba());
    }
    requestAnimationFrame(() => this.draw());
  }

  // After the end, the intro again from its first frame, in a new instance.
  again() {
    if (this.state !== 'ended') return;
    this.state = 'starting';
    clearTimeout(this.blinkTimer);
    this.sound.wanted = true;
    this.sound.resume();
    this.load().then(() => {
      if (this.state === 'starting') this.run();
    }, () => {});  // shown by load
  }

  // Safe in every state: loading (the fetch is called off), starting,
  // running (the instance ends at its next wait), ended, failed, stopped.
  stop() {
    if (this.state === 'stopped') return;
    this.state = 'stopped';
    clearTimeout(this.blinkTimer);
    clearTimeout(this.controlTimer);
    if (this.fetching) this.fetching.abort();
    document.removeEventListener('securitypolicyviolation', this.onViolation);
    this.unlisten();
    this.sound.close();
    this.screen.remove();
  }

  // ---- Keys, taps and fullscreen.

  sendKey(code, pressed) {
    const module = this.module;
    const name = module._WebKeyName();
    const length = Math.min(code.length, 63);
    for (let i = 0; i < length; i++) module.HEAPU8[name + i] = code.charCodeAt(i) & 0x7F;
    module.HEAPU8[name + length] = 0;
    module._WebKey(pressed ? 1 : 0);
  }

  toggleFullscreen() {
    const whole = this.element === document.body ? document.documentElement : this.element;
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else if (whole.requestFullscreen) {
      whole.requestFullscreen().catch(() => {});
    }
  }

  // Whether the event is the control's own: Enter or Space on it clicks it.
  forControl(event) {
    return event.target === this.screen.control && kButtonKeys.has(event.code);
  }

  keyDown(event) {
    this.sound.resume();
    if (this.forControl(event)) return;
    const focusKey = kFocusKeys.has(event.code);
    if (this.state === 'ready' || this.state === 'ended') {
      if (event.code === 'Tab') return;
      this.swallowed.add(event.code);  // the starting key does not reach the port
      event.preventDefault();
      if (this.state === 'ready') this.start();
      else this.again();
      return;
    }
    if (this.state !== 'running' && this.state !== 'starting') return;
    if (event.code !== 'Tab') event.preventDefault();
    if (event.repeat) return;  // a PC repeats the make code the port already holds
    // As a PC's keyboard handler pauses a program: the Pause key holds it,
    // the next key lets it go on, and neither reaches the port.
    if (this.paused && !focusKey) {
      this.swallowed.add(event.code);
      this.resume();
      return;
    }
    if (event.code === 'Pause') {
      this.swallowed.add(event.code);
      this.pause();
      return;
    }
    const altEnter = event.altKey && (event.code === 'Enter' || event.code === 'NumpadEnter');
    if (event.code === 'F11' || altEnter) {
      this.swallowed.add(event.code);
      this.toggleFullscreen();
      return;
    }
    if (this.state === 'running') this.sendKey(event.code, true);
  }

  keyUp(event) {
    if (this.forControl(event)) return;
    if (this.swallowed.delete(event.code)) {
      event.preventDefault();
      return;
    }
    if (this.state !== 'running') return;
    if (event.code !== 'Tab') event.preventDefault();
    this.sendKey(event.code, false);
  }

  click() {
    this.sound.resume();
    if (this.state === 'ready') this.start();
    else if (this.state === 'ended') this.again();
  }

  // The element's events; the whole window's when it is the page's body.
  listen() {
    const whole = this.element === document.body;
    const target = whole ? window : this.element;
    if (!whole && this.element.tabIndex < 0) this.element.tabIndex = 0;
    const control = this.screen.control;
    this.handlers = [
      [target, 'keydown', (event) => this.keyDown(event)],
      [target, 'keyup', (event) => this.keyUp(event)],
      [target, 'click', () => this.click()],
      [target, 'dblclick', () => this.toggleFullscreen()],
      [target, 'pointermove', () => this.pointerMoved()],
      [target, 'pointerdown', () => this.pointerMoved()],
      [control, 'click', (event) => this.controlClicked(event)],
      [control, 'dblclick', (event) => event.stopPropagation()],
      [control, 'focus', () => this.updateControl()],
      [control, 'blur', () => this.updateControl()],
      [window, 'resize', () => this.screen.layout()],
      [document, 'fullscreenchange', () => this.screen.layout()],
    ];
    for (const [on, type, handler] of this.handlers) on.addEventListener(type, handler);
    if (!whole && typeof ResizeObserver === 'function') {
      this.resizing = new ResizeObserver(() => this.screen.layout());
      this.resizing.observe(this.element);
    }
  }

  unlisten() {
    for (const [on, type, handler] of this.handlers) on.removeEventListener(type, handler);
    if (this.resizing) this.resizing.disconnect();
  }
}

// Puts an intro into `element` and returns its player, an EventTarget:
//   frame       the frames finished in this run
//   snapshot()  the record shown: display memory, then the palette, as the
//               capture's --dump writes them (after frame k record k; in
//               the exit wait the Esc frame's, record k + 1)
//   stdout      what the run wrote to standard output
//   exitCode    null until the run ends
//   audio       the sound output's counts
//   state       loading, ready, starting, running, ended, failed, stopped
//   pause(), resume(), paused
//               holds the run, picture and sound, on its own timeline, and
//               lets it go on; before the first frame, holds at that frame
//   muted, volume (0 to 1)
//               the output's, the card running on whatever they are
//   stop()      ends this intro and takes it out of the page
// and its events: statechange (detail {state, paused}) when either changes,
// ended (detail the exit code), volumechange.
// Options: args (the command line), autostart (run without waiting for a
// gesture where the browser lets sound play), gesture (the embedding page's
// own gesture started it: it runs once loaded), onExit(code).
export function startIntro(element, options = {}) {
  const player = new EventTarget();
  const intro = new Intro(element, options, player);
  const sound = intro.sound;
  const live = () => intro.module !== null && (intro.state === 'running' || intro.state === 'ended');
  Object.defineProperties(player, Object.getOwnPropertyDescriptors({
    get frame() { return live() ? intro.module._WebFramesDone() : 0; },
    snapshot() {
      if (!live()) return new Uint8Array(0);
      const record = intro.module._WebRecord();
      return intro.module.HEAPU8.slice(record, record + intro.module._WebRecordBytes());
    },
    get stdout() { return Uint8Array.from(intro.stdoutBytes); },
    get exitCode() { return intro.exitCode; },
    get state() { return intro.state; },
    get paused() { return intro.paused; },
    pause() { intro.pause(); },
    resume() { intro.resume(); },
    get muted() { return intro.muted; },
    set muted(muted) { intro.setVolume(intro.volume, Boolean(muted)); },
    get volume() { return intro.volume; },
    set volume(volume) {
      const value = Number(volume);
      if (!(value >= 0 && value <= 1)) throw new RangeError(`novaris: the volume is from 0 to 1, not ${volume}`);
      intro.setVolume(value, intro.muted);
    },
    audio: {
      get sampleRate() { return sound.context ? sound.context.sampleRate : 0; },
      get contextState() { return sound.context ? sound.context.state : 'none'; },
      get played() { return sound.played; },
      get queued() { return sound.posted - sound.played; },
      get underruns() { return sound.underruns; },
      get underrunsAt() { return sound.underrunsAt.slice(); },
      get latencyMs() { return sound.latencyMs(); },
      get levels() { return sound.levels.slice(); },
      get levelsFrom() { return sound.levelsFrom; },
      levelBlockSeconds: kLevelBlockSeconds,
    },
    stop() { intro.stop(); },
  }));
  return player;
}
