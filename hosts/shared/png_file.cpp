/*
 * Writes a picture through the function table from Png(), either as palette indices or as RGB
 * triples. A libpng error does not return: QuietError jumps back to the setjmp in WritePng, which
 * clears ok, skips the writing and goes on to the shared cleanup. RgbTriples prepares 32-bit
 * pixels for the form without a palette.
 */
#include "hosts/shared/png_file.h"

#include <csetjmp>
#include <exception>

#include "hosts/shared/png_library.h"

namespace {

// libpng's own reports stay quiet: the caller reports the failure once, in
// its own words.
void QuietError(png_structp png, png_const_charp) { Png().longjmp(png, 1); }
void QuietWarning(png_structp, png_const_charp) {}

}  // namespace

bool WritePng(std::FILE* file, const PngPicture& picture) {
  const PngLibrary* library = nullptr;
  try {
    library = &Png();
  } catch (const std::exception&) {
    return false;  // the caller reports the failure
  }
  const PngLibrary& lib = *library;
  png_structp png =
      lib.create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, QuietError, QuietWarning);
  // If either struct cannot be created, ok starts false, so no jump target is set and nothing is
  // written.
  png_infop info = png != nullptr ? lib.create_info_struct(png) : nullptr;
  volatile bool ok = info != nullptr;
  // What png_jmpbuf() does, through the table.
  if (ok && setjmp(*lib.set_longjmp_fn(png, std::longjmp, sizeof(std::jmp_buf))) != 0) ok = false;
  if (ok) {
    lib.init_io(png, file);
    lib.set_compression_level(png, picture.compressionLevel);
    const int colorType = picture.palette != nullptr ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB;
    lib.set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
                 static_cast<png_uint_32>(picture.height), 8, colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (picture.palette != nullptr) {
      png_color colors[256];
      for (int i = 0; i < 256; ++i) {
        colors[i] = {picture.palette[3 * i], picture.palette[3 * i + 1],
                     picture.palette[3 * i + 2]};
      }
      lib.set_PLTE(png, info, colors, 256);
    }
    // The unit is given as unknown, so the two numbers state only a pixel aspect ratio; a zero in
    // either one leaves the chunk out.
    if (picture.pixelsPerUnitX != 0 && picture.pixelsPerUnitY != 0) {
      lib.set_pHYs(png, info, picture.pixelsPerUnitX, picture.pixelsPerUnitY,
                   PNG_RESOLUTION_UNKNOWN);
    }
    lib.write_info(png, info);
    for (int y = 0; y < picture.height; ++y) {
      lib.write_row(
          png, const_cast<png_bytep>(picture.pixels + static_cast<size_t>(y) * picture.stride));
    }
    lib.write_end(png, nullptr);
  }
  // Reached on success and failure alike, so both structs are released even after a jump out of a
  // row.
  lib.destroy_write_struct(&png, &info);
  return ok;
}

std::vector<uint8_t> RgbTriples(const uint32_t* pixels, size_t count) {
  std::vector<uint8_t> rgb(3 * count);
  for (size_t i = 0; i < count; ++i) {
    rgb[3 * i] = static_cast<uint8_t>(pixels[i] >> 16);
    rgb[3 * i + 1] = static_cast<uint8_t>(pixels[i] >> 8);
    // Each cast keeps the low byte, so 0xFF112233 gives 0x11, 0x22, 0x33 and the alpha is dropped.
    rgb[3 * i + 2] = static_cast<uint8_t>(pixels[i]);
  }
  return rgb;
}
