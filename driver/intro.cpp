#include "driver/intro.h"

#include <cstring>

#include "band/band.h"
#include "music/song.h"
#include "picture/frame.h"
#include "picture/texture.h"
#include "platform/music.h"
#include "platform/platform.h"

namespace {

void WriteText(const uint8_t* text) { WriteStdout(text + 1, text[0]); }

// The message a failed allocation gives, in the form DOS programs of the
// time printed it.
[[noreturn]] void OutOfMemory() {
  static const char kMessage[] = "Runtime error 203 at RunIntro.\r\n";
  WriteStdout(kMessage, sizeof kMessage - 1);
  EndProgram(203);
}

// One frame: picture, the Esc test, separator row, line colours.
void RunFrame() {
  FrameStep();
  if (InPort(kKeyboardDataPort) == kEscPressed) Farewell();
  DrawSeparatorRow();
  FadeBandColors();
  FrameDone();
}

}  // namespace

void SetupPalette() {
  // The grey ramp, then the blue ramp, each with one index write and the
  // DAC's own advance from entry to entry. Red and green of the blue ramp
  // are written as 64-79; the DAC keeps their low 6 bits, 0-15.
  OutPort(kDacWriteIndexPort, 0);
  for (unsigned i = 0; i <= 128; ++i) {
    uint8_t grey = static_cast<uint8_t>(i / 4);
    OutPort(kDacDataPort, grey);
    OutPort(kDacDataPort, grey);
    OutPort(kDacDataPort, grey);
  }
  OutPort(kDacWriteIndexPort, 129);
  for (unsigned i = 129; i <= 254; ++i) {
    uint8_t redGreen = static_cast<uint8_t>(i / 8 + 48);
    OutPort(kDacDataPort, redGreen);
    OutPort(kDacDataPort, redGreen);
    OutPort(kDacDataPort, static_cast<uint8_t>(i / 4));
  }
  SetDacColor(kOverlapColor, 31, 31, 63);
  SetDacColor(kSeparatorColor, 63, 63, 63);
}

void DrawSeparatorRow() {
  std::memset(VideoMemory() + kSeparatorRow * kScreenWidth, kSeparatorColor, kScreenWidth);
}

void WaitMs(uint16_t ms) { BiosWait(static_cast<uint32_t>(ms) * 1000u); }

void Farewell() {
  DrawSeparatorRow();
  if (MusicDetect(kMusicSearchAllPorts) != kMusicNoCard) {
    MusicFade();
    WaitMs(2000);
    MusicStop();
  }
  SetVideoMode(kTextMode);
  WriteText(CreditsLine);
  WriteStdout("\r\n\n", 3);
  WriteText(CallLine);
  WriteStdout("\r\n", 2);
  EndProgram(0);
}

void RunIntro(int argc, char** argv) {
  MusicPlayerStartup(argc, argv);
  intro.logoY = kStartLogoY;
  intro.logoDown = 1;
  BuildTexture();
  intro.bufferSegment = static_cast<uint8_t*>(AllocateBlock(kOffscreenBytes));
  if (intro.bufferSegment == nullptr) OutOfMemory();
  SetVideoMode(kGraphicsMode);
  SetupPalette();
  intro.phase = kStartPhase;
  intro.angleStep = kStartAngleStep;
  intro.zoom = kStartZoom;
  intro.zoomStep = kStartZoomStep;
  if (MusicDetect(kMusicSearchAllPorts) != kMusicNoCard) MusicStart(Song);

  for (;;) {
    StartBandLine();
    for (intro.fadeStep = 0; intro.fadeStep < kLineFadeSteps; ++intro.fadeStep) {
      for (intro.frameInStep = 0; intro.frameInStep < 2; ++intro.frameInStep) RunFrame();
    }
    NextBandLine();
    if (InPort(kKeyboardDataPort) == 0) EndProgram(0);
  }
}
