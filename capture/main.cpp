// novaris-capture: the intro on the virtual host, frame-exact and as fast
// as the machine allows, written to files: records of the display, PNGs,
// the sound, a video with sound, the card's register log.
#include <csignal>
#include <cstdio>
#include <memory>

#include "capture/dro_writer.h"
#include "capture/failure.h"
#include "capture/options.h"
#include "capture/output_file.h"
#include "capture/png_series.h"
#include "capture/progress.h"
#include "capture/sound_file.h"
#include "capture/ticks.h"
#include "capture/video_writer.h"
#include "hosts/shared/standard_descriptors.h"
#include "hosts/virtual/virtual.h"
#include "machine/machine.h"
#include "machine/music_inspect.h"
#include "machine/run.h"
#include "music/song.h"

namespace {

int WriteSong(const std::string& path) {
  OutputFile song;
  if (!song.Open(path) || !song.Write(Song, kSongBytes) || !song.Commit()) return 1;
  return 0;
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

  Options options = ParseOptions(argc, argv);
  if (!options.songPath.empty()) return WriteSong(options.songPath);

  const uint32_t lastFrame = KnownLastFrame(options);

  OutputFile dump;
  if (!options.dumpPath.empty() && !dump.Open(options.dumpPath)) return 1;

  SoundFile wav;
  if (!options.wavPath.empty()) {
    // The longest the sound can last when the end is known: the frames,
    // then the exit sequence's fade and wait, with a wide margin.
    const double bound = lastFrame != 0 ? lastFrame / kVgaRefreshHz + 60.0 : 0.0;
    if (!wav.Open(options.wavPath, bound)) return 1;
  }

  std::unique_ptr<OrderedWork> pngWork;
  PngSeries pngs;
  if (!options.pngDir.empty()) {
    const unsigned workers = OrderedWork::DefaultWorkers(16);
    pngWork = std::make_unique<OrderedWork>(workers, 4 * workers);
    if (!pngs.Open(options.pngDir, options.every, options.pngSize, pngWork.get())) return 1;
  }

  VideoWriter video;
  if (options.videoKind != VideoKind::kNone &&
      !video.Open(options.videoPath, options.videoKind, options.videoSize)) {
    return 1;
  }

  DroWriter dro;
  if (!options.droPath.empty()) {
    if (!dro.Open(options.droPath)) return 1;
    FmCardSetWriteObserver(
        [&dro](uint64_t clock, uint8_t reg, uint8_t value) { dro.Add(clock, reg, value); });
  }

  const bool withVideo = options.videoKind != VideoKind::kNone;
  int64_t lastTick = -1;       // the last frame's start in video ticks
  int64_t frameStartTick = 0;  // where the frame under way began
  DisplayRecord displayRecord;
  auto record = [&](uint32_t frame, int64_t tick) {
    if (dump.IsOpen()) {
      MachineRecordDisplay(&displayRecord);
      dump.Write(&displayRecord, kDisplayRecordBytes);
    }
    pngs.Add(frame);
    if (withVideo) {
      lastTick = std::max(tick, lastTick + 1);
      video.AddFrame(lastTick);
    }
  };

  Progress progress(lastFrame, stderr);
  options.run.onFrame = [&](uint32_t frame) {
    // The frame began one refresh before now.
    const int64_t now = NanosToTicks(VirtualNanos());
    record(frame, now - 1);
    frameStartTick = now;
    progress.Update(frame);
    if (CaptureFailed()) EndProgram(1);
  };
  // The exit sequence's last picture: what the display showed from the
  // start of the Esc frame through the fade.
  options.run.onTextMode = [&](uint32_t frame) { record(frame, frameStartTick); };
  uint64_t soundFrames = 0;
  if (!options.wavPath.empty() || withVideo) {
    options.run.onSound = [&](const int16_t* stereo, size_t frames) {
      if (!options.wavPath.empty()) wav.Write(stereo, frames);
      if (withVideo) video.AddSound(stereo, frames);
      soundFrames += frames;
      if (CaptureFailed()) EndProgram(1);
    };
  }

  std::vector<char*> introArgv;
  for (std::string& arg : options.introArgs) introArgv.push_back(arg.data());
  introArgv.push_back(nullptr);
  const int code =
      RunVirtual(options.run, static_cast<int>(introArgv.size() - 1), introArgv.data());
  const uint64_t endClock = FmCardSampleClock();
  FmCardSetWriteObserver(nullptr);
  progress.Finish();

  // Everything is written out before anything takes its name; the first
  // failure leaves the rest under their temporary names, which go.
  pngWork.reset();
  if (CaptureFailed()) return 1;
  if (withVideo && !video.Commit(std::max(SamplesToTicks(soundFrames), lastTick + 1))) return 1;
  if (!options.wavPath.empty() && !wav.Commit()) return 1;
  if (!options.droPath.empty() && !dro.Commit(endClock)) return 1;
  if (dump.IsOpen() && !dump.Commit()) return 1;
  return code;
}
