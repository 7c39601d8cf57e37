#include "capture/png_writer.h"

#include <cstdio>
#include <cstdlib>

#include "hosts/shared/png_file.h"
#include "platform/host.h"

namespace {

// The PNG's bytes, written through a stream in memory.
std::vector<uint8_t> EncodeInMemory(const PngPicture& picture) {
  char* bytes = nullptr;
  size_t size = 0;
  FILE* memory = open_memstream(&bytes, &size);
  if (memory == nullptr) return {};
  const bool ok = WritePng(memory, picture);
  std::vector<uint8_t> out;
  if (std::fclose(memory) == 0 && ok) out.assign(bytes, bytes + size);
  std::free(bytes);
  return out;
}

}  // namespace

std::vector<uint8_t> EncodeFramePng(const uint8_t* pixels, const uint8_t* palette) {
  uint8_t colours[kPaletteBytes];
  for (size_t i = 0; i < kPaletteBytes; ++i) colours[i] = DacTo8Bit(palette[i]);
  PngPicture picture;
  picture.width = kScreenWidth;
  picture.height = kScreenHeight;
  picture.pixels = pixels;
  picture.stride = kScreenWidth;
  picture.palette = colours;
  // Pixels per unit: 6 across for every 5 down makes each pixel 5 wide
  // and 6 tall, the shape mode 13h has on a 4:3 monitor.
  picture.pixelsPerUnitX = 6;
  picture.pixelsPerUnitY = 5;
  picture.compressionLevel = 1;
  return EncodeInMemory(picture);
}

std::vector<uint8_t> EncodeRgbPng(const uint32_t* pixels, int width, int height) {
  const std::vector<uint8_t> rgb =
      RgbTriples(pixels, static_cast<size_t>(width) * static_cast<size_t>(height));
  PngPicture picture;
  picture.width = width;
  picture.height = height;
  picture.pixels = rgb.data();
  picture.stride = 3 * static_cast<size_t>(width);
  picture.compressionLevel = 1;
  return EncodeInMemory(picture);
}
