// The sharp scaler: every source pixel covers exactly its share of the
// target, edges blend over at most one target pixel, and the pixels written
// are the area-weighted mix of the source.
#include "hosts/shared/sharp_scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace {

struct Sizes {
  int source;
  int target;
};

// The sizes the intro's 320 x 200 meets: the default window, an odd window
// (1000 x 700 gives a 933 x 700 picture), a tall one, fullscreen at 1080p
// and 4K, whole multiples and the smallest window.
const Sizes kAxes[] = {{320, 960},  {200, 720},  {320, 933},  {200, 700}, {200, 525}, {320, 1440},
                       {200, 1080}, {320, 2880}, {200, 2160}, {320, 320}, {200, 240}, {200, 201}};

// How much of target pixel t (out of 1) source pixel s covers.
double Coverage(int source, int target, int t, int s) {
  const double scale = static_cast<double>(target) / source;
  const double lo = std::max<double>(t, s * scale);
  const double hi = std::min<double>(t + 1, (s + 1) * scale);
  return std::max(0.0, hi - lo);
}

TEST(ScaleAxis, WeightsAreTheCoverageOfTheNextSourcePixel) {
  for (const Sizes& axis : kAxes) {
    SCOPED_TRACE(testing::Message() << axis.source << " -> " << axis.target);
    const ScaleAxis scale = MakeScaleAxis(axis.source, axis.target);
    ASSERT_EQ(scale.first.size(), static_cast<size_t>(axis.target));
    for (int t = 0; t < axis.target; ++t) {
      const int first = scale.first[t];
      ASSERT_GT(Coverage(axis.source, axis.target, t, first), 0.0) << "t=" << t;
      EXPECT_NEAR(scale.weight[t], 256 * Coverage(axis.source, axis.target, t, first + 1), 0.5)
          << "t=" << t;
      // Nothing beyond the next source pixel reaches into it.
      EXPECT_EQ(Coverage(axis.source, axis.target, t, first + 2), 0.0) << "t=" << t;
      if (t > 0) {
        EXPECT_GE(first, scale.first[t - 1]);
      }
    }
    EXPECT_EQ(scale.first[0], 0);
    EXPECT_LT(scale.first[axis.target - 1] + (scale.weight[axis.target - 1] > 0), axis.source);
  }
}

TEST(ScaleAxis, EverySourcePixelIsEquallyThick) {
  for (const Sizes& axis : kAxes) {
    SCOPED_TRACE(testing::Message() << axis.source << " -> " << axis.target);
    const ScaleAxis scale = MakeScaleAxis(axis.source, axis.target);
    std::vector<int> thickness(axis.source);  // in 256ths of a target pixel
    std::vector<int> solid(axis.source);      // target pixels it covers alone
    for (int t = 0; t < axis.target; ++t) {
      thickness[scale.first[t]] += 256 - scale.weight[t];
      if (scale.weight[t] > 0) thickness[scale.first[t] + 1] += scale.weight[t];
      if (scale.weight[t] == 0) ++solid[scale.first[t]];
    }
    const double share = 256.0 * axis.target / axis.source;
    const int fewestSolid = static_cast<int>(std::floor(share / 256)) - 1;
    for (int s = 0; s < axis.source; ++s) {
      EXPECT_NEAR(thickness[s], share, 1.0) << "s=" << s;
      EXPECT_GE(solid[s], fewestSolid) << "s=" << s;
      EXPECT_LE(solid[s], static_cast<int>(std::ceil(share / 256))) << "s=" << s;
    }
  }
}

TEST(MixColours, WeighsEachChannel) {
  EXPECT_EQ(MixColours(0x00123456, 0x00ABCDEF, 0), 0xFF123456u);
  EXPECT_EQ(MixColours(0x00123456, 0x00ABCDEF, 256), 0xFFABCDEFu);
  EXPECT_EQ(MixColours(0xFF000000, 0xFFFFFFFF, 128), 0xFF7F7F7Fu);
  EXPECT_EQ(MixColours(0xFFFF0000, 0xFF0000FF, 64), 0xFFBF003Fu);
}

// The scaled picture against the area-weighted mix computed in floating
// point, with the picture written into a wider target (a surface's pitch).
TEST(SharpScaler, WritesTheAreaWeightedMixOfTheSource) {
  constexpr int kWidth = 320;
  constexpr int kHeight = 200;
  std::vector<uint32_t> source(kWidth * kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // Neighbours differ a lot in every channel.
      const uint32_t red = (x * 97 + y * 31) & 0xFF;
      const uint32_t green = ((x ^ y) * 53) & 0xFF;
      const uint32_t blue = ((x + 1) * (y + 3) * 29) & 0xFF;
      source[y * kWidth + x] = 0xFF000000u | red << 16 | green << 8 | blue;
    }
  }
  const Sizes sizes[][2] = {{{kWidth, 960}, {kHeight, 720}},
                            {{kWidth, 933}, {kHeight, 700}},
                            {{kWidth, 700}, {kHeight, 525}},
                            {{kWidth, 640}, {kHeight, 400}}};
  for (const auto& size : sizes) {
    const int width = size[0].target;
    const int height = size[1].target;
    SCOPED_TRACE(testing::Message() << width << " x " << height);
    const int pitch = width + 7;
    std::vector<uint32_t> target(static_cast<size_t>(pitch) * height, 0x12345678u);
    SharpScaler scaler(kWidth, kHeight, width, height);
    scaler.Scale(source.data(), target.data(), pitch);
    int mismatches = 0;
    for (int y = 0; y < height && mismatches < 10; ++y) {
      for (int x = 0; x < pitch && mismatches < 10; ++x) {
        const uint32_t got = target[static_cast<size_t>(y) * pitch + x];
        if (x >= width) {
          if (got != 0x12345678u) ++mismatches;
          EXPECT_EQ(got, 0x12345678u) << "wrote past the row at " << x << "," << y;
          continue;
        }
        double want[3] = {0, 0, 0};
        const int sx0 = x * kWidth / width;
        const int sy0 = y * kHeight / height;
        for (int sy = sy0; sy <= sy0 + 1 && sy < kHeight; ++sy) {
          const double cy = Coverage(kHeight, height, y, sy);
          for (int sx = sx0; sx <= sx0 + 1 && sx < kWidth; ++sx) {
            const double c = cy * Coverage(kWidth, width, x, sx);
            const uint32_t p = source[sy * kWidth + sx];
            for (int ch = 0; ch < 3; ++ch) want[ch] += c * ((p >> (16 - 8 * ch)) & 0xFF);
          }
        }
        bool ok = (got >> 24) == 0xFF;
        for (int ch = 0; ch < 3; ++ch) {
          ok = ok && std::abs(static_cast<double>((got >> (16 - 8 * ch)) & 0xFF) - want[ch]) <= 2.5;
        }
        if (!ok) {
          ++mismatches;
          ADD_FAILURE() << "pixel " << x << "," << y << ": got " << std::hex << got << std::dec
                        << ", want " << want[0] << " " << want[1] << " " << want[2];
        }
      }
    }
  }
}

