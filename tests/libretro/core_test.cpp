// The libretro core under the tests' own frontend: its frames and sound
// are the capture's, Esc and the pad's Start lead to the text screen and
// the shutdown, and a second run in one load is refused while a fresh load
// runs afresh.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hosts/shared/text_font.h"
#include "hosts/shared/text_screen.h"
#include "platform/display_record.h"
#include "tests/libretro/frontend.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What novaris-capture writes for one run: its records, its sound and what
// the intro wrote to standard output.
struct Capture {
  std::vector<DisplayRecord> records;
  std::vector<int16_t> sound;
  std::string output;
};

Capture RunCapture(const std::string& options) {
  const fs::path dir =
      fs::temp_directory_path() / ("novaris-core-test-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string command = std::string(NOVARIS_CAPTURE) + " " + options + " --dump " +
                              (dir / "run.dump").string() + " --wav " + (dir / "run.wav").string() +
                              " >" + (dir / "out").string();
  Capture capture;
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  const std::string dump = ReadFile(dir / "run.dump");
  capture.records.resize(dump.size() / kDisplayRecordBytes);
  std::memcpy(capture.records.data(), dump.data(), capture.records.size() * kDisplayRecordBytes);
  // The WAV's samples: the "data" chunk after the RIFF header's chunks.
  const std::string wav = ReadFile(dir / "run.wav");
  for (size_t at = 12; at + 8 <= wav.size();) {
    uint32_t size = 0;
    std::memcpy(&size, wav.data() + at + 4, 4);
    if (wav.compare(at, 4, "data") == 0) {
      capture.sound.resize(size / 2);
      std::memcpy(capture.sound.data(), wav.data() + at + 8, capture.sound.size() * 2);
      break;
    }
    at += 8 + size + (size & 1);
  }
  capture.output = ReadFile(dir / "out");
  fs::remove_all(dir);
  return capture;
}

// A record as XRGB8888 pixels, each 6-bit component widened as the DAC
// does.
std::vector<uint32_t> Pixels(const DisplayRecord& record) {
  std::vector<uint32_t> pixels(kScreenBytes);
  for (size_t i = 0; i < kScreenBytes; ++i) {
    const uint8_t* rgb = &record.palette[3 * record.video[i]];
    uint32_t pixel = 0;
    for (int c = 0; c < 3; ++c) pixel = pixel << 8 | uint32_t((rgb[c] << 2) | (rgb[c] >> 4));
    pixels[i] = pixel;
  }
  return pixels;
}

bool SameFrame(const CoreFrame& frame, const std::vector<uint32_t>& expected, unsigned width,
               unsigned height) {
  if (frame.width != width || frame.height != height || frame.pixels.size() != expected.size()) {
    return false;
  }
  for (size_t i = 0; i < expected.size(); ++i) {
    if ((frame.pixels[i] & 0xFFFFFFu) != (expected[i] & 0xFFFFFFu)) return false;
  }
  return true;
}

// The frames the core shows while the intro searches for its card, before
// its first frame: the cleared display, black. Their count; 0 when they are
// not so, or the first frame never comes.
size_t SearchFrames(const Frontend& core, const Capture& capture) {
  const std::vector<uint32_t> first = Pixels(capture.records.at(0));
  const std::vector<uint32_t> black(kScreenBytes, 0);
  for (size_t k = 0; k < core.Frames().size(); ++k) {
    if (SameFrame(core.Frames()[k], first, kScreenWidth, kScreenHeight)) return k;
    if (!SameFrame(core.Frames()[k], black, kScreenWidth, kScreenHeight)) return 0;
  }
  return 0;
}

// After the search's frames, each frame the core gave is the capture's
// record of the same number, up to `count`.
void ExpectCaptureFrames(const Frontend& core, const Capture& capture, size_t count) {
  const size_t search = SearchFrames(core, capture);
  ASSERT_GT(search, 0u) << "the core's frames do not start with the search, then the first frame";
  ASSERT_GE(core.Frames().size(), search + count);
  ASSERT_GE(capture.records.size(), count);
  for (size_t k = 0; k < count; ++k) {
    ASSERT_TRUE(SameFrame(core.Frames()[search + k], Pixels(capture.records[k]), kScreenWidth,
                          kScreenHeight))
        << "frame " << k + 1 << " differs from the capture's";
  }
}

// The core's sound begins with the capture's, sample for sample.
bool SoundBegins(const Frontend& core, const Capture& capture) {
  return core.Sound().size() >= capture.sound.size() &&
         std::equal(capture.sound.begin(), capture.sound.end(), core.Sound().begin());
}

TEST(LibretroCore, DescribesItselfAsACoreWithoutContent) {
  Frontend core(NOVARIS_CORE);
  ASSERT_TRUE(core.Loaded()) << core.Error();
  EXPECT_EQ(core.ApiVersion(), unsigned{RETRO_API_VERSION});
  const retro_system_info system = core.SystemInfo();
  EXPECT_STREQ(system.library_name, "novaris");
  EXPECT_STREQ(system.library_version, NOVARIS_VERSION);
  EXPECT_TRUE(core.NoGameSupported());
  const retro_system_av_info av = core.AvInfo();
  EXPECT_DOUBLE_EQ(av.timing.fps, 70.086);
  EXPECT_DOUBLE_EQ(av.timing.sample_rate, 44100.0);
  EXPECT_EQ(av.geometry.base_width, 320u);
  EXPECT_EQ(av.geometry.base_height, 200u);
  EXPECT_GE(av.geometry.max_width, 720u);
  EXPECT_GE(av.geometry.max_height, 400u);
  EXPECT_FLOAT_EQ(av.geometry.aspect_ratio, 4.0f / 3.0f);
}

TEST(LibretroCore, FramesAndSoundAreTheCaptures) {
  constexpr size_t kFrames = 400;
  const Capture capture = RunCapture("--frames " + std::to_string(kFrames));
  Frontend core(NOVARIS_CORE);
  ASSERT_TRUE(core.Loaded()) << core.Error();
  ASSERT_TRUE(core.Start());
  EXPECT_EQ(core.PixelFormat(), RETRO_PIXEL_FORMAT_XRGB8888);
  for (size_t k = 0; k < kFrames; ++k) core.Run();
  // The card's search takes a few frames of its own (its waits), before the
  // intro's first.
  const size_t search = SearchFrames(core, capture);
  EXPECT_GT(search, 0u);
  EXPECT_LT(search, 10u);
  for (size_t k = 0; k < search; ++k) core.Run();
  ExpectCaptureFrames(core, capture, kFrames);
  ASSERT_EQ(core.Sound().size(), capture.sound.size());
  EXPECT_TRUE(core.Sound() == capture.sound) << "the core's sound differs from the capture's";
  EXPECT_FALSE(core.ShutdownAsked());
  core.Stop();
}

// Esc from the keyboard, or the pad's Start, read in frame kEscFrame; a
// tap is pressed and released before that frame, and is read all the same.
struct EscWay {
  const char* name;
  bool pad;
  bool tap;
};

class LibretroEsc : public testing::TestWithParam<EscWay> {};

TEST_P(LibretroEsc, LeadsToTheTextScreenAndTheShutdown) {
  constexpr size_t kEscFrame = 150;
  const Capture capture = RunCapture("--esc-at " + std::to_string(kEscFrame));
  ASSERT_EQ(capture.records.size(), kEscFrame);  // the last: the Esc frame
  Frontend core(NOVARIS_CORE);
  ASSERT_TRUE(core.Loaded()) << core.Error();
  ASSERT_TRUE(core.Start());
  for (size_t k = 1; k < kEscFrame; ++k) core.Run();
  const size_t search = SearchFrames(core, capture);
  ASSERT_GT(search, 0u);
  for (size_t k = 0; k < search; ++k) core.Run();
  if (GetParam().pad) {
    core.HoldButton(RETRO_DEVICE_ID_JOYPAD_START, true);
  } else {
    core.Key(true, RETROK_ESCAPE);
    if (GetParam().tap) core.Key(false, RETROK_ESCAPE);
  }
  // The fade's two seconds, then the text screen.
  for (int k = 0; k < 400 && core.Geometries().empty(); ++k) {
    core.Run();
    if (k == 2) {
      core.HoldButton(RETRO_DEVICE_ID_JOYPAD_START, false);
      core.Key(false, RETROK_ESCAPE);
    }
  }
  ASSERT_EQ(core.Geometries().size(), 1u) << "no geometry change to the text screen";
  const Frontend::Geometry geometry = core.Geometries()[0];
  EXPECT_EQ(geometry.width, 720u);
  EXPECT_EQ(geometry.height, 400u);
  EXPECT_FLOAT_EQ(geometry.aspect, 4.0f / 3.0f);
  ExpectCaptureFrames(core, capture, kEscFrame - 1);
  // Meanwhile the Esc frame stays on the display, one frame of it for each
  // frame of the two seconds' wait.
  const std::vector<uint32_t> escFrame = Pixels(capture.records[kEscFrame - 1]);
  const size_t fadeFrames = geometry.atFrame - (search + kEscFrame - 1);
  // (the card's search again, then the song's two seconds of fading)
  EXPECT_NEAR(double(fadeFrames), double(search) + 2.0 * 70.086, 3.0);
  for (size_t k = search + kEscFrame - 1; k < geometry.atFrame; ++k) {
    ASSERT_TRUE(SameFrame(core.Frames()[k], escFrame, kScreenWidth, kScreenHeight))
        << "frame " << k + 1 << " of the fade is not the Esc frame";
  }
  // The run's sound, then silence at the same rate on the text screen.
  EXPECT_TRUE(SoundBegins(core, capture)) << "the core's sound differs from the capture's";
  EXPECT_TRUE(std::all_of(core.Sound().begin() + std::ptrdiff_t(capture.sound.size()),
                          core.Sound().end(), [](int16_t v) { return v == 0; }));

  // The text screen shows what the intro wrote, with its blinking cursor,
  // until a key.
  TextScreen screen;
  screen.Write(reinterpret_cast<const uint8_t*>(capture.output.data()), capture.output.size());
  std::vector<uint32_t> shown(kTextScreenPixels), hidden(kTextScreenPixels);
  screen.Render(TextFont8x16(), true, shown.data());
  screen.Render(TextFont8x16(), false, hidden.data());
  for (int k = 0; k < 20; ++k) core.Run();
  EXPECT_FALSE(core.ShutdownAsked()) << "shut down before a key";
  const size_t first = geometry.atFrame;
  EXPECT_TRUE(SameFrame(core.Frames()[first], shown, 720, 400)) << "the text screen, cursor shown";
  EXPECT_TRUE(SameFrame(core.Frames()[first + kCursorBlinkFrames], hidden, 720, 400))
      << "the text screen, cursor hidden";
  if (GetParam().pad) {
    core.HoldButton(RETRO_DEVICE_ID_JOYPAD_A, true);
  } else {
    core.Key(true, RETROK_SPACE);
  }
  core.Run();
  EXPECT_TRUE(core.ShutdownAsked());
  core.Stop();
}

INSTANTIATE_TEST_SUITE_P(Ways, LibretroEsc,
                         testing::Values(EscWay{"Keyboard", false, false},
                                         EscWay{"KeyboardTap", false, true},
                                         EscWay{"PadStart", true, false}),
                         [](const testing::TestParamInfo<EscWay>& way) { return way.param.name; });

TEST(LibretroCore, RunsOnceALoadAndAfreshInANewLoad) {
  constexpr size_t kFrames = 60;
  const Capture capture = RunCapture("--frames " + std::to_string(kFrames));
  {
    Frontend core(NOVARIS_CORE);
    ASSERT_TRUE(core.Loaded()) << core.Error();
    ASSERT_TRUE(core.Start());
    // The same file opened again in the same process is the same core: a
    // second game is refused while the first runs, and after it.
    Frontend again(NOVARIS_CORE);
    ASSERT_TRUE(again.Loaded()) << again.Error();
    EXPECT_EQ(again.Handle(), core.Handle());
    for (size_t k = 0; k < kFrames / 2; ++k) core.Run();
    EXPECT_FALSE(again.Start());
    core.Stop();
    EXPECT_FALSE(core.Start()) << "a second run in one load of the core";
    core.Stop();
  }
  // Unloaded and loaded again, and a copy of the core from another file at
  // the same time: each runs the intro from its start, on its own. (Where
  // cores are never unloaded, two copies.)
  const std::string prefix = "novaris-core-copy-" + std::to_string(getpid());
  const fs::path copy = fs::temp_directory_path() / (prefix + ".so");
  const fs::path other = fs::temp_directory_path() / (prefix + "-2.so");
  fs::copy_file(NOVARIS_CORE, copy, fs::copy_options::overwrite_existing);
  fs::copy_file(NOVARIS_CORE, other, fs::copy_options::overwrite_existing);
  Frontend first(kCoresUnload ? std::string(NOVARIS_CORE) : other.string());
  Frontend second(copy.string());
  fs::remove(copy);
  fs::remove(other);
  ASSERT_TRUE(first.Loaded()) << first.Error();
  ASSERT_TRUE(second.Loaded()) << second.Error();
  ASSERT_TRUE(first.Start());
  for (size_t k = 0; k < 10; ++k) first.Run();
  ASSERT_TRUE(second.Start());
  for (size_t k = 10; k < kFrames + 10; ++k) {
    first.Run();
    second.Run();
  }
  for (size_t k = 0; k < 10; ++k) second.Run();
  ExpectCaptureFrames(first, capture, kFrames);
  ExpectCaptureFrames(second, capture, kFrames);
  EXPECT_TRUE(SoundBegins(first, capture));
  EXPECT_TRUE(SoundBegins(second, capture));
  first.Stop();
  second.Stop();
}

}  // namespace
