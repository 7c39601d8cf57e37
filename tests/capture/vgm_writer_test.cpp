// The --vgm log's writer on its own, read back by a small reader of the
// test's own: every wait on the sample, the loop point where the first
// whole pass begins, a later start's opening, and the tag's texts.
#include "capture/vgm_writer.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "capture/vgm_tag.h"

namespace {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "vgm-writer-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

struct Write {
  uint64_t sample;
  size_t offset;  // in the file
  uint8_t reg, value;
  bool operator==(const Write&) const = default;
};

struct Vgm {
  std::string bytes;
  uint32_t version = 0, samples = 0, loopSamples = 0, clock = 0;
  size_t loop = 0, gd3 = 0, data = 0;  // offsets in the file, 0: none
  std::vector<Write> writes;
  uint64_t end = 0;  // the sample the end-of-data command falls on
};

// Reads the header the format lays out and every command, as a player
// would; a command it does not know fails the test.
Vgm ReadVgm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  Vgm v;
  v.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  const std::string& b = v.bytes;
  auto byte = [&](size_t at) { return static_cast<uint8_t>(b.at(at)); };
  auto u32 = [&](size_t at) {
    return static_cast<uint32_t>(byte(at) | byte(at + 1) << 8 | byte(at + 2) << 16 |
                                 static_cast<uint32_t>(byte(at + 3)) << 24);
  };
  auto relative = [&](size_t at) -> size_t { return u32(at) == 0 ? 0 : at + u32(at); };
  EXPECT_EQ(b.substr(0, 4), "Vgm ");
  EXPECT_EQ(u32(0x04) + 4u, b.size());
  v.version = u32(0x08);
  v.gd3 = relative(0x14);
  v.samples = u32(0x18);
  v.loop = relative(0x1C);
  v.loopSamples = u32(0x20);
  v.data = relative(0x34);
  v.clock = u32(0x50);
  uint64_t sample = 0;
  for (size_t at = v.data; at < b.size();) {
    const uint8_t command = byte(at);
    if (command == 0x5A) {
      v.writes.push_back({sample, at, byte(at + 1), byte(at + 2)});
      at += 3;
    } else if (command == 0x61) {
      sample += byte(at + 1) | byte(at + 2) << 8;
      at += 3;
    } else if (command >= 0x70 && command <= 0x7F) {
      sample += (command & 0x0F) + 1u;
      ++at;
    } else if (command == 0x66) {
      EXPECT_EQ(at + 1, v.gd3) << "the tag follows the data";
      break;
    } else {
      ADD_FAILURE() << "command " << int{command} << " at " << at;
      break;
    }
  }
  v.end = sample;
  return v;
}

