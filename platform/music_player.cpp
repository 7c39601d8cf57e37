#include "platform/music_player.h"

#include <adplug/hsc.h>
#include <adplug/opl.h>
#include <binstr.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>

#include "platform/platform.h"

namespace {

// The PC timer: 1,193,182 Hz divided by 65,536. A tick is due every
// kFmSampleRate * 65536 / 1193182 samples; counting each sample as 1193182
// units and a tick as kFmSampleRate * 65536 units keeps that exact.
constexpr uint64_t kPitHz = 1193182;
constexpr uint64_t kTickUnits = uint64_t{kFmSampleRate} * 65536;

// A render request is cut into pieces of at most this many frames, so the
// card's lock is never held for long.
constexpr size_t kMaxPiece = 512;

constexpr int kFadeSteps = 63;

// Registers the fade looks at.
constexpr uint8_t kLevelBase = 0x40;  // 0x40-0x55: KSL (bits 6-7), attenuation (0-5)
constexpr uint8_t kLevelCount = 0x16;
constexpr uint8_t kConnectionBase = 0xC0;  // 0xC0-0xC8: bit 0 set = both operators heard
constexpr uint8_t kRhythm = 0xBD;          // bit 5 set = rhythm mode

// The operator behind a level register offset (0x00-0x15): its channel and
// whether it is the carrier; offsets 6, 7, 14 and 15 have no operator.
struct Operator {
  bool exists;
  int channel;
  bool carrier;
};

constexpr Operator OperatorAt(int offset) {
  const int group = offset / 8;
  const int slot = offset % 8;
  if (slot >= 6) return {false, 0, false};
  return {true, group * 3 + slot % 3, slot >= 3};
}

// Sits between the HSC player and the card: passes every write on as a
// register pair at the player's port and applies the fade to the levels of
// the operators that are heard, keeping the player's own levels so that
// each step is counted from them.
class FadingOpl : public Copl {
 public:
  explicit FadingOpl(FmCard& card) : card_(card) {}

  void SetPort(uint16_t port) { port_ = port; }
  int Step() const { return step_; }
  void SetStep(int step) { step_ = step; }

  void write(int reg, int val) override {
    const uint8_t r = static_cast<uint8_t>(reg);
    const uint8_t v = static_cast<uint8_t>(val);
    if (r >= kLevelBase && r < kLevelBase + kLevelCount) {
      levels_[r - kLevelBase] = v;
      Emit(r, Faded(r - kLevelBase));
      return;
    }
    Emit(r, v);
    if (r >= kConnectionBase && r < kConnectionBase + 9) {
      connections_[r - kConnectionBase] = v;
      RefreshLevels();  // a modulator may have become heard, or stopped being
    } else if (r == kRhythm) {
      rhythm_ = v;
      RefreshLevels();
    }
  }

  // Silences the card when it sits at the player's port and forgets the
  // levels written so far.
  void init() override {
    if (card_.Present() && card_.Base() == port_) card_.Reset();
    std::memset(levels_, 0, sizeof levels_);
    std::memset(emitted_, 0, sizeof emitted_);
    std::memset(connections_, 0, sizeof connections_);
    rhythm_ = 0;
  }

  // One fade step: every heard operator one step quieter.
  void FadeStep() {
    if (step_ < kFadeSteps) ++step_;
    RefreshLevels();
  }

 private:
  bool Heard(const Operator& op) const {
    if (op.carrier) return true;
    if (connections_[op.channel] & 1) return true;
    // In rhythm mode the hi-hat and tom-tom are the modulators of channels
    // 7 and 8, each heard on its own.
    return (rhythm_ & 0x20) && (op.channel == 7 || op.channel == 8);
  }

  // The player's level for an offset, faded by the current step when the
  // operator is heard: level = 63 - attenuation falls to
  // floor(level * (63 - step) / 63); the KSL bits stay.
  uint8_t Faded(int offset) const {
    const uint8_t own = levels_[offset];
    const Operator op = OperatorAt(offset);
    if (step_ == 0 || !op.exists || !Heard(op)) return own;
    const int level = 63 - (own & 0x3F);
    const int faded = level * (kFadeSteps - step_) / kFadeSteps;
    return static_cast<uint8_t>((own & 0xC0) | (63 - faded));
  }

