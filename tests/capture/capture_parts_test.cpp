// The capture's parts on their own: the progress bar's text, the register
// log's timing, outputs that appear only whole, the scaled pictures.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "capture/dro_writer.h"
#include "capture/output_file.h"
#include "capture/progress.h"
#include "capture/video_kinds.h"
#include "hosts/shared/scaled_frame.h"
#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "capture-parts-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  fs::path operator/(const std::string& name) const { return path_ / name; }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

size_t EntriesIn(const fs::path& dir) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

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
  uint32_t pairs = 0, ms = 0;
  uint8_t shortDelay = 0, longDelay = 0;
  std::vector<uint8_t> map;
  std::vector<std::pair<uint8_t, uint8_t>> data;
};

Dro ReadDro(const fs::path& path) {
  const std::string bytes = ReadAll(path);
  Dro dro;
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
    if (code == dro.shortDelay) {
      ms += value + 1u;
    } else if (code == dro.longDelay) {
      ms += (value + 1u) * 256u;
    } else {
      EXPECT_LT(code, dro.map.size());
      writes.emplace_back(ms, dro.map[code]);
    }
  }
  *endMs = ms;
  return writes;
}

TEST(DroWriter, DelaysOfEveryLengthAddUpOnTheSampleClock) {
  TempDir dir;
  DroWriter writer((dir / "log.dro").string());
  ASSERT_TRUE(writer.Open());
  // Times in ms; 44.1 samples each. Gaps of 0, 1, 255, 256, 257 ms and
  // past the longest single long delay (65,536 ms).
  const uint32_t times[] = {0, 0, 1, 256, 512, 769, 769 + 70000};
  for (uint32_t ms : times) writer.Add(uint64_t{ms} * 441 / 10, 0xB0, 0x20);
  writer.Add(1000 * 441 / 10, 0x04, 0x80);  // a timer register: left out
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
  EXPECT_EQ(dro.pairs, dro.data.size());
}

TEST(DroWriter, MapsEveryRegisterOfAnOpl2AndNoOther) {
  const std::vector<uint8_t>& registers = DroWriter::Registers();
  EXPECT_LE(registers.size(), 126u);  // codes stay below 128 with the two delays
  for (int reg = 0; reg < 256; ++reg) {
    const bool operatorRegister =
        reg >= 0x20 && reg < 0xA0 && (reg & 0x1F) < 0x16 && (reg & 0x07) < 6;
    const bool waveform = reg >= 0xE0 && reg < 0xF6 && (reg & 0x07) < 6;
    const bool channel = (reg >= 0xA0 && reg <= 0xA8) || (reg >= 0xB0 && reg <= 0xB8) ||
                         (reg >= 0xC0 && reg <= 0xC8);
    const bool expected =
        reg == 0x01 || reg == 0x08 || reg == 0xBD || operatorRegister || waveform || channel;
    const bool mapped =
        std::find(registers.begin(), registers.end(), static_cast<uint8_t>(reg)) != registers.end();
    EXPECT_EQ(mapped, expected) << "register " << reg;
  }
}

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
  std::ofstream(path) << "old";
  {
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
  fs::create_symlink("target.bin", dir / "link.bin");
  OutputFile file;
  ASSERT_TRUE(file.Open((dir / "link.bin").string()));
  ASSERT_TRUE(file.Write("new", 3));
  ASSERT_TRUE(file.Commit());
  EXPECT_TRUE(fs::is_symlink(dir / "link.bin"));
  EXPECT_EQ(ReadAll(dir / "target.bin"), "new");
  EXPECT_EQ(EntriesIn(dir.path()), 2u);
}

TEST(OutputFile, GetsTheModeAnOrdinaryFileWould) {
  TempDir dir;
  const mode_t mask = umask(022);
  OutputFile file;
  ASSERT_TRUE(file.Open((dir / "out.bin").string()));
  ASSERT_TRUE(file.Commit());
  umask(mask);
  EXPECT_EQ(fs::status(dir / "out.bin").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
}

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

TEST_P(ScaledFrame, ShowsThePictureAt4To3WithBlackBars) {
  const ScaledCase& c = GetParam();
  constexpr uint32_t kColour = 0xFF3C8AE1u;
  const std::vector<uint32_t> frame(kScreenBytes, kColour);
  std::vector<uint32_t> out(static_cast<size_t>(c.width) * static_cast<size_t>(c.height), 1u);
  SharpScaledFrame(frame.data(), c.width, c.height, out.data());
  size_t wrong = 0;
  for (int y = 0; y < c.height; ++y) {
    for (int x = 0; x < c.width; ++x) {
      const bool inside = x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h;
      const uint32_t expected = inside ? kColour : 0xFF000000u;
      if (out[static_cast<size_t>(y) * static_cast<size_t>(c.width) + static_cast<size_t>(x)] !=
          expected) {
        ++wrong;
      }
    }
  }
  EXPECT_EQ(wrong, 0u);
}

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
    EXPECT_EQ(&TraitsOf(c.kind), traits);
  }
}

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

TEST(VideoKinds, EveryKindIsListedOnceWithWhatItIsMadeOf) {
  EXPECT_EQ(VideoEndings(), ".mkv, .mp4, .webm");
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
}

}  // namespace
