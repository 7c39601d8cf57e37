// The page's sound output: the card's samples through Web Audio.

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
