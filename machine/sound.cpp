// The card, the HSC player and the timer tick, as one object behind one lock.
#include "machine/sound.h"

#include <adplug/hsc.h>
#include <binstr.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

#include "machine/fading_opl.h"
#include "machine/music_inspect.h"

namespace {

// The PC timer: 1,193,182 Hz divided by 65,536. A tick is due every
// kFmSampleRate * 65536 / 1193182 samples; counting each sample as 1193182
// units and a tick as kFmSampleRate * 65536 units keeps that exact.
constexpr uint64_t kPitHz = 1193182;
constexpr uint64_t kTickUnits = uint64_t{kFmSampleRate} * 65536;

// A render request is cut into pieces of at most this many frames, so the
// lock is never held for long.
constexpr size_t kMaxPieceFrames = 512;

// Hands the player a module that is already in memory.
class MemoryProvider : public CFileProvider {
 public:
  MemoryProvider(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}

  binistream* open(std::string) const override {
    // binisstream only reads through the pointer; its size is an unsigned
    // long, 32 bits on Windows, far more than any module.
    return new binisstream(const_cast<uint8_t*>(bytes_), static_cast<unsigned long>(size_));
  }
  void close(binistream* stream) const override { delete stream; }

 private:
  const uint8_t* bytes_;
  size_t size_;
};

// The card and everything the player keeps. Every member is used only with
// `lock` held.
struct Sound {
  std::mutex lock;
  FmCard card;
  FadingOpl opl{card};
  ChscPlayer player{&opl};
  bool loaded = false;
  MusicState state = MusicState::kIdle;
  uint64_t tickPhase = 0;  // units towards the next tick
  std::function<void(uint64_t)> passObserver;

  void PassBegins() {
    if (passObserver) passObserver(card.SampleClock());
  }

  size_t FramesToTick() const {
    return static_cast<size_t>((kTickUnits - tickPhase + kPitHz - 1) / kPitHz);
  }

  void Tick() {
    if (state == MusicState::kIdle) return;
    if (state != MusicState::kPlaying) {
      opl.FadeStep();
      if (opl.Step() == kVolumeFadeSteps) state = MusicState::kSilent;
    }
    // The module loops by itself at its end: play goes back in the order
    // list, and the song's next pass begins with this row.
    const unsigned order = player.getorder();
    player.update();
    if (player.getorder() < order) PassBegins();
  }

  void Stop() {
    if (state == MusicState::kIdle) return;
    state = MusicState::kIdle;
    opl.init();
  }
};

// Whether TheSound has been made: until then no song can play.
std::atomic<bool> soundMade{false};

// Made on first use and kept for the life of the process: the sound
// output's thread may still ask for samples while static objects go. Its
// allocation throws std::bad_alloc when it fails, and is tried again at the
// next use.
Sound& TheSound() {
  static Sound* sound = new Sound;
  soundMade.store(true, std::memory_order_relaxed);
  return *sound;
}

// The sound, locked for as long as this object lives.
class Locked {
 public:
  Locked() : sound_(TheSound()), hold_(sound_.lock) {}
  Sound* operator->() const { return &sound_; }

 private:
  Sound& sound_;
  std::lock_guard<std::mutex> hold_;
};

// Read without the lock by MusicTicks.
std::atomic<uint64_t> ticks{0};

// Lets card time pass in pieces that end at ticks or after kMaxPieceFrames;
// each piece, and the tick ending it, runs under the lock.
void RunClock(int16_t* stereo, size_t frames) {
  while (frames > 0) {
    Locked sound;
    const size_t piece = std::min({frames, sound->FramesToTick(), kMaxPieceFrames});
    sound->card.Generate(stereo, piece);
    sound->tickPhase += piece * kPitHz;
    if (sound->tickPhase >= kTickUnits) {
      sound->tickPhase -= kTickUnits;
      ticks.fetch_add(1, std::memory_order_relaxed);
      sound->Tick();
    }
    if (stereo != nullptr) stereo += piece * kMusicChannels;
    frames -= piece;
  }
}

}  // namespace

void MusicSetPort(uint16_t port) { Locked()->opl.SetPort(port); }

void MusicStart(const uint8_t* song) { MusicStartModule(song, kSongBytes); }

void MusicStartModule(const uint8_t* module, size_t bytes) {
  Locked sound;
  sound->Stop();
  sound->opl.SetStep(0);
  // Loading rewinds: the card is reset, instruments 0-8 go into channels
  // 0-8, position 0 row 0, speed 2, and the first update plays row 0.
  sound->loaded = sound->player.load("song.hsc", MemoryProvider(module, bytes));
  if (!sound->loaded) {
    std::fputs("novaris: the song is not an HSC module; no music\n", stderr);
    return;
  }
  sound->state = MusicState::kPlaying;
  sound->PassBegins();
}

void MusicFade() {
  Locked sound;
  if (sound->state == MusicState::kPlaying) sound->state = MusicState::kFading;
}

void MusicStop() {
  // Never made, nothing plays; and a stop after a failed allocation must
  // not try it again.
  if (!soundMade.load(std::memory_order_relaxed)) return;
  Locked()->Stop();
}

void MusicRender(int16_t* stereo, size_t frames) {
  if (stereo != nullptr) RunClock(stereo, frames);
}

void MusicAdvance(size_t frames) { RunClock(nullptr, frames); }

MusicState MusicCurrentState() { return Locked()->state; }

uint64_t MusicTicks() { return ticks.load(std::memory_order_relaxed); }

MusicPosition MusicCurrentPosition() {
  Locked sound;
  if (!sound->loaded) return {};
  return {sound->player.getorder(), sound->player.getrow(), sound->player.getspeed()};
}

void MusicReset() {
  Locked sound;
  sound->Stop();
  sound->opl.SetStep(0);
  sound->opl.SetPort(kFmDefaultBase);
  sound->tickPhase = 0;
  ticks.store(0, std::memory_order_relaxed);
  sound->card.PowerOn();
}

void FmCardOut(uint16_t port, uint8_t value) { Locked()->card.Out(port, value); }

uint8_t FmCardIn(uint16_t port) { return Locked()->card.In(port); }

void FmCardWritePair(uint16_t base, uint8_t reg, uint8_t value) {
  Locked sound;
  sound->card.Out(base, reg);
  sound->card.Out(static_cast<uint16_t>(base + 1), value);
}

void FmCardSetPresent(bool present) { Locked()->card.SetPresent(present); }

bool FmCardPresent() { return Locked()->card.Present(); }

void FmCardSetBase(uint16_t base) { Locked()->card.SetBase(base); }

uint64_t FmCardSampleClock() { return Locked()->card.SampleClock(); }

uint8_t FmCardRegister(uint8_t reg) { return Locked()->card.Register(reg); }

void FmCardSetWriteObserver(FmCard::WriteObserver observer) {
  Locked()->card.SetWriteObserver(std::move(observer));
}

void MusicSetPassObserver(std::function<void(uint64_t clock)> observer) {
  Locked()->passObserver = std::move(observer);
}
