// Writes one frame of the virtual display as an indexed PNG.
#pragma once

#include <cstdint>
#include <string>

// 320 x 200 pixels of palette indices and the 6-bit palette; the PNG
// carries the palette widened to 8 bits and the VGA's pixel shape, 5 wide
// to 6 tall, so that viewers show the frame at 4:3. False on failure.
bool WriteFramePng(const std::string& path, const uint8_t* pixels, const uint8_t* palette);
