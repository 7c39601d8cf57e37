/*
 * Turns palette indices into 32-bit pixels, then scales them straight into their place in the
 * caller's buffer.
 */
#include "capture/scaled_frame.h"

#include <algorithm>
#include <vector>

#include "hosts/shared/frame_pixels.h"
#include "hosts/shared/picture_layout.h"
#include "hosts/shared/sharp_scale.h"

void ScaleFrame(const uint8_t* video, const uint8_t* palette, int width, int height,
                uint32_t* out) {
  std::vector<uint32_t> pixels(kScreenBytes);
  FramePixels(video, palette, pixels.data());
  const PictureRect picture = FitPicture(width, height);
  // Everything outside the picture's rectangle keeps this opaque black.
  std::fill(out, out + static_cast<size_t>(width) * static_cast<size_t>(height), 0xFF000000u);
  SharpScaler scaler(kScreenWidth, kScreenHeight, picture.w, picture.h);
  // Starts picture.y whole output rows down; the stride is the output's width, not the picture's.
  scaler.Scale(pixels.data(),
               out + static_cast<size_t>(picture.y) * static_cast<size_t>(width) +
                   static_cast<size_t>(picture.x),
               width);
}
