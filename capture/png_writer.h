// One frame of the virtual display as a PNG file's bytes.
#pragma once

#include <cstdint>
#include <vector>

// 320 x 200 pixels of palette indices and the 6-bit palette, as an indexed
// PNG carrying the palette widened to 8 bits and the VGA's pixel shape, 5
// wide to 6 tall, so that viewers that honour it show the frame at 4:3.
// Empty on failure.
std::vector<uint8_t> EncodeFramePng(const uint8_t* pixels, const uint8_t* palette);

// width x height 0xFFRRGGBB pixels as an RGB PNG of square pixels.
std::vector<uint8_t> EncodeRgbPng(const uint32_t* pixels, int width, int height);
