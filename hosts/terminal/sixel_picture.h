// Sixels made straight from the intro's display memory. The palette's
// entries are the image's colour registers (those the frame uses, each
// defined once a frame; entries of the same colour share one), so no
// colour is quantized, and each pixel of the picture is the display pixel
// nearest its centre. The work is done at the display's resolution: a
// display column that covers three picture columns is looked at once, and
// its sixel goes out as one repeat ("!3"). A fraction of the work of a
// general encoder, which scales true colour and then finds a palette for
// it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/display_record.h"

class SixelPicture {
 public:
  // The picture's size in pixels; the display is scaled to fill it.
  void SetSize(int width, int height);

  // Appends the sixel image (from its DCS to its ST) for `frame` to `out`.
  void Encode(const DisplayRecord& frame, std::string& out);

 private:
  void EncodeBand(const DisplayRecord& frame, int top, int rows, std::string& out);

  int width_ = 0;
  int height_ = 0;
  // The picture's columns in spans that show one display column each:
  // span j is display column spanColumn_[j] over picture columns
  // [spanStart_[j], spanStart_[j + 1]).
  std::vector<int> spanColumn_;
  std::vector<int> spanStart_;
  std::vector<int> rowOf_;      // per picture row, its display row
  uint8_t register_[256] = {};  // per palette entry, the register that shows it
  std::vector<uint8_t> bits_;   // per register, a sixel for every span
  int first_[256] = {};         // per register, its first and last span in the band
  int last_[256] = {};
};
