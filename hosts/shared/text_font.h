// The VGA's text-mode font: 256 glyphs of 8 x 16 pixels in code page 437
// order, one byte a glyph row, top row first, bit 7 the leftmost pixel. The
// build embeds it from data/font8x16.png.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int kTextFontGlyphs = 256;
inline constexpr int kTextFontHeight = 16;
inline constexpr size_t kTextFontBytes = size_t{kTextFontGlyphs} * kTextFontHeight;

const uint8_t* TextFont8x16();
