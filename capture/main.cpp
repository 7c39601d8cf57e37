// novaris-capture: the intro on the virtual host, frame-exact and as fast
// as the machine allows, written to files: records of the display, PNGs,
// the sound, a video with sound, the card's register log.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "capture/dro_writer.h"
#include "capture/failure.h"
#include "capture/interrupt.h"
#include "capture/loudness.h"
#include "capture/options.h"
#include "capture/output.h"
#include "capture/output_file.h"
#include "capture/png_series.h"
#include "capture/progress.h"
#include "capture/record_dump.h"
#include "capture/recording_span.h"
#include "capture/sound_file.h"
#include "capture/ticks.h"
#include "capture/vgm_writer.h"
#include "capture/video_module.h"
#include "hosts/shared/png_library.h"
#include "hosts/shared/standard_descriptors.h"
#include "hosts/virtual/virtual.h"
#include "music/song.h"
#include "platform/host.h"

namespace {

using Outputs = std::vector<std::unique_ptr<CaptureOutput>>;

int WriteSong(const std::string& path) {
  OutputFile song;
  if (!song.Open(path) || !song.Write(Song, kSongBytes) || !song.Commit()) return 1;
  return 0;
}

// The --video output: the kind's writer, from the video module, loaded now
// (it throws when it cannot be). The previews have no size of their own
// unless one is given.
std::unique_ptr<CaptureOutput> VideoOutputOf(const Options& options) {
  const bool preview = TraitsOf(options.videoKind).writer != VideoWriterKind::kFfmpeg;
  const Size size = preview && !options.videoSizeGiven ? Size{} : options.videoSize;
  return NewVideoWriter({options.videoPath, options.videoKind, size, options.videoQuality});
}

// Standard output sent to /dev/null while this lives, then put back: the
// intro's bytes come out of one run only.
class StdoutSilenced {
 public:
  StdoutSilenced() : saved_(dup(STDOUT_FILENO)) {
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ < 0 || null < 0 || dup2(null, STDOUT_FILENO) < 0) {
      const int error = errno;
      if (null >= 0) close(null);
      Restore();
      throw std::system_error(error, std::generic_category(), "cannot set standard output aside");
    }
    close(null);
  }
  ~StdoutSilenced() { Restore(); }
  StdoutSilenced(const StdoutSilenced&) = delete;
  StdoutSilenced& operator=(const StdoutSilenced&) = delete;

 private:
  void Restore() {
    if (saved_ < 0) return;
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    saved_ = -1;
  }
  int saved_;
};

// What the measuring run found: the gain, and the frame a Ctrl+C ended it
// with (0: none did), where the recording's run then ends too.
struct Measure {
  double gain = 0;
  uint32_t interruptedAt = 0;
  bool failed = false;  // the run failed, as reported
};

// After Ctrl+C, the frame just ended is the run's last, as --frames would
// make it: the run reads its limit once the frame's sound is out. True
// when it set the limit.
bool StopAfterThisFrameIfInterrupted(VirtualRun& run, uint32_t frame) {
  if (RunInterrupted() && (run.stopAfterFrame == 0 || run.stopAfterFrame > frame)) {
    run.stopAfterFrame = frame;
    return true;
  }
  return false;
}

// With --loudness: the recorded sound measured over a first run of its
// own (the run is the same every time), and the gain that brings it to the
// loudness asked for, reported on standard error. The intro's standard
// output is the recording run's alone. Ctrl+C ends this run as it ends the
// recording's.
Measure MeasureLoudness(const Options& options, std::vector<char*>& introArgv) {
  VirtualRun run = options.run;
  RecordingSpan span(options.fromFrame);
  LoudnessMeter meter;
  Measure measure;
  run.onFrame = [&](uint32_t frame) {
    span.FrameEnded(frame, VirtualNanos());
    if (CaptureFailed()) EndProgram(1);
    if (StopAfterThisFrameIfInterrupted(run, frame)) measure.interruptedAt = frame;
  };
  run.onTextMode = nullptr;
  run.onSound = [&](const int16_t* stereo, size_t frames) {
    const size_t skip = span.SoundToSkip(frames);
    meter.Add(stereo + skip * kMusicChannels, frames - skip);
  };
  int code = 0;
  {
    const StdoutSilenced silenced;
    code = RunVirtual(run, static_cast<int>(introArgv.size() - 1), introArgv.data());
  }
  if (code == 1) {
    measure.failed = true;
    return measure;
  }
  const LoudnessFigures figures = meter.Figures();
  measure.gain = LoudnessGain(figures, options.loudness);
  std::fprintf(stderr, "novaris-capture: %s\n", LoudnessReport(figures, options.loudness).c_str());
  return measure;
}

