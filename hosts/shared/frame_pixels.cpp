/*
 * Turns palette-indexed display memory into 32-bit pixels in two steps: FrameColours builds 256
 * opaque colours already in the wanted order, and IndexedPixels then needs just one table lookup
 * per video byte.
 */
#include "hosts/shared/frame_pixels.h"

#include <bit>

#include "platform/host.h"

namespace {

uint32_t Ordered(uint32_t argb, PixelOrder order) {
  if (order == PixelOrder::kArgbWords) return argb;
  // R, G, B, A in memory: 0xAABBGGRR on a little-endian machine, the ARGB
  // word's bytes reversed and turned on a big-endian one.
  if constexpr (std::endian::native == std::endian::little) {
    // Alpha and green keep their places while red and blue swap: 0xFF112233 becomes 0xFF332211.
    return (argb & 0xFF00FF00u) | ((argb >> 16) & 0xFFu) | ((argb & 0xFFu) << 16);
  } else {
    return (argb << 8) | (argb >> 24);
  }
}

}  // namespace

void FrameColours(const uint8_t* palette, uint32_t* colours, PixelOrder order) {
  for (int i = 0; i < 256; ++i) {
    const uint8_t* rgb = &palette[i * 3];
    colours[i] = Ordered(0xFF000000u | uint32_t{DacTo8Bit(rgb[0])} << 16 |
                             uint32_t{DacTo8Bit(rgb[1])} << 8 | uint32_t{DacTo8Bit(rgb[2])},
                         order);
  }
}

void IndexedPixels(const uint8_t* video, const uint32_t* colours, uint32_t* pixels) {
  for (size_t i = 0; i < kScreenBytes; ++i) pixels[i] = colours[video[i]];
}

void FramePixels(const uint8_t* video, const uint8_t* palette, uint32_t* pixels, PixelOrder order) {
  uint32_t colours[256];
  FrameColours(palette, colours, order);
  IndexedPixels(video, colours, pixels);
}

void OrderPixels(uint32_t* pixels, size_t count, PixelOrder order) {
  if (order == PixelOrder::kArgbWords) return;
  // Not repeatable: on a little-endian machine a second pass swaps red and blue back, so pixels
  // must still be ARGB words on entry.
  for (size_t i = 0; i < count; ++i) pixels[i] = Ordered(pixels[i], order);
}
