// The cost of a frame's sixels: novaris-term's encoder from display memory
// against chafa's (true colour scaled, then the fixed 240 colours), on a
// run of the intro's own frames, at the picture's size in an 80 x 30 and a
// 160 x 60 xterm of 6 x 13 cells.
#include <benchmark/benchmark.h>
#include <chafa.h>

#include <string>
#include <vector>

#include "band/band.h"
#include "driver/intro.h"
#include "hosts/shared/frame_pixels.h"
#include "hosts/terminal/sixel_picture.h"
#include "machine/machine.h"
#include "picture/frame.h"
#include "tests/support/intro_start.h"

namespace {

constexpr int kFrames = 70;

// A second of the intro's frames, from its first.
const std::vector<DisplayRecord>& Frames() {
  // Built on the first call and then shared, so both encoders get the same 70 frames and the
  // making of them stays out of the timed loops.
  static std::vector<DisplayRecord> frames = [] {
    // Static because the intro's globals are given this address and the buffer has to outlive the
    // lambda.
    static std::vector<uint8_t> buffer(kOffscreenBytes);
    MachineReset();
    StartIntroGlobals(buffer.data());
    SetupPalette();
    std::vector<DisplayRecord> made(kFrames);
    for (DisplayRecord& record : made) {
      FrameStep();
      DrawSeparatorRow();
      FadeBandColors();
      MachineRecordDisplay(&record);
    }
    return made;
  }();
  return frames;
}

// Call it after the timing loop, when iterations() holds the full number of frames encoded.
void Count(benchmark::State& state, size_t bytes) {
  state.counters["bytes_per_frame"] =
      benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(state.iterations()));
}

void Ours(benchmark::State& state) {
  const auto& frames = Frames();
  SixelPicture picture;
  picture.SetSize(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  std::string out;
  size_t bytes = 0;
  size_t next = 0;
  for (auto _ : state) {
    // Clearing keeps the string's capacity, so later frames can mostly reuse the memory.
    out.clear();
    picture.Encode(frames[next], out);
    bytes += out.size();
    next = (next + 1) % frames.size();
  }
  Count(state, bytes);
}

void Chafa(benchmark::State& state) {
  const auto& frames = Frames();
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  // One thread, because the benchmark's CPU time is by default that of the main thread and would
  // miss the work of others.
  chafa_set_n_threads(1);
  ChafaCanvasConfig* config = chafa_canvas_config_new();
  // Chafa takes its size in cells, with the height rounded up: 480 x 364 gives 80 columns and (364
  // + 12) / 13 = 28 rows.
  chafa_canvas_config_set_geometry(config, width / 6, (height + 12) / 13);
  chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SIXELS);
  chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_INDEXED_240);
  chafa_canvas_config_set_cell_geometry(config, 6, 13);
  chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
  ChafaCanvas* canvas = chafa_canvas_new(config);
  chafa_canvas_config_unref(config);
  ChafaTermInfo* info = chafa_term_db_get_fallback_info(chafa_term_db_get_default());
  std::vector<uint32_t> pixels(kScreenBytes);
  size_t bytes = 0;
  size_t next = 0;
  for (auto _ : state) {
    // The conversion to true colour is timed too, since chafa cannot read the palette indices that
    // SixelPicture starts from.
    FramePixels(frames[next].video, frames[next].palette, pixels.data());
    chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_BGRA8_UNASSOCIATED,
                                 reinterpret_cast<const guint8*>(pixels.data()), kScreenWidth,
                                 kScreenHeight, kScreenWidth * 4);
    // Each print returns a new string, so its length is read before it is freed here.
    GString* printed = chafa_canvas_print(canvas, info);
    bytes += printed->len;
    g_string_free(printed, TRUE);
    next = (next + 1) % frames.size();
  }
  Count(state, bytes);
  chafa_term_info_unref(info);
  chafa_canvas_unref(canvas);
}

// The heights are whole sixel bands of 6 pixels: 60 bands for 360, 119 for 714.
BENCHMARK(Ours)
    ->Name("SixelPicture")
    ->Args({480, 360})
    ->Args({960, 714})
    ->Unit(benchmark::kMillisecond);
// The heights are whole rows of 13-pixel cells, the next at or above those of SixelPicture: 28 x
// 13 = 364 and 55 x 13 = 715.
BENCHMARK(Chafa)
    ->Name("ChafaSixels240")
    ->Args({480, 364})
    ->Args({960, 715})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
