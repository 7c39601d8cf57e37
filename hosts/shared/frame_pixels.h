// The display as a host shows it: display memory through the palette, as
// 0xFFRRGGBB pixels, the DAC's 6-bit components widened to 8 bits.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// The 256 colours of a palette (768 bytes of 6-bit components, entry 0 red
// first) as 0xFFRRGGBB.
void FrameColours(const uint8_t* palette, uint32_t* colours);

// Writes the kScreenBytes pixels of the given display memory and palette
// (kPaletteBytes of 6-bit components, entry 0 red first).
void FramePixels(const uint8_t* video, const uint8_t* palette, uint32_t* pixels);

// The same for the machine's display as it stands now.
void MachineFramePixels(uint32_t* pixels);
