// The cost of the card's sound: frames rendered a second of CPU time, as
// the sound output asks for them (512-frame buffers), with the song's ticks
// inside. Also the cost of letting card time pass without sound, which is
// what the capture tool does without --wav.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "machine/fm_card.h"
#include "machine/music_inspect.h"
#include "tests/support/music_fixture.h"

namespace {

constexpr size_t kBuffer = 512;

[[maybe_unused]] std::vector<uint8_t> ReadFile(const char* path) {
  std::vector<uint8_t> bytes;
  if (FILE* f = std::fopen(path, "rb")) {
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
  }
  return bytes;
}

void StartSong(const std::vector<uint8_t>& module) {
  MusicReset();
  FmCardSetBase(kFmDefaultBase);
  FmCardSetPresent(true);
  MusicStartModule(module.data(), module.size());
}

void Render(benchmark::State& state, const std::vector<uint8_t>& module) {
  if (module.empty()) {
    state.SkipWithError("no module");
    return;
  }
  StartSong(module);
  std::vector<int16_t> buffer(kBuffer * kMusicChannels);
  for (auto _ : state) {
    MusicRender(buffer.data(), kBuffer);
    benchmark::DoNotOptimize(buffer.data());
  }
  MusicStop();
  state.SetItemsProcessed(state.iterations() * kBuffer);  // items_per_second: frames/s
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kBuffer) / kMusicSampleRate,
                         benchmark::Counter::kIsRate);
}

void BM_RenderDemoSong(benchmark::State& state) { Render(state, music_test::DemoModule().Bytes()); }
BENCHMARK(BM_RenderDemoSong);

void BM_RenderBuiltInSong(benchmark::State& state) { Render(state, ReadFile(NOVARIS_SONG_HSC)); }
BENCHMARK(BM_RenderBuiltInSong);

// Card time without sound: ticks, song and timers only.
void BM_AdvanceDemoSong(benchmark::State& state) {
  StartSong(music_test::DemoModule().Bytes());
  for (auto _ : state) MusicAdvance(kBuffer);
  MusicStop();
  state.SetItemsProcessed(state.iterations() * kBuffer);
}
BENCHMARK(BM_AdvanceDemoSong);

// One detection on a playing card, its wait included.
void BM_DetectWhilePlaying(benchmark::State& state) {
  StartSong(music_test::DemoModule().Bytes());
  for (auto _ : state) benchmark::DoNotOptimize(MusicDetect(0));
  MusicStop();
}
BENCHMARK(BM_DetectWhilePlaying);

}  // namespace

BENCHMARK_MAIN();
