// novaris-capture: the intro on the virtual host, frame-exact and as fast
// as the machine allows, written to files: records of the display, PNGs,
// the sound, a video with sound, the card's register log.
#include <cmath>
#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <string>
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
#include "capture/video_module.h"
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

// With --loudness: the recorded sound measured over a first run of its
// own (the run is the same every time), and the gain that brings it to the
// loudness asked for, reported on standard error.
double LoudnessGainOf(const Options& options, std::vector<char*>& introArgv) {
  VirtualRun run = options.run;
  RecordingSpan span(options.fromFrame);
  LoudnessMeter meter;
  run.onFrame = [&](uint32_t frame) {
    span.FrameEnded(frame, VirtualNanos());
    if (CaptureFailed()) EndProgram(1);
  };
  run.onTextMode = nullptr;
  run.onSound = [&](const int16_t* stereo, size_t frames) {
    const size_t skip = span.SoundToSkip(frames);
    meter.Add(stereo + skip * kMusicChannels, frames - skip);
  };
  if (RunVirtual(run, static_cast<int>(introArgv.size() - 1), introArgv.data()) == 1) {
    EndProgram(1);
  }
  const LoudnessFigures figures = meter.Figures();
  const double gain = LoudnessGain(figures, options.loudness);
  if (!std::isfinite(figures.integrated)) {
    std::fputs("novaris-capture: the sound is silent: no gain\n", stderr);
  } else {
    std::fprintf(stderr,
                 "novaris-capture: the sound measures %.1f LUFS, true peak %.1f dBTP; "
                 "gain %+.2f dB for %.1f LUFS\n",
                 figures.integrated, figures.truePeak, gain, options.loudness);
  }
  return gain;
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
  if (!options.dumpPath.empty()) outputs.push_back(std::make_unique<RecordDump>(options.dumpPath));
  return outputs;
}

// The names the outputs are written under, for the line that lists them.
std::vector<std::string> OutputNames(const Options& options) {
  std::vector<std::string> names;
  for (const std::string* path : {&options.pngDir, &options.videoPath, &options.wavPath,
                                  &options.droPath, &options.dumpPath}) {
    if (!path->empty()) names.push_back(*path);
  }
  return names;
}

// After Ctrl+C, the frame just ended is the run's last, as --frames would
// make it: the run reads its limit once the frame's sound is out.
void StopAfterThisFrameIfInterrupted(VirtualRun& run, uint32_t frame) {
  if (RunInterrupted() && (run.stopAfterFrame == 0 || run.stopAfterFrame > frame)) {
    run.stopAfterFrame = frame;
  }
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
  const double gain = options.loudnessGiven ? LoudnessGainOf(options, introArgv) : 0.0;

  const uint32_t lastFrame = KnownLastFrame(options);
  Outputs outputs = OutputsOf(options, lastFrame);
  bool takesSound = false;
  for (auto& output : outputs) {
    if (!output->Open()) return 1;  // the ones opened before leave nothing
    takesSound = takesSound || output->TakesSound();
  }

  // What the outputs get of the run: from the first frame recorded on.
  RecordingSpan span(options.fromFrame);
  if (span.started()) {
    for (auto& output : outputs) output->Begin(span.start());
  }
  auto record = [&](const CapturedFrame& frame) {
    if (!span.Records(frame.number)) return;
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
    StopAfterThisFrameIfInterrupted(options.run, frame);
  };
  // The exit sequence's last picture: what the display showed from the
  // start of the Esc frame through the fade.
  options.run.onTextMode = [&](uint32_t frame) { record({frame, frameStartTick}); };
  RunEnd end;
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
  // Everything is written out before anything takes its name; the first
  // failure leaves the rest unnamed.
  for (auto& output : outputs) {
    if (whole) {
      whole = output->Finish(end);
    } else {
      output->Fail();
    }
  }
  if (!whole) return 1;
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