  // Writes the levels whose faded value differs from what the card holds.
  void RefreshLevels() {
    for (int offset = 0; offset < kLevelCount; ++offset) {
      if (!OperatorAt(offset).exists) continue;
      const uint8_t value = Faded(offset);
      if (value != emitted_[offset]) Emit(static_cast<uint8_t>(kLevelBase + offset), value);
    }
  }

  void Emit(uint8_t reg, uint8_t value) {
    if (reg >= kLevelBase && reg < kLevelBase + kLevelCount) emitted_[reg - kLevelBase] = value;
    card_.Out(port_, reg);
    card_.Out(static_cast<uint16_t>(port_ + 1), value);
  }

  FmCard& card_;
  uint16_t port_ = kFmDefaultBase;
  int step_ = 0;
  uint8_t levels_[kLevelCount] = {};   // as the player wrote them
  uint8_t emitted_[kLevelCount] = {};  // as last written to the card
  uint8_t connections_[9] = {};
  uint8_t rhythm_ = 0;
};

// Hands the player a module that is already in memory.
class MemoryProvider : public CFileProvider {
 public:
  MemoryProvider(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}

  binistream* open(std::string) const override {
    // binisstream only reads through the pointer.
    return new binisstream(const_cast<uint8_t*>(bytes_), size_);
  }
  void close(binistream* stream) const override { delete stream; }

 private:
  const uint8_t* bytes_;
  size_t size_;
};

// Everything the player keeps; used only while the card's lock is held.
struct Music {
  explicit Music(FmCard& card) : opl(card), player(&opl) {}

  FadingOpl opl;
  ChscPlayer player;
  bool loaded = false;
  MusicState state = MusicState::kIdle;
  uint64_t tickPhase = 0;  // units towards the next tick

  size_t FramesToTick() const {
    return static_cast<size_t>((kTickUnits - tickPhase + kPitHz - 1) / kPitHz);
  }

  void Tick() {
    if (state == MusicState::kIdle) return;
    if (state != MusicState::kPlaying) {
      opl.FadeStep();
      if (opl.Step() == kFadeSteps) state = MusicState::kSilent;
    }
    player.update();  // the module loops by itself at its end
  }

