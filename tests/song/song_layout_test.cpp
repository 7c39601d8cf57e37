// Checks the built-in song module (data/song.hsc, or the file SONG_PATH
// names) byte by byte: the fixed HSC-Tracker layout the intro's player
// reads, the cells adplug's HSC player knows how to play, and that the
// arrangement really is a minute of music for the nine FM channels.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr size_t kInstrumentCount = 128;
constexpr size_t kInstrumentSize = 12;
constexpr size_t kOrderOffset = kInstrumentCount * kInstrumentSize;  // 1536
constexpr size_t kOrderSize = 51;
constexpr size_t kMaxPositions = 50;                          // the player wraps its position at 50
constexpr size_t kPatternOffset = kOrderOffset + kOrderSize;  // 1587
constexpr size_t kPatternCount = 5;
constexpr int kRows = 64;
constexpr int kChannels = 9;
constexpr size_t kPatternSize = kRows * kChannels * 2;  // 1152
constexpr size_t kModuleSize = kPatternOffset + kPatternCount * kPatternSize;

constexpr uint8_t kOrderEnd = 255;
constexpr uint8_t kNoteRelease = 127;
constexpr uint8_t kNoteInstrument = 128;
constexpr int kStartTicksPerRow = 2;

std::vector<uint8_t> LoadSong() {
  std::ifstream in(SONG_PATH, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Cell {
  uint8_t note;
  uint8_t effect;
};

class Song {
 public:
  explicit Song(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

  size_t size() const { return bytes_.size(); }
  uint8_t order(size_t position) const { return bytes_[kOrderOffset + position]; }
  const uint8_t* instrument(size_t slot) const { return &bytes_[slot * kInstrumentSize]; }
  Cell cell(size_t pattern, int row, int channel) const {
    size_t at = kPatternOffset + pattern * kPatternSize + (row * kChannels + channel) * 2;
    return {bytes_[at], bytes_[at + 1]};
  }
  const uint8_t* pattern(size_t p) const { return &bytes_[kPatternOffset + p * kPatternSize]; }

  // The positions one pass plays: up to the first 255 (or 50 positions).
  std::vector<uint8_t> PlayedOrder() const {
    std::vector<uint8_t> played;
    for (size_t p = 0; p < kMaxPositions && order(p) != kOrderEnd; ++p) played.push_back(order(p));
    return played;
  }

 private:
  std::vector<uint8_t> bytes_;
};

// The effect bytes adplug's HSC player acts on: 01 pattern break, 03 fade
// in, 05/06 six-voice mode on/off, 1x/2x slides, 6x feedback, Ax/Bx/Cx
// volumes, Dx position jump, Fx speed.  Everything else it ignores, so a
// module using it would not sound the way its author meant.
bool PlayerActsOn(uint8_t effect) {
  switch (effect >> 4) {
    case 0x0:
      return effect == 0x00 || effect == 0x01 || effect == 0x03 || effect == 0x05 || effect == 0x06;
    case 0x1:
    case 0x2:
    case 0x6:
    case 0xA:
    case 0xB:
    case 0xC:
    case 0xD:
    case 0xF:
      return true;
    default:
      return false;
  }
}

bool IsNoteOn(uint8_t note) { return note >= 1 && note <= 96; }

// Ticks (18.2 Hz) of each position of one pass, counted as adplug's HSC
// player does: a row every `speed` ticks, speed 2 at the start, Fx makes it
// x+1 from its own row on, 01 ends the pattern after its row, Dx jumps and
// so ends the pass.
std::vector<int> TicksPerPosition(const Song& song) {
  std::vector<int> ticks;
  int speed = kStartTicksPerRow;
  for (uint8_t pattern : song.PlayedOrder()) {
    int total = 0;
    bool jumped = false;
    for (int row = 0; row < kRows; ++row) {
      bool brk = false;
      for (int channel = 0; channel < kChannels; ++channel) {
        Cell c = song.cell(pattern, row, channel);
        if (c.note & 0x80) continue;
        if (c.effect == 0x01) brk = true;
        if ((c.effect & 0xF0) == 0xD0) brk = jumped = true;
        if ((c.effect & 0xF0) == 0xF0) speed = (c.effect & 0x0F) + 1;
      }
      total += speed;
      if (brk) break;
    }
    ticks.push_back(total);
    if (jumped) break;
  }
  return ticks;
}

class SongLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<uint8_t> bytes = LoadSong();
    ASSERT_EQ(bytes.size(), kModuleSize) << SONG_PATH << " is not a 7,347-byte module";
    song_.emplace_back(std::move(bytes));
  }
  const Song& song() const { return song_.front(); }

 private:
  std::vector<Song> song_;
};

TEST(SongFile, IsExactlyTheFixedModuleSize) {
  EXPECT_EQ(LoadSong().size(), kModuleSize) << SONG_PATH;
}

TEST_F(SongLayout, OrderListPlaysTheArrangementThenEnds) {
  const std::array<uint8_t, 12> expected = {0, 1, 1, 2, 2, 4, 1, 1, 3, 3, 4, kOrderEnd};
  for (size_t p = 0; p < expected.size(); ++p) {
    EXPECT_EQ(song().order(p), expected[p]) << "order position " << p;
  }
  std::vector<uint8_t> played = song().PlayedOrder();
  EXPECT_EQ(played.size(), 11u);
  for (size_t p = 0; p < played.size(); ++p) {
    EXPECT_LT(played[p], kPatternCount) << "order position " << p << " names a missing pattern";
  }
}

TEST_F(SongLayout, StartInstrumentsAreNineDistinctAudibleSounds) {
  // Channel c starts with instrument c; each must be its own sound, with a
  // carrier that is not fully attenuated and an attack that rises at all.
  for (int a = 0; a < kChannels; ++a) {
    const uint8_t* ins = song().instrument(a);
    EXPECT_LT(ins[2] & 0x3F, 48) << "instrument " << a << " carrier is too quiet to hear";
    EXPECT_GT(ins[4] >> 4, 0) << "instrument " << a << " carrier never attacks";
    EXPECT_LE(ins[9], 3) << "instrument " << a << " carrier waveform is not an OPL2 one";
    EXPECT_LE(ins[10], 3) << "instrument " << a << " modulator waveform is not an OPL2 one";
    for (int b = a + 1; b < kChannels; ++b) {
      EXPECT_FALSE(std::equal(ins, ins + kInstrumentSize, song().instrument(b)))
          << "instruments " << a << " and " << b << " are identical";
    }
  }
}

TEST_F(SongLayout, EveryCellIsANoteAndEffectThePlayerKnows) {
  int bad = 0;
  for (size_t p = 0; p < kPatternCount; ++p) {
    for (int row = 0; row < kRows; ++row) {
      for (int channel = 0; channel < kChannels; ++channel) {
        Cell c = song().cell(p, row, channel);
        std::string where = "pattern " + std::to_string(p) + " row " + std::to_string(row) +
                            " channel " + std::to_string(channel);
        bool ok = true;
        if (c.note == kNoteInstrument) {
          const uint8_t* ins = c.effect < kInstrumentCount ? song().instrument(c.effect) : nullptr;
          ok = ins && !std::all_of(ins, ins + kInstrumentSize, [](uint8_t b) { return b == 0; });
          EXPECT_TRUE(ok) << where << ": switches to undefined instrument " << int(c.effect);
        } else {
          bool note_ok = c.note == 0 || IsNoteOn(c.note) || c.note == kNoteRelease;
          EXPECT_TRUE(note_ok) << where << ": note byte " << int(c.note);
          EXPECT_TRUE(PlayerActsOn(c.effect)) << where << ": effect byte " << int(c.effect);
          ok = note_ok && PlayerActsOn(c.effect);
        }
        if (!ok && ++bad > 20) FAIL() << "too many bad cells";
      }
    }
  }
}

TEST_F(SongLayout, OnePassLastsAboutAMinute) {
  std::vector<int> ticks = TicksPerPosition(song());
  ASSERT_EQ(ticks.size(), 11u) << "the pass ends early (position jump?)";
  int total = 0;
  for (int t : ticks) total += t;
  // About 1,150 ticks of 18.2 Hz, 63 seconds.
  EXPECT_GE(total, 1100);
  EXPECT_LE(total, 1200);
  // No position is a stub: the shortest (the fill) still lasts a bar.
  for (size_t p = 0; p < ticks.size(); ++p) EXPECT_GE(ticks[p], 32) << "position " << p;
}

// Whether a key held down on this instrument keeps sounding: an operator
// that is heard (the carrier, and with additive connection the modulator
// too) has the sustaining envelope (bit 5 of register 20h), so it stays at
// its sustain level until the key is released. A fading envelope dies away
// by itself.
bool Sustains(const uint8_t* ins) {
  bool carrier = (ins[0] & 0x20) != 0;
  bool modulator = (ins[8] & 0x01) != 0 && (ins[1] & 0x20) != 0;
  return carrier || modulator;
}

// A sustained note goes on sounding until its channel gets a new note, a
// release or an instrument change. Over every pattern that the order list
// plays (two passes, so the wrap from the last position to the first counts
// too), a channel that enters the pattern with such a note must see one of
// those before the pattern ends: otherwise the note drones on under a
// pattern that gives its channel nothing to play.
TEST_F(SongLayout, NoNoteIsHeldThroughAWholePatternWithoutNewsOnItsChannel) {
  std::vector<uint8_t> order = song().PlayedOrder();
  std::array<bool, kChannels> sounding{};
  std::array<uint8_t, kChannels> instrument{};
  for (int channel = 0; channel < kChannels; ++channel) instrument[channel] = uint8_t(channel);
  std::array<std::string, kChannels> since{};
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t position = 0; position < order.size(); ++position) {
      uint8_t p = order[position];
      std::array<bool, kChannels> touched{};
      for (int row = 0; row < kRows; ++row) {
        bool brk = false;
        for (int channel = 0; channel < kChannels; ++channel) {
          Cell c = song().cell(p, row, channel);
          if (c.note == 0) {
            brk |= c.effect == 0x01 || (c.effect & 0xF0) == 0xD0;
            continue;
          }
          touched[channel] = true;
          if (c.note == kNoteInstrument) instrument[channel] = c.effect & 0x7F;
          sounding[channel] = IsNoteOn(c.note) && Sustains(song().instrument(instrument[channel]));
          since[channel] = "pattern " + std::to_string(p) + " row " + std::to_string(row);
          if (c.note != kNoteInstrument) brk |= c.effect == 0x01 || (c.effect & 0xF0) == 0xD0;
        }
        if (brk) break;
      }
      for (int channel = 0; channel < kChannels; ++channel) {
        if (sounding[channel] && !touched[channel]) {
          ADD_FAILURE() << "channel " << channel << ": the note from " << since[channel]
                        << " is still held when pattern " << int(p) << " (order position "
                        << position << ") has ended, with no new note or release";
          sounding[channel] = false;  // report each drone once
        }
      }
    }
  }
}

