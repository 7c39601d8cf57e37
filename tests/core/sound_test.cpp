// The intro's sound on the virtual backend: the song from the first frame,
// and the Esc path with and without a card.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "machine/music_inspect.h"
#include "tests/support/harness.h"

namespace {

struct Heard {
  CaptureResult result;
  std::vector<int16_t> left;  // the card is one OPL2: both channels carry it
  uint64_t nanos = 0;         // virtual time at the end of the run
};

Heard Listen(VirtualRun run) {
  Heard heard;
  run.onSound = [&](const int16_t* stereo, size_t frames) {
    for (size_t i = 0; i < frames; ++i) heard.left.push_back(stereo[2 * i]);
  };
  heard.result = Capture(run, {}, [](uint32_t) { return false; });
  heard.nanos = VirtualNanos();
  return heard;
}

// Root-mean-square level of the samples in [from, to) seconds.
double Rms(const std::vector<int16_t>& s, double from, double to) {
  size_t a = size_t(from * kMusicSampleRate), b = std::min(s.size(), size_t(to * kMusicSampleRate));
  double sum = 0;
  for (size_t i = a; i < b; ++i) sum += double(s[i]) * s[i];
  return b > a ? std::sqrt(sum / double(b - a)) : 0;
}

constexpr uint32_t kEscFrame = 701;  // Esc read in frame 701: 700 frames done
const double kEscSeconds = 700 / kVgaRefreshHz;
// The search for the card, at start-up and again on Esc: one port with the
// card at 0x388, all nine without one.
const double kPortSeconds = kMusicDetectPortUs / 1e6;

TEST(Sound, SongPlaysFromStartUpAndFadesForTwoSecondsOnEsc) {
  VirtualRun run;
  run.keys = {{kEscFrame, 1}};
  Heard h = Listen(run);
  ASSERT_EQ(h.result.exitCode, 0);
  ASSERT_TRUE(h.result.textMode);
  const double total = double(h.left.size()) / kMusicSampleRate;
  // Two searches that find the card at its first port, and the 2 s fade.
  EXPECT_NEAR(total, 2 * kPortSeconds + kEscSeconds + 2.0, 0.001);
  EXPECT_NEAR(total, static_cast<double>(h.nanos) / 1e9, 1.0 / kMusicSampleRate + 1e-9);

  EXPECT_GT(Rms(h.left, 0.0, 1.0), 300) << "the song is heard within the first second";
  const double before = Rms(h.left, kEscSeconds - 2.0, kEscSeconds);
  const double fadeStart = total - 2.0;
  // Loudness in quarter seconds over the fade. Each step takes every heard
  // operator one 63rd of its level further down the chip's attenuation
  // scale (0.75 dB a unit), so a full-level operator loses about 3.4 dB a
  // quarter second; the stop comes after about 36 of 63 steps, while the
  // song is quiet but still heard.
  std::vector<double> quarters;
  for (int q = 0; q < 8; ++q) {
    quarters.push_back(Rms(h.left, fadeStart + q * 0.25, fadeStart + (q + 1) * 0.25));
  }
  for (int q = 1; q < 8; ++q) EXPECT_LT(quarters[q], quarters[q - 1] * 1.05) << q;
  EXPECT_LT(quarters[7], 0.25 * quarters[0]);
  EXPECT_LT(quarters[7], 0.25 * before);
  EXPECT_GT(quarters[7], 0.01 * before) << "the song is cut off before it has faded out";
  EXPECT_GT(quarters[7], 20.0);

  // Once stopped the card is silent.
  std::vector<int16_t> after(2 * 4410);
  MusicRender(after.data(), 4410);
  for (int16_t v : after) ASSERT_EQ(v, 0);
  EXPECT_EQ(MusicCurrentState(), MusicState::kIdle);
}

TEST(Sound, WithoutACardTheIntroIsSilentAndLeavesAfterTheSearchAlone) {
  VirtualRun run;
  run.keys = {{kEscFrame, 1}};
  run.card = false;
  Heard h = Listen(run);
  ASSERT_EQ(h.result.exitCode, 0);
  EXPECT_TRUE(h.result.textMode);
  // Two searches of all nine ports, and no 2-second wait.
  EXPECT_NEAR(static_cast<double>(h.nanos) / 1e9, 2 * 9 * kPortSeconds + kEscSeconds, 0.001);
  for (int16_t v : h.left) ASSERT_EQ(v, 0);
}

TEST(Sound, FarewellStopsTheSongBeforeTextMode) {
  VirtualRun run;
  run.keys = {{kEscFrame, 1}};
  MusicState atTextMode = MusicState::kPlaying;
  bool keyOn = true;
  VirtualRun listened = run;
  listened.onTextMode = [&](uint32_t) {
    atTextMode = MusicCurrentState();
    keyOn = false;
    for (uint8_t channel = 0; channel < 9; ++channel) {
      keyOn = keyOn || (FmCardRegister(static_cast<uint8_t>(0xB0 + channel)) & 0x20) != 0;
    }
  };
  // Capture() keeps onTextMode for its records; run the intro directly.
  ResetIntroGlobals();
  testing::internal::CaptureStdout();
  char name[] = "novaris";
  char* argv[] = {name, nullptr};
  EXPECT_EQ(RunVirtual(listened, 1, argv), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(atTextMode, MusicState::kIdle) << "the song is stopped by the exit sequence itself";
  EXPECT_FALSE(keyOn) << "and the card is silent when the display goes to text mode";
}

// The main loop's other end leaves without the exit sequence; the machine's
// end of the program, which every host runs, stops the song.
TEST(Sound, TheLinesEndStopsTheSongToo) {
  VirtualRun run;
  run.keys = {{60, 0}};
  MusicState lastFrame = MusicState::kIdle;
  run.onFrame = [&](uint32_t) { lastFrame = MusicCurrentState(); };
  ResetIntroGlobals();
  char name[] = "novaris";
  char* argv[] = {name, nullptr};
  EXPECT_EQ(RunVirtual(run, 1, argv), 0);
  EXPECT_EQ(VirtualFramesDone(), 64u) << "the run ends at the first line's end";
  EXPECT_EQ(lastFrame, MusicState::kPlaying) << "the song played up to the end";
  EXPECT_EQ(MusicCurrentState(), MusicState::kIdle);
}

TEST(Sound, IdentificationLineComesBeforeAnythingElse) {
  VirtualRun run;
  run.keys = {{3, 1}};
  CaptureResult r = Capture(run, {"/#"}, [](uint32_t) { return false; });
  const std::string ident = std::string("- ") + kMusicPlayerIdent + "\r\n";
  ASSERT_GE(r.output.size(), ident.size());
  EXPECT_EQ(r.output.substr(0, ident.size()), ident);
  EXPECT_EQ(r.output.size(), ident.size() + 145);
  CaptureResult plain = Capture(run, {"/#", "x"}, [](uint32_t) { return false; });
  EXPECT_EQ(plain.output.size(), 145u);
}

}  // namespace
