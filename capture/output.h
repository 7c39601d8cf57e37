// One of the capture's outputs, as the run sees it: opened before the run,
// handed every frame and all of the sound as the run goes, and at the end
// either finished (written out whole and given its name) or failed
// (nothing left under its name). The program keeps a list of them and
// treats each the same.
#pragma once

#include <cstddef>
#include <cstdint>

// A frame the display shows; its display and palette stand in the
// machine's display when the output is handed it.
struct CapturedFrame {
  uint32_t number;  // counted from 1
  int64_t tick;     // when it went up, in video ticks of virtual time (see ticks.h)
};

// Where the recording starts (--from): the frame, and the card's sample
// clock at that frame's start, where the sound handed to the outputs
// begins. Ticks and sound handed over count from there.
struct RecordingStart {
  uint32_t frame = 1;
  uint64_t soundClock = 0;
};

// What the outputs learn when the run has ended whole.
struct RunEnd {
  uint32_t frames = 0;       // the frames handed over
  uint64_t soundFrames = 0;  // the sound handed over in all, in frames
  int64_t endTick = 0;       // the run's end, in video ticks of the recording
};

class CaptureOutput {
 public:
  virtual ~CaptureOutput() = default;  // what is not finished leaves nothing behind

  // Before the run: makes the file or folder. False (reported) on failure.
  virtual bool Open() = 0;

  // Whether the output takes the sound: the run synthesizes the card's
  // sound only when one does.
  virtual bool TakesSound() const { return false; }

  // The start, before the first frame and sound are handed over: at the
  // end of the frame before it, or before the run for the first frame.
  virtual void Begin(const RecordingStart& /*start*/) {}

  // The machine's display as `frame`: the end of a frame, or the exit
  // sequence's last picture.
  virtual void AddFrame(const CapturedFrame& /*frame*/) {}

  // The next sound, interleaved stereo at the card's rate.
  virtual void AddSound(const int16_t* /*stereo*/, size_t /*frames*/) {}

  // After a whole run: writes out what is still pending and gives the
  // output its name. False (reported) on failure.
  virtual bool Finish(const RunEnd& end) = 0;

  // After a failed run, or when an output before this one could not be
  // finished: stops and leaves nothing under the output's name.
  virtual void Fail() = 0;
};
