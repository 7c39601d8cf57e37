// The capture's parts on their own: the progress bar's text, the register
// log's timing, outputs that appear only whole, the scaled pictures.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "capture/dro_writer.h"
#include "capture/gif_writer.h"
#include "capture/loudness.h"
#include "capture/output_file.h"
#include "capture/progress.h"
#include "capture/recording_span.h"
#include "capture/ticks.h"
#include "capture/video_kinds.h"
#include "capture/video_module.h"
#include "capture/webp_writer.h"
#include "hosts/shared/scaled_frame.h"
#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;

// Owns a fresh directory and removes it with all its contents when the test's scope ends, on a
// failed ASSERT as well, since that only returns from the test. Starting empty is what lets the
// tests below compare exact entry counts. Don't copy one: the copy's destructor would remove the
// same directory.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "capture-parts-XXXXXX").string();
    // mkdtemp overwrites the six X's in place, so it needs the string's own writable buffer; the
    // name it returns is that same buffer, copied into path_ before pattern goes away.
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  fs::path operator/(const std::string& name) const { return path_ / name; }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Gives the file's bytes unchanged. A file that can't be opened gives an empty string, so a
// missing output shows up as a mismatch in the caller.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Stream buffer iterators read unformatted; the formatted kind would skip whitespace bytes.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Counts the directory's direct entries. The iterator leaves out "." and ".." but not other dot
// files, so a leftover under a hidden name would be counted.
size_t EntriesIn(const fs::path& dir) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// One call of ProgressLine and its exact text; a total of 0 stands for a recording whose end isn't
// known.
struct ProgressCase {
  const char* name;
  uint32_t frame, total;
  double seconds;
  std::string expected;
};

class ProgressText : public testing::TestWithParam<ProgressCase> {};

TEST_P(ProgressText, ShowsFrameRateShareAndTimeLeft) {
  const ProgressCase& c = GetParam();
  EXPECT_EQ(ProgressLine(c.frame, c.total, c.seconds), c.expected);
}

// AQuarter: 600 of 2400 is 25%, which fills 7 of the bar's 30 places (7.5 rounded down), and the
// 1800 frames left at 600 a second take 3.0 s. With no time measured the rate can't be divided
// out: an unknown end then shows 0 frames/s, while a known end leaves out both the rate and the
// estimate.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgressText,
    testing::Values(
        // The end unknown: frame and rate only.
        ProgressCase{"EndUnknown", 700, 0, 2.0, "frame 700  350 frames/s"},
        ProgressCase{"EndUnknownAtTheStart", 0, 0, 0.0, "frame 0  0 frames/s"},
        // Known: the bar, the share, the rate and the time left at that rate.
        ProgressCase{"AQuarter", 600, 2400, 1.0,
                     "[#######-----------------------]  25%  frame 600 of 2400  600 frames/s  "
                     "3.0 s left"},
        ProgressCase{"Done", 2400, 2400, 4.0,
                     "[##############################] 100%  frame 2400 of 2400  600 frames/s  "
                     "0.0 s left"},
        // Nothing measured yet: no rate, no estimate.
        ProgressCase{"NothingMeasuredYet", 0, 100, 0.0,
                     "[------------------------------]   0%  frame 0 of 100"}),
    [](const testing::TestParamInfo<ProgressCase>& param) { return param.param.name; });

// The pairs of a DRO file after its header, and the header's counts.
struct Dro {
  // Both as the header claims them, for comparison with what the data itself adds up to.
  uint32_t pairs = 0, ms = 0;
  // The two codes that mean a delay instead of a register; the file chooses them, so Replay takes
  // them from here.
  uint8_t shortDelay = 0, longDelay = 0;
  // The register for each code: a code in the data is an index into this table.
  std::vector<uint8_t> map;
  std::vector<std::pair<uint8_t, uint8_t>> data;
};