// The outputs the options ask for, in the order they are finished.
Outputs OutputsOf(const Options& options, uint32_t lastFrame) {
  Outputs outputs;
  if (!options.pngDir.empty()) {
    outputs.push_back(std::make_unique<PngSeries>(options.pngDir, options.every, options.pngSize));
  }
  if (options.videoKind != VideoKind::kNone) outputs.push_back(VideoOutputOf(options));
  if (!options.wavPath.empty()) {
    // The longest the sound can last when the end is known: the frames,
    // then the exit sequence's fade and wait, with a wide margin.
    const double bound = lastFrame != 0 ? lastFrame / kVgaRefreshHz + 60.0 : 0.0;
    outputs.push_back(std::make_unique<SoundFile>(options.wavPath, bound));
  }
  if (!options.droPath.empty()) outputs.push_back(std::make_unique<DroWriter>(options.droPath));
  if (!options.vgmPath.empty()) outputs.push_back(std::make_unique<VgmWriter>(options.vgmPath));
  if (!options.dumpPath.empty()) outputs.push_back(std::make_unique<RecordDump>(options.dumpPath));
  return outputs;
}

// The names the outputs are written under, for the line that lists them.
std::vector<std::string> OutputNames(const Options& options) {
  std::vector<std::string> names;
  for (const std::string* path : {&options.pngDir, &options.videoPath, &options.wavPath,
                                  &options.droPath, &options.vgmPath, &options.dumpPath}) {
    if (!path->empty()) names.push_back(*path);
  }
  return names;
}

// The line for a recording that got no frame (or, `noFrame` false, no
// sound), which writes nothing.
std::string NothingRecordedLine(const Options& options, bool noFrame) {
  const std::string done = std::to_string(VirtualFramesDone());
  std::string line = RunInterrupted() ? "stopped by Ctrl+C at the end of frame " + done
                                      : "the run ended after frame " + done;
  if (noFrame && VirtualFramesDone() == 0) {
    line = "the run ended before its first frame";
  } else if (noFrame) {
    line += ", before frame " + std::to_string(options.fromFrame) + " where the recording starts";
  } else {
    line += " with no sound in the recording";
  }
  line += ": nothing written to ";
  const std::vector<std::string> names = OutputNames(options);
  for (size_t i = 0; i < names.size(); ++i) line += (i != 0 ? ", " : "") + names[i];
  return line;
}

// The outputs' failures (out of memory) are reported as the capture's own,
// once, and end the run as a failed write does.
template <typename Step>
void OwnFailuresEndTheRun(Step step) {
  try {
    step();
  } catch (...) {
    ReportUnexpected(std::current_exception());
    EndProgram(1);
  }
}

