// The display as a host shows it: display memory through the palette, as
// 32-bit pixels, the DAC's 6-bit components widened to 8 bits. The one
// place a host turns the display (a DisplayRecord, from
// MachineRecordDisplay) or a text screen into pixels of its own order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

// How a pixel's colour lies in its 32 bits.
enum class PixelOrder {
  kArgbWords,  // 0xAARRGGBB words (SDL's ARGB8888, the PNG writers' source)
  kRgbaBytes,  // R, G, B, A bytes in memory, as a canvas takes them
};

// The 256 colours of a palette (768 bytes of 6-bit components, entry 0 red
// first), opaque, in `order`.
void FrameColours(const uint8_t* palette, uint32_t* colours,
                  PixelOrder order = PixelOrder::kArgbWords);

// The kScreenBytes pixels of display memory through colours made by
// FrameColours.
void IndexedPixels(const uint8_t* video, const uint32_t* colours, uint32_t* pixels);

// Writes the kScreenBytes pixels of the given display memory and palette
// (kPaletteBytes of 6-bit components, entry 0 red first).
void FramePixels(const uint8_t* video, const uint8_t* palette, uint32_t* pixels,
                 PixelOrder order = PixelOrder::kArgbWords);

// Puts `count` 0xAARRGGBB pixels (a text screen's, say) into `order`, in
// place.
void OrderPixels(uint32_t* pixels, size_t count, PixelOrder order);