TEST(VgmWriter, WaitsOfEveryLengthFallOnTheirSample) {
  TempDir dir;
  VgmWriter writer(dir / "log.vgm");
  ASSERT_TRUE(writer.Open());
  writer.Begin(RecordingStart{});
  // Gaps of 0, 1, 16, 17 (the short command's bounds), 65,535 and 65,536
  // (the long one's) and several long ones in a row.
  const uint64_t samples[] = {0, 0, 1, 17, 34, 65'569, 131'105, 131'105 + 300'000};
  for (uint64_t sample : samples) writer.Add(sample, 0xB0, 0x20);
  writer.Add(400'000, 0x04, 0x80);  // a timer register: left out
  ASSERT_TRUE(writer.Commit(500'000));
  const Vgm v = ReadVgm(dir / "log.vgm");
  EXPECT_EQ(v.version, 0x151u);
  EXPECT_EQ(v.clock, 3'579'545u);
  EXPECT_EQ(v.data, 0x80u);
  ASSERT_EQ(v.writes.size(), std::size(samples));
  for (size_t i = 0; i < v.writes.size(); ++i) {
    EXPECT_EQ(v.writes[i].sample, samples[i]) << "write " << i;
    EXPECT_EQ(v.writes[i].reg, 0xB0);
  }
  EXPECT_EQ(v.end, 500'000u);
  EXPECT_EQ(v.samples, 500'000u);
  EXPECT_EQ(v.loop, 0u);  // no pass, no loop
  EXPECT_EQ(v.loopSamples, 0u);
}

TEST(VgmWriter, TheHeaderCountsTheEndWhateverItsLastWait) {
  for (uint64_t gap : {0, 1, 16, 17, 65'535, 65'536, 65'552, 131'070, 1'000'000}) {
    TempDir dir;
    VgmWriter writer(dir / "log.vgm");
    ASSERT_TRUE(writer.Open());
    writer.Begin({100, 50});
    writer.Add(10, 0x20, 0x01);  // held: the opening at the end
    ASSERT_TRUE(writer.Commit(50 + gap));
    const Vgm v = ReadVgm(dir / "log.vgm");
    EXPECT_EQ(v.end, gap) << gap;
    EXPECT_EQ(v.samples, gap) << gap;
    ASSERT_EQ(v.writes.size(), 1u) << gap;
    EXPECT_EQ(v.writes[0].sample, 0u) << gap;
  }
}

// The writes at a moment, then whether a pass begins there.
struct Moment {
  uint64_t clock;
  int writes;
  bool pass;
};

struct LoopCase {
  const char* name;
  uint64_t startClock;  // where the recording starts
  std::vector<Moment> moments;
  int64_t loopClock;  // where the loop must start, -1: no loop
};

void PrintTo(const LoopCase& c, std::ostream* os) { *os << c.name; }

class VgmLoop : public testing::TestWithParam<LoopCase> {};

TEST_P(VgmLoop, StartsWhereTheFirstWholePassBegins) {
  const LoopCase& c = GetParam();
  TempDir dir;
  VgmWriter writer(dir / "log.vgm");
  ASSERT_TRUE(writer.Open());
  writer.Begin({c.startClock == 0 ? 1u : 100u, c.startClock});
  uint8_t value = 0;
  for (const Moment& m : c.moments) {
    for (int i = 0; i < m.writes; ++i) writer.Add(m.clock, 0xA0, ++value);
    if (m.pass) writer.PassBegins(m.clock);
  }
  const uint64_t end = 1'000'000;
  ASSERT_TRUE(writer.Commit(end));
  const Vgm v = ReadVgm(dir / "log.vgm");
  EXPECT_EQ(v.samples, end - c.startClock);
  if (c.loopClock < 0) {
    EXPECT_EQ(v.loop, 0u);
    EXPECT_EQ(v.loopSamples, 0u);
    return;
  }
  const auto loopSample = static_cast<uint64_t>(c.loopClock) - c.startClock;
  EXPECT_EQ(v.loopSamples, v.samples - loopSample);
  // The loop starts at a command: the first write of its moment if there
  // is one, else whatever follows the wait that reaches it.
  bool found = false;
  for (const Write& w : v.writes) {
    if (w.sample < loopSample) {
      EXPECT_LT(w.offset, v.loop);
    } else if (!found && w.sample == loopSample) {
      EXPECT_EQ(w.offset, v.loop);
      found = true;
    } else {
      EXPECT_GE(w.offset, v.loop);
    }
  }
  if (!found) {
    // A moment without writes: the waits before the loop add up to it.
    uint64_t sample = 0;
    for (size_t at = v.data; at < v.loop;) {
      const auto command = static_cast<uint8_t>(v.bytes[at]);
      if (command == 0x5A) {
        at += 3;
      } else if (command == 0x61) {
        sample += static_cast<uint8_t>(v.bytes[at + 1]) | static_cast<uint8_t>(v.bytes[at + 2])
                                                              << 8;
        at += 3;
      } else {
        sample += (command & 0x0F) + 1u;
        ++at;
      }
    }
    EXPECT_EQ(sample, loopSample);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VgmLoop,
    testing::Values(
        LoopCase{"NoPass", 0, {{100, 2, false}, {5000, 3, false}}, -1},
        LoopCase{"OnePassNeverEnds", 0, {{100, 2, true}, {5000, 3, false}}, -1},
        // The pass begins after its moment's writes, which the loop takes in.
        LoopCase{"TwoPasses", 0, {{50, 1, false}, {100, 2, true}, {5000, 3, true}}, 100},
        LoopCase{"ThreePasses", 0, {{100, 2, true}, {5000, 3, true}, {9000, 1, true}}, 100},
        LoopCase{"APassAtAMomentWithoutWrites",
                 0,
                 {{50, 1, false}, {300, 0, true}, {5000, 3, true}},
                 300},
        // A later start: a pass begun before it does not count.
        LoopCase{
            "PassesBeforeTheStart", 1000, {{100, 2, true}, {5000, 3, true}, {9000, 1, true}}, 5000},
        LoopCase{"OnePassAfterTheStart", 1000, {{100, 2, true}, {5000, 3, true}}, -1},
        LoopCase{"APassAtTheStart", 1000, {{1000, 2, true}, {5000, 3, true}}, 1000}),
    [](const testing::TestParamInfo<LoopCase>& param) { return param.param.name; });

TEST(VgmWriter, ALaterStartOpensWithTheRegistersAsTheyStand) {
  TempDir dir;
  VgmWriter writer(dir / "log.vgm");
  ASSERT_TRUE(writer.Open());
  writer.Add(10, 0xB0, 0x21);
  writer.Add(20, 0x40, 0x3F);
  writer.Add(30, 0xB0, 0x22);  // the later value stands
  writer.Begin({100, 1000});
  writer.Add(999, 0xA0, 0x11);  // still before the start
  writer.Add(1500, 0xA0, 0x12);
  ASSERT_TRUE(writer.Commit(2000));
  const Vgm v = ReadVgm(dir / "log.vgm");
  const std::vector<std::pair<uint64_t, int>> expected = {
      {0, 0x40}, {0, 0xA0}, {0, 0xB0}, {500, 0xA0}};
  ASSERT_EQ(v.writes.size(), expected.size());
  const uint8_t values[] = {0x3F, 0x11, 0x22, 0x12};
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(v.writes[i].sample, expected[i].first) << i;
    EXPECT_EQ(v.writes[i].reg, expected[i].second) << i;
    EXPECT_EQ(v.writes[i].value, values[i]) << i;
  }
  EXPECT_EQ(v.samples, 1000u);
}

TEST(VgmWriter, TheTagHoldsElevenTextsInUtf16) {
  TempDir dir;
  VgmWriter writer(dir / "log.vgm");
  ASSERT_TRUE(writer.Open());
  writer.Begin(RecordingStart{});
  ASSERT_TRUE(writer.Commit(10));
  const Vgm v = ReadVgm(dir / "log.vgm");
  ASSERT_GT(v.gd3, 0u);
  EXPECT_EQ(v.bytes.substr(v.gd3, 8), std::string("Gd3 \0\x01\0\0", 8));
  std::u16string text;
  for (size_t at = v.gd3 + 12; at + 1 < v.bytes.size(); at += 2) {
    text.push_back(static_cast<char16_t>(static_cast<uint8_t>(v.bytes[at]) |
                                         static_cast<uint8_t>(v.bytes[at + 1]) << 8));
  }
  std::u16string expected;
  for (const std::u16string& field : VgmTagFields()) expected += field + u'\0';
  EXPECT_EQ(text, expected);
  const size_t length =
      static_cast<uint8_t>(v.bytes[v.gd3 + 8]) | static_cast<uint8_t>(v.bytes[v.gd3 + 9]) << 8;
  EXPECT_EQ(length, 2 * expected.size());
}

struct CreditsCase {
  const char* line;
  const char* makers;
};

TEST(VgmTag, NamesTheMakersAndTheBoardAsTheFarewellLinesDo) {
  const CreditsCase credits[] = {
      {" = Intro Coded By Krell Ombrix/Yzo           Special Optimized By VeXoRa/Yzo =",
       "Krell Ombrix/Yzo, VeXoRa/Yzo"},
      {"Music By A B  Code By C", "A B, C"},
      {"  == Just One Name ==  ", "Just One Name"},
      {"", ""},
  };
  for (const CreditsCase& c : credits) EXPECT_EQ(MakersOfCredits(c.line), c.makers) << c.line;
  EXPECT_EQ(BoardOfCallLine("   Now Call NoVaRiS KeLTHaRa (202) 555-0143 and (312) 555-0187"),
            "NoVaRiS KeLTHaRa");
  EXPECT_EQ(BoardOfCallLine("  Call The Board (555) 0100"), "The Board");
  EXPECT_EQ(BoardOfCallLine(" no number here "), "no number here");
}

}  // namespace