  void Stop() {
    if (state == MusicState::kIdle) return;
    state = MusicState::kIdle;
    opl.init();
  }
};

// Read without the lock by MusicTicks.
std::atomic<uint64_t> ticks{0};

// The player's state, made on first use with the card's lock held.
Music& TheMusic(FmCard& card) {
  static Music* music = new Music(card);  // lives as long as the card
  return *music;
}

// Lets card time pass in pieces that end at ticks or after kMaxPiece frames;
// each piece, and the tick ending it, runs under the lock.
void RunClock(int16_t* stereo, size_t frames) {
  while (frames > 0) {
    FmCardAccess card;
    Music& music = TheMusic(*card);
    const size_t piece = std::min({frames, music.FramesToTick(), kMaxPiece});
    card->Generate(stereo, piece);
    music.tickPhase += piece * kPitHz;
    if (music.tickPhase >= kTickUnits) {
      music.tickPhase -= kTickUnits;
      ticks.fetch_add(1, std::memory_order_relaxed);
      music.Tick();
    }
    if (stereo != nullptr) stereo += piece * kMusicChannels;
    frames -= piece;
  }
}

// Detection: the AdLib timer test.

constexpr uint16_t kSearchPorts[] = {0x388, 0x218, 0x228, 0x238, 0x248, 0x258, 0x268, 0x288, 0x338};
constexpr uint16_t kNotFound = 255;

// Timer 1 loaded with 255 runs out after one count of 80 us. The first wait
// allows a little more, as a program on real hardware would.
constexpr uint32_t kTimer1RunOut = 80;
constexpr uint32_t kFirstWait = 100;
// The card's clock only moves when its samples are made. With a sound
// thread that happens in bursts, so after the first wait the test keeps
// waiting in short steps until the clock has covered the run-out time; a
// card whose clock does not move within the bound does not answer.
constexpr uint32_t kPollWait = 1000;
constexpr int kMaxPolls = 500;

void WaitForCardTime(uint32_t microseconds) {
  const uint64_t start = FmCardSampleClock();
  const uint64_t needed =
      (uint64_t{microseconds} * kFmSampleRate + 999'999) / 1'000'000;  // whole samples
  BiosWait(kFirstWait);
  for (int poll = 0; poll < kMaxPolls && FmCardSampleClock() - start < needed; ++poll) {
    BiosWait(kPollWait);
  }
}

bool CardAnswersAt(uint16_t port) {
  FmCardWritePair(port, 0x04, 0x60);  // both timers stopped and masked
  FmCardWritePair(port, 0x04, 0x80);  // flags cleared
  if ((FmCardIn(port) & 0xE0) != 0x00) return false;
  FmCardWritePair(port, 0x02, 0xFF);  // timer 1: one count to go
  FmCardWritePair(port, 0x04, 0x21);  // timer 1 started, timer 2 masked
  WaitForCardTime(kTimer1RunOut);
  const uint8_t status = FmCardIn(port) & 0xE0;
  FmCardWritePair(port, 0x04, 0x60);
  FmCardWritePair(port, 0x04, 0x80);
  return status == 0xC0;
}

}  // namespace

void MusicPlayerStartup(int argc, char** argv) {
  static_assert(sizeof kMusicPlayerIdent - 1 <= 20, "the identification is at most 20 characters");
  if (argc <= 1 || argv[argc - 1] == nullptr || std::strcmp(argv[argc - 1], "/#") != 0) return;
  char line[sizeof kMusicPlayerIdent + 4] = "- ";
  std::strcat(line, kMusicPlayerIdent);
  std::strcat(line, "\r\n");
  WriteStdout(line, std::strlen(line));
}

uint16_t MusicDetect(uint16_t port) {
  const uint16_t* first = kSearchPorts;
  const uint16_t* last = std::end(kSearchPorts);
  if (port != 0) {
    first = &port;
    last = first + 1;
  }
  for (const uint16_t* candidate = first; candidate != last; ++candidate) {
    if (!CardAnswersAt(*candidate)) continue;
    FmCardAccess card;
    TheMusic(*card).opl.SetPort(*candidate);
    return *candidate;
  }
  return kNotFound;
}

void MusicStart(const uint8_t* song) { MusicStartModule(song, kSongBytes); }

void MusicStartModule(const uint8_t* module, size_t bytes) {
  FmCardAccess card;
  Music& music = TheMusic(*card);
  music.Stop();
  music.opl.SetStep(0);
  // Loading rewinds: the card is reset, instruments 0-8 go into channels
  // 0-8, position 0 row 0, speed 2, and the first update plays row 0.
  music.loaded = music.player.load("song.hsc", MemoryProvider(module, bytes));
  if (!music.loaded) {
    static const char kMessage[] = "novaris: the song is not an HSC module; no music\n";
    std::fputs(kMessage, stderr);
    return;
  }
  music.state = MusicState::kPlaying;
}

void MusicFade() {
  FmCardAccess card;
  Music& music = TheMusic(*card);
  if (music.state == MusicState::kPlaying) music.state = MusicState::kFading;
}

void MusicStop() {
  FmCardAccess card;
  TheMusic(*card).Stop();
}

void MusicRender(int16_t* stereo, size_t frames) {
  if (stereo != nullptr) RunClock(stereo, frames);
}

void MusicAdvance(size_t frames) { RunClock(nullptr, frames); }

MusicState MusicCurrentState() {
  FmCardAccess card;
  return TheMusic(*card).state;
}

uint64_t MusicTicks() { return ticks.load(std::memory_order_relaxed); }

MusicPosition MusicCurrentPosition() {
  FmCardAccess card;
  Music& music = TheMusic(*card);
  if (!music.loaded) return {};
  return {music.player.getorder(), music.player.getrow(), music.player.getspeed()};
}

void MusicReset() {
  FmCardAccess card;
  Music& music = TheMusic(*card);
  music.Stop();
  music.opl.SetStep(0);
  music.opl.SetPort(kFmDefaultBase);
  music.tickPhase = 0;
  ticks.store(0, std::memory_order_relaxed);
  card->PowerOn();
}
