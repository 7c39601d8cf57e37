/*
 * Integer arithmetic for placing a 4:3 picture in an output, finding the bars around it and
 * choosing a prescale factor.
 */
#include "hosts/shared/picture_layout.h"

#include <algorithm>

namespace {
constexpr int kAspectWidth = 4;
constexpr int kAspectHeight = 3;
}  // namespace

PictureRect FitPicture(int outputWidth, int outputHeight) {
  PictureRect rect;
  // Cross-multiplying compares the shapes without division: 1920 x 1080 gives 5760 > 4320, so the
  // height limits and the picture is 1440 x 1080 at x = 240.
  if (outputWidth * kAspectHeight > outputHeight * kAspectWidth) {
    rect.h = outputHeight;
    rect.w = (outputHeight * kAspectWidth + kAspectHeight / 2) / kAspectHeight;
  } else {
    rect.w = outputWidth;
    rect.h = (outputWidth * kAspectHeight + kAspectWidth / 2) / kAspectWidth;
  }
  rect.x = (outputWidth - rect.w) / 2;
  rect.y = (outputHeight - rect.h) / 2;
  return rect;
}

void BarRects(int outputWidth, int outputHeight, const PictureRect& picture, PictureRect bars[2]) {
  if (picture.x > 0) {
    bars[0] = {0, 0, picture.x, outputHeight};
    bars[1] = {picture.x + picture.w, 0, outputWidth - picture.x - picture.w, outputHeight};
  } else {
    bars[0] = {0, 0, outputWidth, picture.y};
    bars[1] = {0, picture.y + picture.h, outputWidth, outputHeight - picture.y - picture.h};
  }
}

int PrescaleFactor(int pictureSize, int screenSize, int maxTextureSize) {
  // Rounds up: 1440 over 320 gives 5. A texture limit of 1024 lowers that to 3.
  int factor = std::max(1, (pictureSize + screenSize - 1) / screenSize);
  if (maxTextureSize > 0) factor = std::min(factor, std::max(1, maxTextureSize / screenSize));
  return factor;
}
