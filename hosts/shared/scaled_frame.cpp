/*
 * Fits the source picture into the output and has SharpScaler write it in place, with the display
 * and frame variants both ending in SharpScaledPicture.
 */
#include "hosts/shared/scaled_frame.h"

#include <algorithm>
#include <vector>

#include "hosts/shared/frame_pixels.h"
#include "hosts/shared/picture_layout.h"
#include "hosts/shared/sharp_scale.h"

void SharpScaledFrame(const uint32_t* framePixels, int width, int height, uint32_t* out) {
  SharpScaledPicture(framePixels, kScreenWidth, kScreenHeight, width, height, out);
}

void SharpScaledPicture(const uint32_t* pixels, int sourceWidth, int sourceHeight, int width,
                        int height, uint32_t* out) {
  const PictureRect picture = FitPicture(width, height);
  // Filling is needed only when bars remain, as the scaler covers the rest.
  if (picture.w != width || picture.h != height) {
    std::fill(out, out + static_cast<size_t>(width) * static_cast<size_t>(height), 0xFF000000u);
  }
  SharpScaler scaler(sourceWidth, sourceHeight, picture.w, picture.h);
  // The target starts at the picture's top left corner, and rows stay a full output width apart.
  // At 1920 x 1080 it starts 240 pixels into the first row.
  scaler.Scale(pixels,
               out + static_cast<size_t>(picture.y) * static_cast<size_t>(width) +
                   static_cast<size_t>(picture.x),
               width);
}

void SharpScaledDisplay(const uint8_t* video, const uint8_t* palette, int width, int height,
                        uint32_t* out) {
  std::vector<uint32_t> pixels(kScreenBytes);
  FramePixels(video, palette, pixels.data());
  SharpScaledFrame(pixels.data(), width, height, out);
}
