// Speed of the intro's own work per frame.
#include <benchmark/benchmark.h>

#include <vector>

#include "band/band.h"
#include "driver/intro.h"
#include "machine/machine.h"
#include "picture/frame.h"
#include "picture/texture.h"
#include "tests/support/intro_start.h"

namespace {

constexpr double kPixels = 320.0 * 184.0;

std::vector<uint8_t>& Buffer() {
  static std::vector<uint8_t> buffer(kOffscreenBytes);
  intro.bufferSegment = buffer.data();
  return buffer;
}

// Walks through the angles and zooms the intro shows, one pass each.
template <void (*Pass)(uint16_t, uint16_t, uint8_t, uint8_t)>
void Rotozoom(benchmark::State& state) {
  Buffer();
  BuildTexture();
  uint8_t zoom = 127, angle = 0;
  for (auto _ : state) {
    Pass(kCentreU, kCentreV, angle, zoom);
    benchmark::DoNotOptimize(intro.bufferSegment[58879]);
    zoom = static_cast<uint8_t>(zoom == 150 ? 2 : zoom + 1);
    angle = static_cast<uint8_t>(127 - zoom);
  }
  state.counters["ns_per_pixel"] =
      benchmark::Counter(kPixels * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(Rotozoom<RotozoomPass>)->Name("RotozoomPass");
BENCHMARK(Rotozoom<RotozoomPassPortable>)->Name("RotozoomPassPortable");
BENCHMARK(Rotozoom<RotozoomPassPacked>)->Name("RotozoomPassPacked");
BENCHMARK(Rotozoom<RotozoomPassScalar>)->Name("RotozoomPassScalar");

// The AVX2 path only where the processor has it.
void RotozoomAvx2(benchmark::State& state) {
  if (!RotozoomHasAvx2()) {
    state.SkipWithError("this processor has no AVX2");
    return;
  }
  Rotozoom<RotozoomPassAvx2>(state);
}
BENCHMARK(RotozoomAvx2)->Name("RotozoomPassAvx2");

// One whole frame as the main loop runs it, less the display's own part.
void Frame(benchmark::State& state) {
  MachineReset();
  StartIntroGlobals(Buffer().data());
  SetupPalette();
  for (auto _ : state) {
    FrameStep();
    DrawSeparatorRow();
    FadeBandColors();
    intro.fadeStep = static_cast<uint16_t>((intro.fadeStep + 1) % 32);
    benchmark::DoNotOptimize(machineVideo[0]);
  }
}
BENCHMARK(Frame)->Name("FrameStep+separator+palette");

}  // namespace

BENCHMARK_MAIN();
