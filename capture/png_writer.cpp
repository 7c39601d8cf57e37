#include "capture/png_writer.h"

#include <cstdio>

#include "hosts/shared/png_file.h"
#include "machine/machine.h"

bool WriteFramePng(const std::string& path, const uint8_t* pixels, const uint8_t* palette) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  uint8_t colours[768];
  for (int i = 0; i < 768; ++i) colours[i] = DacTo8Bit(palette[i]);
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
  const bool ok = WritePng(file, picture);
  return std::fclose(file) == 0 && ok;
}
