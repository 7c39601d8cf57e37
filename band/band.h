// The text band below the separator row: the slanted advert lines and
// their cross-fade.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int kTextRows = 36;
inline constexpr int kLineFadeSteps = 32;
inline constexpr uint8_t kOverlapColor = 3;

// The advert lines, length-prefixed, at most 30 printable characters each.
inline constexpr size_t kMaxLineChars = 30;
extern const uint8_t* const TextTable[kTextRows];

inline constexpr int kBandTop = 187;                      // first glyph row
inline constexpr int kBandRecolorStart = kBandTop * 320;  // through the screen's end

// Clears the pixels of clearColor and folds every other lit pixel into
// keepColor, from row 187 to the bottom of the screen.
void RecolorBand(uint8_t clearColor, uint8_t keepColor);

// Draws a length-prefixed text centred by its length in the slanted 8 x 8
// font; a pixel already in oldColor becomes oldColor + inkColor.
void DrawBandLine(uint8_t inkColor, uint8_t oldColor, const uint8_t* text);

void StartBandLine();
void FadeBandColors();
void NextBandLine();