// Exactly the bytes of the definition: each row widened along the axis of
// columns, then each target row mixed byte by byte from the two widened rows
// along the axis of rows; and the same from colour indices and a palette.
TEST(SharpScaler, WidensThenMixesExactlyFromPixelsAndFromIndices) {
  constexpr int kWidth = 320;
  constexpr int kHeight = 200;
  std::vector<uint8_t> indices(kWidth * kHeight);
  std::vector<uint32_t> colours(256), source(kWidth * kHeight);
  for (int i = 0; i < 256; ++i) colours[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x9E3779u);
  for (int i = 0; i < kWidth * kHeight; ++i) {
    indices[i] = static_cast<uint8_t>((i * 37) ^ (i >> 7));
    source[i] = colours[indices[i]];
  }
  const int sizes[][2] = {{960, 720}, {1920, 1440}, {640, 480}, {1280, 960},
                          {933, 700}, {321, 201},   {300, 190}, {320, 200}};
  for (const auto& size : sizes) {
    const int width = size[0], height = size[1], pitch = width + 3;
    SCOPED_TRACE(testing::Message() << width << " x " << height);
    const ScaleAxis columns = MakeScaleAxis(kWidth, width);
    const ScaleAxis rows = MakeScaleAxis(kHeight, height);
    auto widened = [&](int row, int x) {
      const uint32_t* line = &source[static_cast<size_t>(row) * kWidth];
      const int first = columns.first[x];
      const uint32_t weight = columns.weight[x];
      return weight == 0 ? line[first] | 0xFF000000u
                         : MixColours(line[first], line[first + 1], weight);
    };
    SharpScaler scaler(kWidth, kHeight, width, height);
    std::vector<uint32_t> direct(static_cast<size_t>(pitch) * height, 0x12345678u);
    std::vector<uint32_t> indexed(direct);
    scaler.Scale(source.data(), direct.data(), pitch);
    scaler.ScaleIndexed(indices.data(), colours.data(), indexed.data(), pitch);
    int mismatches = 0;
    for (int y = 0; y < height && mismatches < 5; ++y) {
      for (int x = 0; x < width && mismatches < 5; ++x) {
        const int first = rows.first[y];
        const uint32_t weight = rows.weight[y];
        uint32_t want = widened(first, x);
        if (weight != 0) {
          const uint32_t bottom = widened(first + 1, x);
          want = 0;
          for (int shift = 0; shift < 32; shift += 8) {
            const uint32_t a = (widened(first, x) >> shift) & 0xFF;
            const uint32_t b = (bottom >> shift) & 0xFF;
            want |= ((a * (256 - weight) + b * weight) >> 8) << shift;
          }
        }
        const size_t at = static_cast<size_t>(y) * pitch + x;
        if (direct[at] != want || indexed[at] != want) {
          ++mismatches;
          ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << direct[at] << " and "
                        << indexed[at] << ", want " << want;
        }
      }
      for (int x = width; x < pitch; ++x) {
        ASSERT_EQ(direct[static_cast<size_t>(y) * pitch + x], 0x12345678u);
        ASSERT_EQ(indexed[static_cast<size_t>(y) * pitch + x], 0x12345678u);
      }
    }
  }
}

// The bound on a scaled picture, in 64 bits: every byte offset fits an int.
TEST(SharpScaler, BoundsThePicturesItWrites) {
  struct Case {
    int64_t width, height, pitch;
    bool fits;
  };
  const Case cases[] = {
      {320, 200, 0, true},       {1, 1, 0, true},
      {23170, 23170, 0, true},   {23171, 23171, 0, false},  // 4 x 23,171^2 > 2^31 - 1
      {33000, 24750, 0, false},  {46341, 34756, 0, false},  // the product overflows an int
      {65535, 1, 0, true},       {1, 536870911, 0, true},
      {1, 536870912, 0, false},  {536870912, 1, 0, false},
      {100, 100, 399, false},  // rows closer than a row's pixels
      {100, 100, 1 << 24, true}, {100, 200, 1 << 24, false},
      {0, 10, 0, false},         {10, -1, 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScaledPictureFits(c.width, c.height, c.pitch), c.fits)
        << c.width << " x " << c.height << " pitch " << c.pitch;
  }
  EXPECT_THROW(SharpScaler(320, 200, 33000, 24750), std::length_error);
}

}  // namespace
