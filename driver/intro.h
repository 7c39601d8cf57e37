// The intro's driver: start-up, the palette, the main loop and the exit.
#pragma once

#include <cstddef>
#include <cstdint>

// The run's globals. Each is 0 when the program starts; RunIntro gives them
// their start values.
struct IntroState {
  uint8_t zoom;            // zoom of the next render, swings between 2 and 150
  uint8_t zoomStep;        // +1 or -1, held as 1 or 255
  uint8_t angle;           // angle of the next render, 256 steps a turn
  uint8_t angleStep;       // +1 or -1, held as 1 or 255
  uint16_t logoY;          // row offset of the logo, 0 to 54
  uint8_t logoDown;        // nonzero while the logo moves down
  uint8_t phase;           // colour index of the line fading in: 1 or 2
  uint8_t lineIndex;       // advert row fading in, 0 to 35
  uint16_t fadeStep;       // fade step of the current line, 0 to 31
  uint8_t frameInStep;     // frame within the fade step, 0 or 1
  uint8_t* bufferSegment;  // the off-screen buffer
};

extern IntroState intro;

// The start values RunIntro gives the animation and the band.
inline constexpr uint8_t kStartZoom = 127;
inline constexpr uint8_t kStartZoomStep = 255;  // -1: zooming out first
inline constexpr uint8_t kStartAngleStep = 1;
inline constexpr uint16_t kStartLogoY = 25;
inline constexpr uint8_t kStartPhase = 1;

// The off-screen buffer: 185 rows of 320 bytes, of which rows 0-183 are
// built and shown every frame.
inline constexpr size_t kOffscreenBytes = 59200;
inline constexpr size_t kPictureBytes = 58880;  // rows 0-183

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
void SetDacColor(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);
void DrawSeparatorRow();

// The way out on Esc: fades the music, switches to text mode, writes the
// farewell lines and ends the program with exit code 0.
[[noreturn]] void Farewell();

void WaitMs(uint16_t ms);
