// Writing a picture as a PNG file: the capture's indexed frames and the
// window's screenshots.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

struct PngPicture {
  int width = 0;
  int height = 0;
  // Rows of `width` palette indices when `palette` is given, else of
  // `width` red, green, blue byte triples; `stride` bytes apart.
  const uint8_t* pixels = nullptr;
  size_t stride = 0;
  const uint8_t* palette = nullptr;  // 256 x (red, green, blue), 8-bit
  // The pixels' shape as PNG's pHYs chunk gives it (pixels per unit across
  // and down); none when 0.
  uint32_t pixelsPerUnitX = 0;
  uint32_t pixelsPerUnitY = 0;
  int compressionLevel = 6;  // zlib's 0 (none) to 9 (smallest)
};

// Writes the picture to an open file, which the caller closes. False when
// libpng fails (a write error included).
bool WritePng(std::FILE* file, const PngPicture& picture);

// 0xFFRRGGBB pixels as the red, green, blue byte triples PngPicture takes.
std::vector<uint8_t> RgbTriples(const uint32_t* pixels, size_t count);
