// A guard against flashing: no part of the picture may flash more than
// three times in any one second, by the general flash threshold of the web
// content accessibility guidelines (success criterion 2.3.1). A flash is a
// pair of opposing changes in relative luminance of at least 0.1 where the
// darker state is below 0.8. The picture is judged as a whole and by its
// quarters, each by its mean relative luminance, over one whole pass of the
// advert table.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/support/harness.h"

namespace {

constexpr int kFramesPerSecond = 70;  // the refresh, rounded down: the stricter window
constexpr double kFlashChange = 0.1;
constexpr double kDarkBelow = 0.8;
constexpr int kMostFlashesASecond = 3;

double Linear(uint8_t component6) {
  const double c = DacTo8Bit(component6) / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The most flashes in any window of kFramesPerSecond frames. A change
// counts once the luminance has moved kFlashChange away from the extreme
// reached since the change before, in the other direction, with the darker
// of the two below kDarkBelow; two opposing changes make one flash.
int MostFlashesInASecond(const std::vector<double>& luminance) {
  if (luminance.empty()) return 0;
  std::vector<size_t> changes;                     // the frames at which a change completed
  int direction = 0;                               // of the last change: +1 brighter, -1 darker
  double low = luminance[0], high = luminance[0];  // the extremes since it
  for (size_t i = 1; i < luminance.size(); ++i) {
    const double l = luminance[i];
    const bool brighter = direction != 1 && l - low >= kFlashChange && low < kDarkBelow;
    const bool darker = direction != -1 && high - l >= kFlashChange && l < kDarkBelow;
    if (brighter || darker) {
      changes.push_back(i);
      direction = brighter ? 1 : -1;
      low = high = l;
    } else {
      low = std::min(low, l);
      high = std::max(high, l);
    }
  }
  size_t most = 0;
  for (size_t first = 0, last = 0; last < changes.size(); ++last) {
    while (changes[last] - changes[first] >= static_cast<size_t>(kFramesPerSecond)) ++first;
    most = std::max(most, last - first + 1);
  }
  return static_cast<int>(most / 2);
}

// Dark and bright in turn, each `half` frames long.
std::vector<double> Wave(int frames, int half, double dark, double bright) {
  std::vector<double> l;
  for (int i = 0; i < frames; ++i) l.push_back((i / half) % 2 == 0 ? dark : bright);
  return l;
}

// The detector on sequences whose answer is known.
TEST(FlashGuard, CountsFlashesByTheThreshold) {
  struct Case {
    const char* what;
    std::vector<double> luminance;
    int flashes;
  };
  // Up to 0.5 and back down, over `frames` frames each way.
  auto pulse = [](int frames) {
    std::vector<double> l;
    for (int i = 0; i <= 2 * frames; ++i)
      l.push_back(0.5 * (i <= frames ? i : 2 * frames - i) / frames);
    return l;
  };
  const Case cases[] = {
      {"steady", std::vector<double>(140, 0.3), 0},
      {"a change every 3 frames", Wave(140, 3, 0.05, 0.6), 12},
      {"a change every 7 frames", Wave(140, 7, 0.05, 0.6), 5},
      {"a change every 9 frames: four flashes", Wave(140, 9, 0.05, 0.6), 4},
      {"a change every 10 frames: three flashes", Wave(140, 10, 0.05, 0.6), 3},
      {"a change every 17 frames", Wave(140, 17, 0.05, 0.6), 2},
      {"every 3 frames, but changes under 0.1", Wave(140, 3, 0.30, 0.38), 0},
      {"every 3 frames between two bright states", Wave(140, 3, 0.85, 0.99), 0},
      {"up and down within a second", pulse(30), 1},
      {"up over a second, down over another", pulse(70), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(MostFlashesInASecond(c.luminance), c.flashes) << c.what;
}

// One pass of the advert table (36 lines of 64 frames), the whole picture
// and each quarter.
TEST(FlashGuard, NoPartOfOnePassFlashes) {
  constexpr uint32_t kPassFrames = 36 * 64;
  constexpr int kRegions = 5;  // the whole picture, then the quarters
  std::array<std::vector<double>, kRegions> luminance;
  VirtualRun run;
  run.stopAfterFrame = kPassFrames;
  run.onFrame = [&](uint32_t) {
    const Snapshot s = Snapshot::Take();
    std::array<double, 256> colour{};
    for (int i = 0; i < 256; ++i) {
      const auto rgb = s.Color(i);
      colour[static_cast<size_t>(i)] =
          0.2126 * Linear(rgb[0]) + 0.7152 * Linear(rgb[1]) + 0.0722 * Linear(rgb[2]);
    }
    std::array<double, kRegions> sum{};
    for (int y = 0; y < kScreenHeight; ++y) {
      for (int x = 0; x < kScreenWidth; ++x) {
        const double l = colour[s.Pixel(x, y)];
        sum[0] += l;
        sum[static_cast<size_t>(1 + (y >= kScreenHeight / 2) * 2 + (x >= kScreenWidth / 2))] += l;
      }
    }
    luminance[0].push_back(sum[0] / kScreenBytes);
    for (size_t q = 1; q < kRegions; ++q) luminance[q].push_back(sum[q] / (kScreenBytes / 4.0));
  };
  std::vector<char*> argv{const_cast<char*>("novaris"), nullptr};
  ResetIntroGlobals();
  RunVirtual(run, 1, argv.data());
  const char* names[kRegions] = {"the whole picture", "top left", "top right", "bottom left",
                                 "bottom right"};
  for (size_t r = 0; r < kRegions; ++r) {
    ASSERT_EQ(luminance[r].size(), kPassFrames);
    EXPECT_LE(MostFlashesInASecond(luminance[r]), kMostFlashesASecond) << names[r];
  }
}

}  // namespace
