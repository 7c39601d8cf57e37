// What the intro's parts share: the run's globals, the off-screen buffer's
// size, and the one palette write the driver, the picture and the band all
// make. It uses only the platform, so every part can stand on it.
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

// The off-screen buffer: 185 rows of 320 bytes, of which rows 0-183 are
// built and shown every frame.
inline constexpr size_t kOffscreenBytes = 59200;
inline constexpr size_t kPictureBytes = 58880;  // rows 0-183

// Sets one palette entry: the index to the DAC's write-index port, then
// red, green and blue to its data port.
void SetDacColor(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);
