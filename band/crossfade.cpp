/*
 * Cross-fades two text lines through palette entries 1 and 2, so pixels change only when a line
 * starts; intro.phase is the incoming line's colour.
 */
#include "band/band.h"
#include "state/intro_state.h"

void StartBandLine() {
  const uint8_t fadingOut = static_cast<uint8_t>(3 - intro.phase);
  RecolorBand(intro.phase, fadingOut);
  DrawBandLine(intro.phase, fadingOut, TextTable[intro.lineIndex]);
}

void FadeBandColors() {
  // The two line colours always add up to the overlap colour (31, 31, 63).
  const uint8_t q = static_cast<uint8_t>(intro.fadeStep);
  SetDacColor(intro.phase, q, q, static_cast<uint8_t>(2 * q));
  SetDacColor(static_cast<uint8_t>(3 - intro.phase), static_cast<uint8_t>(31 - q),
              static_cast<uint8_t>(31 - q), static_cast<uint8_t>(63 - 2 * q));
}

void NextBandLine() {
  // 1 becomes 2 and 2 becomes 1, so 3 - phase stays the other colour.
  intro.phase = static_cast<uint8_t>(intro.phase % 2 + 1);
  intro.lineIndex = static_cast<uint8_t>((intro.lineIndex + 1) % kTextRows);
}
