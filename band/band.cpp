#include "band/band.h"

#include "platform/platform.h"

void RecolorBand(uint8_t clearColor, uint8_t keepColor) {
  uint8_t* screen = VideoMemory();
  for (size_t i = kBandRecolorStart; i < kScreenBytes; ++i) {
    if (screen[i] == clearColor) {
      screen[i] = 0;
    } else if (screen[i] != 0) {
      screen[i] = keepColor;
    }
  }
}

void DrawBandLine(uint8_t inkColor, uint8_t oldColor, const uint8_t* text) {
  const int length = text[0];
  const int x0 = (kScreenWidth - 8 * length) / 2;
  const uint8_t* font = RomFont8x8();
  uint8_t* screen = VideoMemory();
  for (int k = 1; k <= length; ++k) {
    const uint8_t code = text[k];
    if (code >= 128) continue;  // the font has glyphs for codes 0-127 only
    for (int r = 0; r < 8; ++r) {
      const uint8_t glyphRow = font[8 * code + r];
      for (int b = 0; b < 8; ++b) {
        if ((glyphRow & (0x80 >> b)) == 0) continue;
        // Each glyph row sits one column further left than the one above,
        // so the letters lean to the right.
        const int x = x0 + 8 * k + b - r;
        if (x < 0 || x >= kScreenWidth) continue;  // over-long texts are clipped
        uint8_t& pixel = screen[(kBandTop + r) * kScreenWidth + x];
        pixel = pixel == oldColor ? static_cast<uint8_t>(oldColor + inkColor) : inkColor;
      }
    }
  }
}