// Splits the file into the 26-byte header, the register map whose size is the header's last byte,
// and the code and value pairs up to the end of the file. The checks are EXPECTs because an ASSERT
// can't be used in a function that returns a value.
Dro ReadDro(const fs::path& path) {
  const std::string bytes = ReadAll(path);
  Dro dro;
  // Reads a little-endian 32-bit number. Each char passes through uint8_t so that bytes from 0x80
  // up aren't sign-extended over the others, and the top byte is widened before its shift so that
  // it can't run into an int's sign bit.
  auto u32 = [&](size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at]) |
                                 static_cast<uint8_t>(bytes[at + 1]) << 8 |
                                 static_cast<uint8_t>(bytes[at + 2]) << 16 |
                                 static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24);
  };
  EXPECT_EQ(bytes.substr(0, 8), "DBRAWOPL");
  EXPECT_EQ(u32(8), 2u);  // version 2.0
  dro.pairs = u32(12);
  dro.ms = u32(16);
  EXPECT_EQ(bytes[20], 0);  // one OPL2
  dro.shortDelay = static_cast<uint8_t>(bytes[23]);
  dro.longDelay = static_cast<uint8_t>(bytes[24]);
  const auto mapSize = static_cast<uint8_t>(bytes[25]);
  dro.map.assign(bytes.begin() + 26, bytes.begin() + 26 + mapSize);
  // Testing at + 1 keeps the read of a pair's second byte inside the string.
  for (size_t at = 26 + mapSize; at + 1 < bytes.size(); at += 2) {
    dro.data.emplace_back(static_cast<uint8_t>(bytes[at]), static_cast<uint8_t>(bytes[at + 1]));
  }
  return dro;
}

// Plays the pairs back: the register writes with their times in ms.
std::vector<std::pair<uint32_t, uint8_t>> Replay(const Dro& dro, uint32_t* endMs) {
  std::vector<std::pair<uint32_t, uint8_t>> writes;
  uint32_t ms = 0;
  for (auto [code, value] : dro.data) {
    // The delay codes are tested before the map is consulted, since they name no register.
    if (code == dro.shortDelay) {
      // A short delay of value v lasts v + 1 ms, so 1 to 256 ms.
      ms += value + 1u;
    } else if (code == dro.longDelay) {
      // A long delay of value v lasts v + 1 times 256 ms, so up to 65,536 ms. A gap of 257 ms, for
      // example, can be a long delay of value 0 followed by a short one of value 0.
      ms += (value + 1u) * 256u;
    } else {
      EXPECT_LT(code, dro.map.size());
      writes.emplace_back(ms, dro.map[code]);
    }
  }
  *endMs = ms;
  return writes;
}

// Sends writes at known times through the writer and plays the file back: every time must return
// to the exact millisecond, so no rounding error may build up from one gap to the next.
TEST(DroWriter, DelaysOfEveryLengthAddUpOnTheSampleClock) {
  TempDir dir;
  DroWriter writer((dir / "log.dro").string());
  ASSERT_TRUE(writer.Open());
  writer.Begin(RecordingStart{});  // from the run's start
  // Times in ms; 44.1 samples each. Gaps of 0, 1, 255, 256, 257 ms and
  // past the longest single long delay (65,536 ms).
  const uint32_t times[] = {0, 0, 1, 256, 512, 769, 769 + 70000};
  // The division drops the fraction: 1 ms becomes sample 44, not 44.1, which is slightly less than
  // 1 ms. The expected times therefore hold only if the way back to milliseconds rounds to the
  // nearest one.
  for (uint32_t ms : times) writer.Add(uint64_t{ms} * 441 / 10, 0xB0, 0x20);
  // The write must leave no trace: one more entry would break the count below, and its time, 1000
  // ms, lies before that of the last write.
  writer.Add(1000 * 441 / 10, 0x04, 0x80);  // a timer register: left out
  // The end lies 9231 ms after the last write at 70,769 ms, so the log has to finish with delays
  // that no write follows.
  ASSERT_TRUE(writer.Commit(uint64_t{80000} * 441 / 10));
  const Dro dro = ReadDro(dir / "log.dro");
  uint32_t end = 0;
  const auto writes = Replay(dro, &end);
  ASSERT_EQ(writes.size(), std::size(times));
  for (size_t i = 0; i < writes.size(); ++i) {
    EXPECT_EQ(writes[i].first, times[i]) << "write " << i;
    EXPECT_EQ(writes[i].second, 0xB0);
  }
  EXPECT_EQ(end, 80000u);
  EXPECT_EQ(dro.ms, 80000u);
  // The header's count covers every pair, delays included, not just the register writes.
  EXPECT_EQ(dro.pairs, dro.data.size());
}

