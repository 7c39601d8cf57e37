// The sixel encoder, read back by a small decoder: every pixel of the
// picture painted exactly once, in the colour of the display pixel nearest
// its centre, each colour defined once.
#include "hosts/terminal/sixel_picture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// A picture read back from sixels: each pixel's colour as 0xRRGGBB of
// percentages, and how often it was painted.
struct Decoded {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> colour;
  std::vector<int> painted;
  int registersDefined = 0;
};

int ReadNumber(const std::string& text, size_t& at) {
  int value = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9')
    value = value * 10 + (text[at++] - '0');
  return value;
}

// Fails the test (and returns what it has) on anything it does not expect.
Decoded Decode(const std::string& text) {
  Decoded picture;
  const std::string start = "\x1bP0;1;0q\"1;1;";
  EXPECT_EQ(text.compare(0, start.size(), start), 0);
  size_t at = start.size();
  picture.width = ReadNumber(text, at);
  EXPECT_EQ(text[at++], ';');
  picture.height = ReadNumber(text, at);
  const size_t pixels = static_cast<size_t>(picture.width * picture.height);
  picture.colour.assign(pixels, 0);
  picture.painted.assign(pixels, 0);
  std::map<int, uint32_t> registers;
  uint32_t current = 0;
  int x = 0;
  int y = 0;
  const auto paint = [&](char sixel, int count) {
    const int bits = sixel - '?';
    for (int i = 0; i < count; ++i, ++x) {
      for (int k = 0; k < 6; ++k) {
        if ((bits & 1 << k) == 0) continue;
        if (x >= picture.width || y + k >= picture.height) {
          ADD_FAILURE() << "a pixel at " << x << ", " << y + k << " outside the picture";
          return;
        }
        const size_t p = static_cast<size_t>((y + k) * picture.width + x);
        picture.colour[p] = current;
        ++picture.painted[p];
      }
    }
  };
  while (at < text.size()) {
    const char c = text[at++];
    if (c == '\x1b') {
      EXPECT_EQ(text.substr(at), "\\");
      return picture;
    }
    if (c == '#') {
      const int index = ReadNumber(text, at);
      if (at < text.size() && text[at] == ';') {
        ++at;
        EXPECT_EQ(ReadNumber(text, at), 2);
        uint32_t rgb = 0;
        for (int i = 0; i < 3; ++i) {
          EXPECT_EQ(text[at++], ';');
          rgb = rgb << 8 | static_cast<uint32_t>(ReadNumber(text, at));
        }
        EXPECT_EQ(registers.count(index), 0u) << "register " << index << " defined twice";
        registers[index] = rgb;
        ++picture.registersDefined;
      } else {
        EXPECT_EQ(registers.count(index), 1u) << "register " << index << " not defined";
        current = registers[index];
      }
    } else if (c == '!') {
      const int count = ReadNumber(text, at);
      paint(text[at++], count);
    } else if (c == '$') {
      x = 0;
    } else if (c == '-') {
      x = 0;
      y += 6;
    } else if (c >= '?' && c <= '~') {
      paint(c, 1);
    } else {
      ADD_FAILURE() << "unexpected byte " << int{c} << " at " << at - 1;
      return picture;
    }
  }
  ADD_FAILURE() << "no string terminator";
  return picture;
}

// Noise over all 256 entries, in a palette where entries 200-255 repeat
// 0-55 and entry 1 is entry 0's black.
DisplayRecord NoiseFrame() {
  DisplayRecord frame{};
  std::mt19937 random(29);
  for (uint8_t& pixel : frame.video) pixel = static_cast<uint8_t>(random() & 0xFF);
  for (int i = 0; i < 200 * 3; ++i) frame.palette[i] = static_cast<uint8_t>(random() % 64);
  for (int c = 0; c < 3; ++c) {
    frame.palette[c] = 0;
    frame.palette[3 + c] = 0;
    frame.palette[2 * 3 + c] = 63;
    frame.palette[3 * 3 + c] = 32;
  }
  for (int i = 200 * 3; i < 256 * 3; ++i) frame.palette[i] = frame.palette[i - 200 * 3];
  return frame;
}

uint32_t Percentages(const DisplayRecord& frame, uint8_t index) {
  uint32_t rgb = 0;
  for (int c = 0; c < 3; ++c) {
    const int component = frame.palette[index * 3 + c];
    rgb = rgb << 8 | static_cast<uint32_t>(std::lround(component * 100.0 / 63.0));
  }
  return rgb;
}

TEST(SixelPicture, EveryPixelOnceInTheColourOfTheNearestDisplayPixel) {
  const DisplayRecord frame = NoiseFrame();
  // Whole multiples, the sizes of 80 x 30 and 160 x 60 xterms, one
  // smaller than the display, and a picture of a single band.
  const struct {
    int width, height;
  } kSizes[] = {{320, 200}, {960, 600}, {480, 360}, {960, 714}, {678, 504}, {200, 126}, {7, 6}};
  for (const auto& size : kSizes) {
    SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
    SixelPicture picture;
    picture.SetSize(size.width, size.height);
    std::string out = "kept";
    picture.Encode(frame, out);
    ASSERT_EQ(out.compare(0, 4, "kept"), 0);
    const Decoded seen = Decode(out.substr(4));
    ASSERT_EQ(seen.width, size.width);
    ASSERT_EQ(seen.height, size.height);
    int wrong = 0;
    int unpainted = 0;
    for (int y = 0; y < size.height; ++y) {
      const int sy = static_cast<int>(std::floor((y + 0.5) * kScreenHeight / size.height));
      for (int x = 0; x < size.width; ++x) {
        const int sx = static_cast<int>(std::floor((x + 0.5) * kScreenWidth / size.width));
        const size_t p = static_cast<size_t>(y * size.width + x);
        if (seen.painted[p] != 1) ++unpainted;
        if (seen.colour[p] != Percentages(frame, frame.video[sy * kScreenWidth + sx])) ++wrong;
      }
    }
    EXPECT_EQ(unpainted, 0) << "pixels not painted exactly once";
    EXPECT_EQ(wrong, 0) << "pixels of another colour";
  }
}

TEST(SixelPicture, DefinesEachColourOnceFromTheDacsComponents) {
  const DisplayRecord frame = NoiseFrame();
  SixelPicture picture;
  picture.SetSize(320, 200);
  std::string out;
  picture.Encode(frame, out);
  // 256 entries, 57 of them repeats of others (black twice, 200-255).
  EXPECT_EQ(Decode(out).registersDefined, 256 - 57);
  EXPECT_NE(out.find(";2;0;0;0"), std::string::npos);
  EXPECT_NE(out.find(";2;100;100;100"), std::string::npos);
  EXPECT_NE(out.find(";2;51;51;51"), std::string::npos);
}

TEST(SixelPicture, RepeatsRunsOfOneColour) {
  DisplayRecord frame{};
  frame.palette[3 * 5] = 63;
  std::fill(std::begin(frame.video), std::end(frame.video), uint8_t{5});
  SixelPicture picture;
  picture.SetSize(960, 12);
  std::string out;
  picture.Encode(frame, out);
  // Two bands of one register each, the whole width in one repeat.
  EXPECT_EQ(out, "\x1bP0;1;0q\"1;1;960;12#5;2;100;0;0#5!960~$-#5!960~$\x1b\\");
}

}  // namespace
