// The intro's driver: start-up, the palette, the main loop and the exit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "state/intro_state.h"

// The start values RunIntro gives the animation and the band.
inline constexpr uint8_t kStartZoom = 127;
inline constexpr uint8_t kStartZoomStep = 255;  // -1: zooming out first
inline constexpr uint8_t kStartAngleStep = 1;
inline constexpr uint16_t kStartLogoY = 25;
inline constexpr uint8_t kStartPhase = 1;

inline constexpr int kSeparatorRow = 184;
inline constexpr uint8_t kSeparatorColor = 255;
inline constexpr uint8_t kEscPressed = 1;

// The farewell texts, length-prefixed.
inline constexpr size_t kCreditsChars = 78;
inline constexpr size_t kCallChars = 62;
extern const uint8_t CreditsLine[kCreditsChars + 1];
extern const uint8_t CallLine[kCallChars + 1];

// The program: start-up, then the main loop until Esc or a 0 in the
// keyboard port at a line's end. It never returns.
[[noreturn]] void RunIntro(int argc, char** argv);

void SetupPalette();
void DrawSeparatorRow();

// The way out on Esc: fades the music, switches to text mode, writes the
// farewell lines and ends the program with exit code 0.
[[noreturn]] void Farewell();

void WaitMs(uint16_t ms);