// Derives the chip's register set by rule and compares it with the writer's table for all 256
// numbers, so both a missing and a surplus register are reported. The rule gives 120 registers: 72
// and 18 for the operators, 27 for the channels and 3 single ones.
TEST(DroWriter, MapsEveryRegisterOfAnOpl2AndNoOther) {
  const std::vector<uint8_t>& registers = DroWriter::Registers();
  EXPECT_LE(registers.size(), 126u);  // codes stay below 128 with the two delays
  for (int reg = 0; reg < 256; ++reg) {
    // Four banks of 32 numbers from 0x20 to 0x9F, each with operators at offsets 0x00 to 0x15
    // except those whose low three bits are 6 or 7. So 0x2D (offset 0x0D, low bits 5) belongs and
    // 0x2E (low bits 6) doesn't.
    const bool operatorRegister =
        reg >= 0x20 && reg < 0xA0 && (reg & 0x1F) < 0x16 && (reg & 0x07) < 6;
    const bool waveform = reg >= 0xE0 && reg < 0xF6 && (reg & 0x07) < 6;
    // Nine channels in each group. 0xBD lies past 0xB8 and so has to be named on its own below.
    const bool channel = (reg >= 0xA0 && reg <= 0xA8) || (reg >= 0xB0 && reg <= 0xB8) ||
                         (reg >= 0xC0 && reg <= 0xC8);
    const bool expected =
        reg == 0x01 || reg == 0x08 || reg == 0xBD || operatorRegister || waveform || channel;
    const bool mapped =
        std::find(registers.begin(), registers.end(), static_cast<uint8_t>(reg)) != registers.end();
    EXPECT_EQ(mapped, expected) << "register " << reg;
  }
}

// Until Commit the directory must stay empty, so a run cut short leaves neither a partial output
// nor a stray temporary file.
TEST(OutputFile, AppearsOnlyWhenCommitted) {
  TempDir dir;
  const fs::path path = dir / "out.bin";
  OutputFile file;
  ASSERT_TRUE(file.Open(path.string()));
  ASSERT_TRUE(file.Write("abc", 3));
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(EntriesIn(dir.path()), 0u);  // not even under another name
  ASSERT_TRUE(file.Commit());
  EXPECT_EQ(ReadAll(path), "abc");
  EXPECT_EQ(EntriesIn(dir.path()), 1u);
}

TEST(OutputFile, AbandonedLeavesTheOldFileAsItWas) {
  TempDir dir;
  const fs::path path = dir / "out.bin";
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the old
  // file before the output is opened.
  std::ofstream(path) << "old";
  {
    // The inner scope makes the destructor run before the checks. The new text is longer than the
    // old, so any write into the existing file would show.
    OutputFile file;
    ASSERT_TRUE(file.Open(path.string()));
    ASSERT_TRUE(file.Write("new and longer", 14));
  }  // gone without Commit
  EXPECT_EQ(ReadAll(path), "old");
  EXPECT_EQ(EntriesIn(dir.path()), 1u);
}

TEST(OutputFile, ReplacesAnOldFileWholeAndKeepsASymbolicLink) {
  TempDir dir;
  std::ofstream(dir / "target.bin") << "old contents";
  // The link's target is relative and resolves against the link's own directory, not the working
  // directory of the test.
  fs::create_symlink("target.bin", dir / "link.bin");
  OutputFile file;
  ASSERT_TRUE(file.Open((dir / "link.bin").string()));
  ASSERT_TRUE(file.Write("new", 3));
  ASSERT_TRUE(file.Commit());
  EXPECT_TRUE(fs::is_symlink(dir / "link.bin"));
  // The new text is shorter than the old, so contents overwritten without being cut to length
  // would leave a tail here.
  EXPECT_EQ(ReadAll(dir / "target.bin"), "new");
  // Just the link and its target: the replacement leaves no third file behind.
  EXPECT_EQ(EntriesIn(dir.path()), 2u);
}

