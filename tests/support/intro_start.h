// The intro's globals at the program's start and at its first frame, for
// tests and benchmarks that run parts of the intro on their own.
#pragma once

#include <cstdint>
#include <cstring>

#include "driver/intro.h"
#include "picture/texture.h"

// The intro's globals as they are when the program starts.
inline void ResetIntroGlobals() {
  intro = IntroState{};
  randomSeed = 0;
  std::memset(Texture, 0, sizeof Texture);
}

// The intro's globals as RunIntro leaves them for the first frame, with the
// texture built and the given off-screen buffer.
inline void StartIntroGlobals(uint8_t* buffer) {
  ResetIntroGlobals();
  BuildTexture();
  intro.bufferSegment = buffer;
  intro.logoY = kStartLogoY;
  intro.logoDown = 1;
  intro.phase = kStartPhase;
  intro.angleStep = kStartAngleStep;
  intro.zoom = kStartZoom;
  intro.zoomStep = kStartZoomStep;
}
