// One frame of the picture: render, swing, bounce, logo overlay, present.
#pragma once

#include <cstddef>
#include <cstdint>

// The logo: 126 rows of 320 bytes, 1 for a logo pixel, then 2 zero bytes.
inline constexpr int kLogoRows = 126;
inline constexpr size_t kLogoMaskBytes = kLogoRows * 320 + 2;
extern const uint8_t LogoMask[kLogoMaskBytes];

// Rows 0-121 and row 122 but its last byte are laid over the picture.
inline constexpr size_t kLogoShownBytes = 39359;
// Where mask byte 0 lands in the buffer when logoY is 0: row 3.
inline constexpr size_t kLogoOrigin = 960;
// Shifts a texel from the grey ramp into the blue ramp.
inline constexpr uint8_t kLogoTint = 127;

// The fixed texture coordinates shown at the pivot pixel.
inline constexpr uint16_t kCentreU = 0;
inline constexpr uint16_t kCentreV = 0;

inline constexpr uint8_t kZoomLow = 2;
inline constexpr uint8_t kZoomHigh = 150;
inline constexpr uint16_t kLogoLowest = 54;

// Tints every buffer byte under a set mask byte (any nonzero value) by 127.
void OverlayLogo(const uint8_t* mask, uint8_t* logoOrigin);

void FrameStep();
