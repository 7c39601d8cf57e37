// A frame of the intro as square pixels at any output size: the 4:3
// picture scaled with crisp pixels (the window's own scaler), centred, with
// black bars where the output is not 4:3.
#pragma once

#include <cstdint>

// Writes width x height 0xFFRRGGBB pixels for the given display memory and
// 6-bit palette.
void ScaleFrame(const uint8_t* video, const uint8_t* palette, int width, int height, uint32_t* out);
