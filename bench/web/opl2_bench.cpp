// The card's cost in the page's build: SECONDS of the intro's song (the
// HSC player's register writes at its 18.2 ticks a second, recorded once)
// rendered at the page's 44,100 frames a second by the emulator's own
// sample loop (OPL3_GenerateStream, both banks) and by the web build's
// OPL2 loop (NovarisOpl2GenerateStream), in alternating rounds. Prints the
// median milliseconds of CPU per second of sound for each and checks that
// both gave the same samples. Built by the web build, run with node:
//   node build/web-work/build/novaris-opl2-bench.js data/song.hsc [SECONDS] [ROUNDS]
#include <adplug/fprovide.h>
#include <adplug/hsc.h>
#include <adplug/opl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" {
#include "nukedopl.h"
void NovarisOpl2GenerateStream(opl3_chip *chip, Bit16s *sndptr, Bit32u numsamples);
}

namespace {

constexpr int kRate = 44100;
constexpr int kPiece = 512;  // frames rendered at a time between ticks

struct Write {
  uint16_t reg;
  uint8_t value;
};

// The writes of one tick of the player, then the frames until the next.
struct Tick {
  std::vector<Write> writes;
  uint32_t frames = 0;
};

class Recorder : public Copl {
 public:
  explicit Recorder(std::vector<Write> *writes) : writes_(writes) {}
  void write(int reg, int val) override {
    writes_->push_back({static_cast<uint16_t>(currChip << 8 | reg), static_cast<uint8_t>(val)});
  }
  void init() override {}

 private:
  std::vector<Write> *writes_;
};

using Stream = void (*)(opl3_chip *, Bit16s *, Bit32u);

// Renders the ticks; returns the CPU seconds taken and the samples' hash.
double Render(Stream stream, const std::vector<Tick> &ticks, uint64_t &hash) {
  static opl3_chip chip;
  OPL3_Reset(&chip, kRate);
  std::vector<Bit16s> buffer(2 * kPiece);
  hash = 14695981039346656037ull;
  const std::clock_t start = std::clock();
  for (const Tick &tick : ticks) {
    for (const Write &w : tick.writes) OPL3_WriteRegBuffered(&chip, w.reg, w.value);
    for (uint32_t left = tick.frames; left > 0;) {
      const uint32_t n = std::min<uint32_t>(left, kPiece);
      stream(&chip, buffer.data(), n);
      for (uint32_t i = 0; i < 2 * n; i++) {
        hash = (hash ^ static_cast<uint16_t>(buffer[i])) * 1099511628211ull;
      }
      left -= n;
    }
  }
  return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: opl2_bench SONG.HSC [SECONDS] [ROUNDS]\n");
    return 2;
  }
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 60;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
  std::vector<Write> writes;
  Recorder recorder(&writes);
  ChscPlayer player(&recorder);
  if (!player.load(argv[1], CProvider_Filesystem())) {
    std::fprintf(stderr, "opl2_bench: cannot load %s\n", argv[1]);
    return 1;
  }
  std::vector<Tick> ticks;
  const double tickFrames = kRate / player.getrefresh();
  double due = 0;
  uint32_t made = 0;
  while (made < static_cast<uint32_t>(seconds) * kRate) {
    writes.clear();
    player.update();
    Tick tick;
    tick.writes = writes;
    due += tickFrames;
    tick.frames = static_cast<uint32_t>(due) - made;
    made += tick.frames;
    ticks.push_back(tick);
  }
  std::vector<double> whole, opl2;
  uint64_t wholeHash = 0, opl2Hash = 0;
  for (int round = 0; round < rounds; round++) {
    whole.push_back(Render(OPL3_GenerateStream, ticks, wholeHash));
    opl2.push_back(Render(NovarisOpl2GenerateStream, ticks, opl2Hash));
  }
  const double a = Median(whole) * 1000 / seconds;
  const double b = Median(opl2) * 1000 / seconds;
  std::printf("%d s of the song, median of %d rounds, ms of CPU a second of sound:\n", seconds,
              rounds);
  std::printf("  OPL3_GenerateStream        %.2f\n", a);
  std::printf("  NovarisOpl2GenerateStream  %.2f  (%.2f times cheaper)\n", b, a / b);
  if (wholeHash != opl2Hash) {
    std::printf("FAIL: the two loops gave different samples\n");
    return 1;
  }
  std::printf("the same samples (hash %016llx)\n", static_cast<unsigned long long>(opl2Hash));
  return 0;
}
