#include "capture/png_writer.h"

#include <png.h>

#include "machine/machine.h"

namespace {

void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void NoFlush(png_structp) {}

// Runs libpng over `describe` (which sets the header and palette) and the
// rows `row` gives; libpng reports its errors by longjmp.
template <typename Describe, typename Row>
std::vector<uint8_t> Encode(int height, Describe describe, Row row) {
  std::vector<uint8_t> out;
  out.reserve(1 << 16);  // a frame's PNG is 10-30 KB: no growing
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  volatile bool ok = info != nullptr;
  if (ok && setjmp(png_jmpbuf(png)) != 0) ok = false;
  if (ok) {
    png_set_write_fn(png, &out, AppendBytes, NoFlush);
    png_set_compression_level(png, 1);
    describe(png, info);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) png_write_row(png, row(y));
    png_write_end(png, nullptr);
  }
  png_destroy_write_struct(&png, &info);
  if (!ok) out.clear();
  return out;
}

}  // namespace

std::vector<uint8_t> EncodeFramePng(const uint8_t* pixels, const uint8_t* palette) {
  return Encode(
      kScreenHeight,
      [&](png_structp png, png_infop info) {
        png_set_IHDR(png, info, kScreenWidth, kScreenHeight, 8, PNG_COLOR_TYPE_PALETTE,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_color colors[256];
        for (int i = 0; i < 256; ++i) {
          colors[i] = {DacTo8Bit(palette[3 * i]), DacTo8Bit(palette[3 * i + 1]),
                       DacTo8Bit(palette[3 * i + 2])};
        }
        png_set_PLTE(png, info, colors, 256);
        // Pixels per unit: 6 across for every 5 down makes each pixel 5
        // wide and 6 tall, the shape mode 13h has on a 4:3 monitor.
        png_set_pHYs(png, info, 6, 5, PNG_RESOLUTION_UNKNOWN);
      },
      [&](int y) { return const_cast<png_bytep>(pixels + y * kScreenWidth); });
}

std::vector<uint8_t> EncodeRgbPng(const uint32_t* pixels, int width, int height) {
  std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
  return Encode(
      height,
      [&](png_structp png, png_infop info) {
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                     8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
      },
      [&](int y) {
        const uint32_t* line = pixels + static_cast<size_t>(y) * static_cast<size_t>(width);
        for (int x = 0; x < width; ++x) {
          row[3 * x] = static_cast<uint8_t>(line[x] >> 16);
          row[3 * x + 1] = static_cast<uint8_t>(line[x] >> 8);
          row[3 * x + 2] = static_cast<uint8_t>(line[x]);
        }
        return row.data();
      });
}
