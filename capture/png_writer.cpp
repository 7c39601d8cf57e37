#include "capture/png_writer.h"

#include <png.h>

#include <cstdio>

#include "machine/machine.h"

bool WriteFramePng(const std::string& path, const uint8_t* pixels, const uint8_t* palette) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  volatile bool ok = info != nullptr;
  if (ok && setjmp(png_jmpbuf(png)) != 0) ok = false;
  if (ok) {
    png_init_io(png, file);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, kScreenWidth, kScreenHeight, 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colors[256];
    for (int i = 0; i < 256; ++i) {
      colors[i] = {DacTo8Bit(palette[3 * i]), DacTo8Bit(palette[3 * i + 1]),
                   DacTo8Bit(palette[3 * i + 2])};
    }
    png_set_PLTE(png, info, colors, 256);
    // Pixels per unit: 6 across for every 5 down makes each pixel 5 wide
    // and 6 tall, the shape mode 13h has on a 4:3 monitor.
    png_set_pHYs(png, info, 6, 5, PNG_RESOLUTION_UNKNOWN);
    png_write_info(png, info);
    for (int y = 0; y < kScreenHeight; ++y) {
      png_write_row(png, const_cast<png_bytep>(pixels + y * kScreenWidth));
    }
    png_write_end(png, nullptr);
  }
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0 && ok;
}
