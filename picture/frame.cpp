#include "picture/frame.h"

#include <cstring>

#include "picture/texture.h"
#include "platform/platform.h"
#include "state/intro_state.h"

void OverlayLogo(const uint8_t* mask, uint8_t* logoOrigin) {
  // Branch-free, so the compiler can do it many bytes at a time; bytes
  // under a clear mask byte get 0 added and keep their value.
  for (size_t k = 0; k < kLogoShownBytes; ++k) {
    logoOrigin[k] = static_cast<uint8_t>(logoOrigin[k] + (mask[k] != 0 ? kLogoTint : 0));
  }
}

void FrameStep() {
  RotozoomPass(kCentreU, kCentreV, intro.angle, intro.zoom);

  intro.angle = static_cast<uint8_t>(intro.angle + intro.angleStep);
  intro.zoom = static_cast<uint8_t>(intro.zoom + intro.zoomStep);
  if (intro.zoom == kZoomHigh || intro.zoom == kZoomLow) {
    intro.zoomStep = static_cast<uint8_t>(-intro.zoomStep);
    intro.angleStep = static_cast<uint8_t>(-intro.angleStep);
  }

  if (intro.logoDown) {
    ++intro.logoY;
  } else {
    --intro.logoY;
  }
  if (intro.logoY == kLogoLowest) intro.logoDown = 0;
  if (intro.logoY == 0) intro.logoDown = 1;

  OverlayLogo(LogoMask, intro.bufferSegment + kLogoOrigin + kScreenWidth * intro.logoY);
  std::memcpy(VideoMemory(), intro.bufferSegment, kPictureBytes);
}