TEST(OutputFile, GetsTheModeAnOrdinaryFileWould) {
  TempDir dir;
  // The mask belongs to the whole process. It is set to a known value so that the result doesn't
  // depend on the caller's, and put back once the file is committed. An ordinary file asks for
  // 0666, and 0666 without 022 is 0644.
  const mode_t mask = umask(022);
  OutputFile file;
  ASSERT_TRUE(file.Open((dir / "out.bin").string()));
  ASSERT_TRUE(file.Commit());
  umask(mask);
  EXPECT_EQ(fs::status(dir / "out.bin").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
}

// A device can't be swapped for a finished file the way an ordinary output can: the bytes go
// straight to it, and the last check makes sure that Commit hasn't put a regular file in its
// place.
TEST(OutputFile, WritesADeviceDirectly) {
  OutputFile file;
  ASSERT_TRUE(file.Open("/dev/null"));
  EXPECT_FALSE(file.Seekable());
  EXPECT_TRUE(file.Write("abc", 3));
  EXPECT_TRUE(file.Commit());
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// A scaled frame at sizes of every shape: the picture 4:3 in the middle,
// black around it.
struct ScaledCase {
  const char* name;
  int width, height;
  int x, y, w, h;  // where the picture must be
};

class ScaledFrame : public testing::TestWithParam<ScaledCase> {};

// The source is one flat colour, so each output pixel must be either exactly that colour or opaque
// black; a pixel blended at the edge between picture and bar counts as wrong.
TEST_P(ScaledFrame, ShowsThePictureAt4To3WithBlackBars) {
  const ScaledCase& c = GetParam();
  constexpr uint32_t kColour = 0xFF3C8AE1u;
  const std::vector<uint32_t> frame(kScreenBytes, kColour);
  // The output starts filled with 1, which is neither of the two expected values, so a pixel that
  // is never written is counted too.
  std::vector<uint32_t> out(static_cast<size_t>(c.width) * static_cast<size_t>(c.height), 1u);
  SharpScaledFrame(frame.data(), c.width, c.height, out.data());
  size_t wrong = 0;
  for (int y = 0; y < c.height; ++y) {
    for (int x = 0; x < c.width; ++x) {
      const bool inside = x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h;
      const uint32_t expected = inside ? kColour : 0xFF000000u;
      if (out[static_cast<size_t>(y) * static_cast<size_t>(c.width) + static_cast<size_t>(x)] !=
          expected) {
        // Counted and checked once at the end, because a failure for each pixel could print over a
        // million messages at 1440 x 1080.
        ++wrong;
      }
    }
  }
  EXPECT_EQ(wrong, 0u);
}

// Wider: 500 rows allow 500 * 4 / 3 = 666.7, rounded to 667 columns, and the 133 left over put the
// picture at 66. Taller: 640 columns need 480 rows, which leaves 60 above and below. Tiny: 2
// columns need 1.5 rows, rounded to 2, so no bar remains.
INSTANTIATE_TEST_SUITE_P(Sizes, ScaledFrame,
                         testing::Values(ScaledCase{"FourByThree", 1440, 1080, 0, 0, 1440, 1080},
                                         ScaledCase{"Wider", 800, 500, 66, 0, 667, 500},
                                         ScaledCase{"Taller", 640, 600, 0, 60, 640, 480},
                                         ScaledCase{"TheScreensOwnSize", 320, 200, 26, 0, 267, 200},
                                         ScaledCase{"Tiny", 2, 2, 0, 0, 2, 2}),
                         [](const testing::TestParamInfo<ScaledCase>& param) {
                           return param.param.name;
                         });

// The video kind a name asks for, by its ending in any case.
struct KindCase {
  const char* name;
  const char* path;
  VideoKind kind;  // kNone: no kind
};

class VideoKindName : public testing::TestWithParam<KindCase> {};

TEST_P(VideoKindName, IsTheEndingsRow) {
  const KindCase& c = GetParam();
  const VideoKindTraits* traits = VideoKindOfName(c.path);
  if (c.kind == VideoKind::kNone) {
    EXPECT_EQ(traits, nullptr);
  } else {
    ASSERT_NE(traits, nullptr);
    EXPECT_EQ(traits->kind, c.kind);
    // Compares addresses, not contents: the lookup by name and the lookup by kind must lead to the
    // same table row.
    EXPECT_EQ(&TraitsOf(c.kind), traits);
  }
}

// The ending must be the last part of the name and include its dot; the letters' case doesn't
// matter, and nothing need stand before it.
INSTANTIATE_TEST_SUITE_P(
    Names, VideoKindName,
    testing::Values(KindCase{"Matroska", "out/run.mkv", VideoKind::kMatroska},
                    KindCase{"Mp4", "run.mp4", VideoKind::kMp4},
                    KindCase{"WebmInCapitals", "RUN.WEBM", VideoKind::kWebm},
                    KindCase{"OnlyTheEnding", ".mkv", VideoKind::kMatroska},
                    KindCase{"AnotherKind", "run.avi", VideoKind::kNone},
                    KindCase{"NoDot", "runmkv", VideoKind::kNone},
                    KindCase{"EndingInside", "run.mp4.part", VideoKind::kNone}),
    [](const testing::TestParamInfo<KindCase>& param) { return param.param.name; });

// Guards the table of kinds against incomplete rows: a new or changed kind must have its ending,
// its encoders and its distinct quality settings in place.
TEST(VideoKinds, EveryKindIsListedOnceWithWhatItIsMadeOf) {
  EXPECT_EQ(VideoEndings(), ".mkv, .mp4, .webm, .gif, .webp");
  for (VideoKind kind : {VideoKind::kMatroska, VideoKind::kMp4, VideoKind::kWebm}) {
    const VideoKindTraits& traits = TraitsOf(kind);
    EXPECT_EQ(VideoKindOfName(std::string("x") + traits.ending), &traits);
    EXPECT_NE(traits.container, nullptr);
    EXPECT_NE(traits.pictureEncoder, nullptr);
    EXPECT_NE(traits.soundEncoder, nullptr);
  }
  // The lossless kind alone keeps the screen's pixels and the card's samples.
  EXPECT_TRUE(TraitsOf(VideoKind::kMatroska).lossless);
  EXPECT_EQ(TraitsOf(VideoKind::kMatroska).soundRate, 0);
  EXPECT_FALSE(TraitsOf(VideoKind::kMp4).lossless);
  EXPECT_FALSE(TraitsOf(VideoKind::kWebm).lossless);
  // The previews have writers of their own and no sound.
  for (VideoKind kind : {VideoKind::kGif, VideoKind::kWebp}) {
    EXPECT_NE(TraitsOf(kind).writer, VideoWriterKind::kFfmpeg);
    EXPECT_FALSE(TraitsOf(kind).hasSound);
  }
  // Each lossy quality asks its encoder for something different.
  for (VideoKind kind : {VideoKind::kMp4, VideoKind::kWebm}) {
    const VideoKindTraits& traits = TraitsOf(kind);
    // Compares each pair of qualities once, slot by slot; one differing slot is enough.
    for (int a = 0; a < kVideoQualities; ++a) {
      for (int b = a + 1; b < kVideoQualities; ++b) {
        bool differ = false;
        for (int i = 0; i < 6; ++i) {
          const NamedOption& x = traits.pictureOptions[a][i];
          const NamedOption& y = traits.pictureOptions[b][i];
          // A slot filled on one side only settles the matter first, so the values are compared
          // only when both slots are filled or both are empty. Two different names with equal
          // values don't count as a difference.
          if ((x.name == nullptr) != (y.name == nullptr) ||
              (x.value != nullptr && std::string(x.value) != y.value)) {
            differ = true;
          }
        }
        EXPECT_TRUE(differ) << traits.ending << " qualities " << a << " and " << b;
      }
    }
  }
}

// Takes each quality to its name and back, then checks that unknown names are refused.
TEST(VideoQualities, NamesGoBothWays) {
  for (int i = 0; i < kVideoQualities; ++i) {
    VideoQuality quality{};
    const auto expected = static_cast<VideoQuality>(i);
    ASSERT_TRUE(VideoQualityOfName(VideoQualityName(expected), &quality));
    EXPECT_EQ(quality, expected);
  }
  // The refused names must leave this value alone. They show that the match is exact: no capitals,
  // no trailing space, no empty name.
  VideoQuality quality = VideoQuality::kSmall;
  for (const char* name : {"", "Share", "best", "share "}) {
    EXPECT_FALSE(VideoQualityOfName(name, &quality)) << name;
  }
  EXPECT_EQ(quality, VideoQuality::kSmall);
}

// Preview delays are differences of rounded times, so whatever the frames'
// ticks they add up to the time shown, and every second frame lasts 2 or 3
// hundredths (browsers slow down anything shorter than 2).
TEST(PreviewDelays, AddUpAndStayWithinWhatBrowsersShow) {
  // Odd, even and large starting ticks, so that rounding begins at different fractions of a
  // hundredth.
  for (int64_t first : {int64_t{0}, int64_t{1}, int64_t{71}, int64_t{123457}}) {
    int64_t hundredths = 0, ms = 0;
    for (int64_t tick = first; tick < first + 2000; tick += 2) {
      // Two ticks last 2.854 hundredths, or 28.54 ms, so the difference of two rounded times can
      // only be 2 or 3, and 28 or 29 in milliseconds.
      const int64_t delay = GifWriter::Hundredths(tick + 2) - GifWriter::Hundredths(tick);
      EXPECT_GE(delay, 2);
      EXPECT_LE(delay, 3);
      hundredths += delay;
      const int64_t msDelay = WebpWriter::Milliseconds(tick + 2) - WebpWriter::Milliseconds(tick);
      EXPECT_GE(msDelay, 28);
      EXPECT_LE(msDelay, 29);
      ms += msDelay;
    }
    // 2000 ticks are 28.5363 s.
    EXPECT_NEAR(static_cast<double>(hundredths), 2853.63, 1.0) << first;
    EXPECT_NEAR(static_cast<double>(ms), 28536.3, 1.0) << first;
  }
}

// The figures are the loudness in LUFS and the true peak in dBTP; the length in seconds, their
// third member, is left out here.
struct GainCase {
  const char* name;
  LoudnessFigures figures;
  double target, gain;
};

class LoudnessGains : public testing::TestWithParam<GainCase> {};

TEST_P(LoudnessGains, ReachTheTargetUnlessThePeakForbids) {
  const GainCase& c = GetParam();
  EXPECT_NEAR(LoudnessGain(c.figures, c.target), c.gain, 1e-9);
}

// Minus infinity is the loudness of sound that is silent or too short to measure.
constexpr double kInf = std::numeric_limits<double>::infinity();

// The gain is the smaller of target minus loudness and -1.05 minus true peak. PeakLimited: the
// target asks for 6 dB, but a peak of -4 allows only 2.95. PeakAlreadyOver: the loudness is right,
// yet a peak of 0.5 forces -1.55. Silence gets 0, where the plain subtraction would give infinity.
INSTANTIATE_TEST_SUITE_P(Cases, LoudnessGains,
                         testing::Values(GainCase{"Up", {-20.1, -7.9}, -16, 4.1},
                                         GainCase{"Down", {-10, -0.5}, -16, -6},
                                         GainCase{"PeakLimited", {-20, -4}, -14, 2.95},
                                         GainCase{"PeakAlreadyOver", {-16, 0.5}, -16, -1.55},
                                         GainCase{"Silence", {-kInf, -kInf}, -16, 0}),
                         [](const testing::TestParamInfo<GainCase>& param) {
                           return param.param.name;
                         });

struct ReportCase {
  const char* name;
  LoudnessFigures figures;
  double target;
  const char* line;
};

class LoudnessReports : public testing::TestWithParam<ReportCase> {};

TEST_P(LoudnessReports, SayWhatTheGainReachesAndWhy) {
  const ReportCase& c = GetParam();
  EXPECT_EQ(LoudnessReport(c.figures, c.target), c.line);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoudnessReports,
    testing::Values(
        ReportCase{
            "Reached",
            {-20.1, -7.9, 30},
            -16,
            "the sound measures -20.1 LUFS, true peak -7.9 dBTP; gain +4.10 dB for -16.0 LUFS"},
        ReportCase{"PeakHoldsItBelow",
                   {-22.0, -8.12, 30},
                   -5,
                   "the sound measures -22.0 LUFS, true peak -8.1 dBTP; gain +7.07 dB, to -14.9 "
                   "LUFS: the true peak's limit of -1 dBTP holds it below -5.0 LUFS"},
        ReportCase{"PeakHoldsItDown",
                   {-16, 0.5, 30},
                   -16,
                   "the sound measures -16.0 LUFS, true peak 0.5 dBTP; gain -1.55 dB, to -17.6 "
                   "LUFS: the true peak's limit of -1 dBTP holds it below -16.0 LUFS"},
        ReportCase{"TooShort",
                   {-kInf, -12, 0.2},
                   -16,
                   "the sound is too short to measure (0.20 s; its loudness takes 0.4 s): no gain"},
        ReportCase{"NothingRecorded",
                   {-kInf, -kInf, 0},
                   -16,
                   "the sound is too short to measure (0.00 s; its loudness takes 0.4 s): no gain"},
        ReportCase{"Silent", {-kInf, -kInf, 30}, -16, "the sound is silent: no gain"}),
    [](const testing::TestParamInfo<ReportCase>& param) { return param.param.name; });

TEST(LoudnessGains, ApplyRoundsAndStaysInRange) {
  const int16_t in[] = {0, 1, -1, 1000, -1000, 32767, -32768, 20000};
  int16_t out[std::size(in)];
  // About 6.02 dB, a factor of 2 that may come out a hair under it in floating point; rounding
  // instead of truncating keeps 1 going to 2. 20000 would become 40000 and must stop at 32767
  // instead of wrapping to a negative sample.
  ApplyGain(in, out, std::size(in), 20.0 * std::log10(2.0));  // twice
  const int16_t expected[] = {0, 2, -2, 2000, -2000, 32767, -32768, 32767};
  EXPECT_TRUE(std::equal(std::begin(out), std::end(out), std::begin(expected)));
  // A gain of 0 dB must give back every sample unchanged, both extremes included.
  ApplyGain(in, out, std::size(in), 0.0);
  EXPECT_TRUE(std::equal(std::begin(out), std::end(out), std::begin(in)));
}

TEST(LoudnessMeter, MeasuresASineAsTheStandardDoes) {
  // A sine near 1 kHz on one channel reads 3.01 dB under its peak level in
  // LUFS; on both channels 3.01 dB more: -20 dBFS in both reads -20 LUFS,
  // and its true peak is its peak.
  std::vector<int16_t> sound(static_cast<size_t>(kMusicSampleRate) * 5 * 2);
  // 20 dB below full scale is a tenth of it, about 3277.
  const double amplitude = 32767.0 * std::pow(10.0, -20.0 / 20.0);
  for (size_t i = 0; i < sound.size() / 2; ++i) {
    const auto v = static_cast<int16_t>(std::lround(
        amplitude * std::sin(2 * M_PI * 997.0 * static_cast<double>(i) / kMusicSampleRate)));
    sound[2 * i] = sound[2 * i + 1] = v;
  }
  LoudnessMeter meter;
  // Add counts frames, not values, hence half the vector's size.
  meter.Add(sound.data(), sound.size() / 2);
  const LoudnessFigures figures = meter.Figures();
  EXPECT_NEAR(figures.integrated, -20.0, 0.3);
  EXPECT_NEAR(figures.truePeak, -20.0, 0.1);
}

// A recording from frame 3 starts where frame 2 ends, so FrameEnded(2) is the call that starts it;
// from then on sound and ticks are counted from that moment.
TEST(RecordingSpan, StartsAtTheFramesFirstSampleAndTick) {
  RecordingSpan span(3);
  EXPECT_FALSE(span.started());
  // Each call also adds its chunk to the sound seen so far, so the order and the sizes of these
  // calls matter to the later checks.
  EXPECT_EQ(span.SoundToSkip(1000), 1000u);  // before the start: all of it
  EXPECT_FALSE(span.FrameEnded(1, 14'268'184));
  EXPECT_FALSE(span.Records(2));
  // 33,536,368 ns. At 44.1 samples a millisecond this is sample 1478, the fraction dropped.
  const uint64_t nanos = 2 * 14'268'184 + 5'000'000;  // two frames and a wait
  EXPECT_TRUE(span.FrameEnded(2, nanos));
  EXPECT_FALSE(span.FrameEnded(2, nanos));  // once only
  EXPECT_EQ(span.start().frame, 3u);
  const uint64_t clock = nanos * kMusicSampleRate / 1'000'000'000u;
  EXPECT_EQ(span.start().soundClock, clock);
  EXPECT_TRUE(span.Records(3));
  EXPECT_FALSE(span.Records(2));
  EXPECT_EQ(span.Tick(NanosToTicks(nanos)), 0);
  // The sound so far is 1000 frames: the next chunk is cut at the start.
  EXPECT_EQ(span.SoundToSkip(static_cast<size_t>(clock)), static_cast<size_t>(clock) - 1000);
  EXPECT_EQ(span.SoundToSkip(500), 0u);
  // A recording from frame 1 has no earlier frame to wait for: it has started at once, skips no
  // sound and leaves ticks as they are.
  RecordingSpan fromFirst(1);
  EXPECT_TRUE(fromFirst.started());
  EXPECT_EQ(fromFirst.SoundToSkip(10), 0u);
  EXPECT_EQ(fromFirst.Tick(42), 42);
}

// Where the program looks for its video module: the install's place under
// its prefix first, then its own folder.
struct ModuleCase {
  const char* name;
  const char* programDir;
  const char* libDir;
  const char* installed;  // the first place looked in
};

class VideoModulePlaces : public testing::TestWithParam<ModuleCase> {};

// The list holds names only and doesn't depend on the folders existing, which is why made-up paths
// serve here.
TEST_P(VideoModulePlaces, AreTheInstallsThenTheProgramsFolder) {
  const ModuleCase& c = GetParam();
  const std::vector<std::string> places = VideoModuleCandidates(c.programDir, c.libDir);
  ASSERT_EQ(places.size(), 2u);
  EXPECT_EQ(places[0], std::string(c.installed) + "/novaris-capture-video.so");
  EXPECT_EQ(places[1], std::string(c.programDir) + "/novaris-capture-video.so");
}

// The prefix is the folder above the program's: /usr/bin gives /usr, to which the library folder
// is added. The root is its own parent, and the result must not begin with two slashes. An
// absolute library folder is taken as it stands, without the prefix.
INSTANTIATE_TEST_SUITE_P(
    Prefixes, VideoModulePlaces,
    testing::Values(ModuleCase{"Usr", "/usr/bin", "lib/x86_64-linux-gnu/novaris/capture",
                               "/usr/lib/x86_64-linux-gnu/novaris/capture"},
                    ModuleCase{"HomeLocal", "/home/a/.local/bin", "lib/novaris/capture",
                               "/home/a/.local/lib/novaris/capture"},
                    ModuleCase{"BuildTree", "/src/build/release/capture", "lib/novaris/capture",
                               "/src/build/release/lib/novaris/capture"},
                    ModuleCase{"AtTheRoot", "/", "lib/novaris/capture", "/lib/novaris/capture"},
                    ModuleCase{"AbsoluteLibDir", "/opt/x/bin", "/usr/lib/novaris/capture",
                               "/usr/lib/novaris/capture"}),
    [](const testing::TestParamInfo<ModuleCase>& param) { return param.param.name; });

// The program's own folder, from the kernel's link and, without /proc, from
// the path it was started by.
TEST(VideoModulePlaces, TheProgramsFolderWithAndWithoutProc) {
  const std::string fromProc = ProgramDirectory();
  ASSERT_FALSE(fromProc.empty());
  char self[4096];
  // readlink doesn't terminate the text it writes, so one byte is held back for the zero added
  // below.
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(length, 0);
  self[length] = '\0';
  EXPECT_EQ(fromProc, std::filesystem::path(self).parent_path().string());
  // A link that can't be read forces the fallback to the path the program was started by, which
  // must lead to the same folder.
  EXPECT_EQ(ProgramDirectory("/no/such/link"), fromProc);
}

}  // namespace
