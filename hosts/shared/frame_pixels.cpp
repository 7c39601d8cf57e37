/*
 * Turns palette indices into 32-bit pixels by way of a 256-entry colour table.
 */
#include "hosts/shared/frame_pixels.h"

#include "platform/host.h"

void FrameColours(const uint8_t* palette, uint32_t* colours) {
  for (int i = 0; i < 256; ++i) {
    const uint8_t* rgb = &palette[i * 3];
    colours[i] = 0xFF000000u | uint32_t{DacTo8Bit(rgb[0])} << 16 |
                 uint32_t{DacTo8Bit(rgb[1])} << 8 | uint32_t{DacTo8Bit(rgb[2])};
  }
}

void FramePixels(const uint8_t* video, const uint8_t* palette, uint32_t* pixels) {
  // Each entry is widened once here, so the loop over the screen needs just one lookup per pixel.
  uint32_t colours[256];
  FrameColours(palette, colours);
  for (size_t i = 0; i < kScreenBytes; ++i) pixels[i] = colours[video[i]];
}

void MachineFramePixels(uint32_t* pixels) { FramePixels(machineVideo, machinePalette, pixels); }