// Each voice stays in its register over the patterns the order list plays:
// a table of channel, its part, and the lowest and highest note it may use.
struct VoiceRange {
  int channel;
  const char* part;
  const char* lowest;
  int low;  // note byte: octave * 12 + semitone + 1
  const char* highest;
  int high;
};

constexpr int Note(int octave, int semitone) { return octave * 12 + semitone + 1; }

const VoiceRange kVoices[] = {
    {0, "lead", "C-4", Note(4, 0), "B-6", Note(6, 11)},
    {1, "bell", "C-4", Note(4, 0), "B-6", Note(6, 11)},
    {2, "arpeggio", "C-4", Note(4, 0), "B-5", Note(5, 11)},
    {3, "pad", "C-3", Note(3, 0), "B-4", Note(4, 11)},
    {4, "pad", "C-3", Note(3, 0), "B-4", Note(4, 11)},
    {5, "bass", "C-1", Note(1, 0), "B-3", Note(3, 11)},
    {6, "kick and toms", "C-1", Note(1, 0), "B-3", Note(3, 11)},
};

TEST_F(SongLayout, PlayedPatternsKeepEachVoiceInItsRegister) {
  std::vector<uint8_t> order = song().PlayedOrder();
  std::set<uint8_t> played(order.begin(), order.end());
  for (const VoiceRange& v : kVoices) {
    int notes = 0;
    for (uint8_t p : played) {
      for (int row = 0; row < kRows; ++row) {
        Cell c = song().cell(p, row, v.channel);
        if (!IsNoteOn(c.note)) continue;
        ++notes;
        EXPECT_GE(c.note, v.low) << v.part << " (channel " << v.channel << ") below " << v.lowest
                                 << " in pattern " << int(p) << " row " << row;
        EXPECT_LE(c.note, v.high) << v.part << " (channel " << v.channel << ") above " << v.highest
                                  << " in pattern " << int(p) << " row " << row;
      }
    }
    EXPECT_GT(notes, 0) << v.part << " (channel " << v.channel << ") never plays";
  }
}

TEST_F(SongLayout, PlayedPatternsAreDifferentAndFull) {
  std::vector<uint8_t> order = song().PlayedOrder();
  std::set<uint8_t> played(order.begin(), order.end());
  EXPECT_EQ(played.size(), kPatternCount) << "every pattern is played";
  for (uint8_t a : played) {
    int voices = 0;
    for (int channel = 0; channel < kChannels; ++channel) {
      bool sounds = false;
      for (int row = 0; row < kRows; ++row) sounds |= IsNoteOn(song().cell(a, row, channel).note);
      voices += sounds;
    }
    EXPECT_GE(voices, 6) << "pattern " << int(a) << " plays on only " << voices << " channels";
    for (uint8_t b : played) {
      if (b <= a) continue;
      EXPECT_FALSE(
          std::equal(song().pattern(a), song().pattern(a) + kPatternSize, song().pattern(b)))
          << "patterns " << int(a) << " and " << int(b) << " are identical";
    }
  }
}

}  // namespace