int Capture(int argc, char** argv) {
  Options options = ParseOptions(argc, argv);
  if (!options.songPath.empty()) return WriteSong(options.songPath);

  std::vector<char*> introArgv;
  for (std::string& arg : options.introArgs) introArgv.push_back(arg.data());
  introArgv.push_back(nullptr);
  // The libraries only some outputs load: missing, they end the capture
  // before any run.
  if (!options.wavPath.empty()) LoadSoundFileLibrary();
  if (!options.pngDir.empty()) Png();
  const Measure measure = options.loudnessGiven ? MeasureLoudness(options, introArgv) : Measure{};
  if (measure.failed) return 1;
  const double gain = measure.gain;
  // A Ctrl+C in the measuring run ended it; the recording's run ends in the
  // same frame, and a Ctrl+C from now on is the second.
  const bool interruptTaken = RunInterrupted();
  if (measure.interruptedAt != 0) options.run.stopAfterFrame = measure.interruptedAt;

  const uint32_t lastFrame = KnownLastFrame(options);
  Outputs outputs = OutputsOf(options, lastFrame);
  bool takesSound = false;
  for (auto& output : outputs) {
    if (!output->Open()) return 1;  // the ones opened before leave nothing
    takesSound = takesSound || output->TakesSound();
  }

  // Once the outputs are open, a second Ctrl+C leaves the PNGs already named.
  if (!options.pngDir.empty()) {
    SayOnSecondInterrupt("stopped by a second Ctrl+C: nothing written but the PNGs already in " +
                         options.pngDir);
  }

  // What the outputs get of the run: from the first frame recorded on.
  RecordingSpan span(options.fromFrame);
  if (span.started()) {
    for (auto& output : outputs) output->Begin(span.start());
  }
  RunEnd end;
  auto record = [&](const CapturedFrame& frame) {
    if (!span.Records(frame.number)) return;
    ++end.frames;
    const CapturedFrame recorded{frame.number, span.Tick(frame.tick)};
    OwnFailuresEndTheRun([&] {
      for (auto& output : outputs) output->AddFrame(recorded);
    });
  };
  std::vector<int16_t> gained;  // the sound after the --loudness gain

  int64_t frameStartTick = 0;  // where the frame under way began
  Progress progress(lastFrame, stderr);
  options.run.onFrame = [&](uint32_t frame) {
    // The frame began one refresh before now.
    const int64_t now = NanosToTicks(VirtualNanos());
    record({frame, now - 1});
    frameStartTick = now;
    if (span.FrameEnded(frame, VirtualNanos())) {
      for (auto& output : outputs) output->Begin(span.start());
    }
    progress.Update(frame);
    if (CaptureFailed()) EndProgram(1);
    if (!interruptTaken) StopAfterThisFrameIfInterrupted(options.run, frame);
  };
  // The exit sequence's last picture: what the display showed from the
  // start of the Esc frame through the fade.
  options.run.onTextMode = [&](uint32_t frame) { record({frame, frameStartTick}); };
  if (takesSound) {
    options.run.onSound = [&](const int16_t* stereo, size_t frames) {
      const size_t skip = span.SoundToSkip(frames);
      stereo += skip * kMusicChannels;
      frames -= skip;
      if (frames == 0) return;
      if (options.loudnessGiven) {
        gained.resize(frames * kMusicChannels);
        ApplyGain(stereo, gained.data(), gained.size(), gain);
        stereo = gained.data();
      }
      OwnFailuresEndTheRun([&] {
        for (auto& output : outputs) output->AddSound(stereo, frames);
      });
      end.soundFrames += frames;
      if (CaptureFailed()) EndProgram(1);
    };
  }

  const int code =
      RunVirtual(options.run, static_cast<int>(introArgv.size() - 1), introArgv.data());
  progress.Finish();
  end.endTick = span.Tick(NanosToTicks(VirtualNanos()));

  // The intro ends with 0 or 203; 1 is a failure already reported (an
  // output that could not be written, or the run's own). Then nothing
  // takes its name: the machine's state may not even be there to ask.
  bool whole = code != 1 && !CaptureFailed();
  // An output that got no frame, or no sound where it takes sound, is not
  // one: it is not named as written.
  const bool nothing = whole && (end.frames == 0 || (takesSound && end.soundFrames == 0));
  if (nothing) {
    std::fprintf(stderr, "novaris-capture: %s\n",
                 NothingRecordedLine(options, end.frames == 0).c_str());
    whole = false;
  }
  // Everything is written out before anything takes its name; the first
  // failure leaves the rest unnamed.
  for (auto& output : outputs) {
    if (whole) {
      whole = output->Finish(end);
    } else {
      output->Fail();
    }
  }
  // With nothing recorded the intro's own failure (203) stays its code.
  if (!whole) return nothing && code != 0 ? code : 1;
  if (RunInterrupted()) {
    std::fprintf(stderr, "novaris-capture: %s\n",
                 InterruptedLine(VirtualFramesDone(), OutputNames(options)).c_str());
    return kInterruptedExitCode;
  }
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything opens a file: a closed standard descriptor would
  // otherwise be taken by the first output and get the intro's text.
  if (!OpenStandardDescriptors()) return 1;
  // Writes to a closed pipe fail instead of killing the program: the
  // intro's own output ignores the failure, a capture output reports it.
  std::signal(SIGPIPE, SIG_IGN);
  RemoveTemporaryFilesOnSignals();
  StopRunOnInterrupt();
  try {
    return Capture(argc, argv);
  } catch (...) {
    // Out of memory, a thread that could not be started: one line, unless
    // the failure that caused it was already reported.
    ReportUnexpected(std::current_exception());
  }
  return 1;
}
