// A frame of the intro as square pixels at any output size: the 4:3
// picture through the sharp scaler, centred, with black bars where the
// output is not 4:3. What the window's screenshots and the capture's scaled
// pictures and videos show. The text screen (720 x 400) is shown at 4:3 as
// well, so it scales the same way.
#pragma once

#include <cstdint>

// Writes width x height 0xFFRRGGBB pixels for the frame's kScreenBytes
// 0xFFRRGGBB pixels (as FramePixels gives them).
void SharpScaledFrame(const uint32_t* framePixels, int width, int height, uint32_t* out);

// The same for any picture of sourceWidth x sourceHeight pixels shown at
// 4:3.
void SharpScaledPicture(const uint32_t* pixels, int sourceWidth, int sourceHeight, int width,
                        int height, uint32_t* out);

// The same for display memory and its 6-bit palette.
void SharpScaledDisplay(const uint8_t* video, const uint8_t* palette, int width, int height,
                        uint32_t* out);
