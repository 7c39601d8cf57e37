// Scaling a small picture up to any size with crisp pixels of equal size.
//
// Each source pixel covers exactly its share of the target, 1/320 of the
// width and 1/200 of the height for the intro's screen, wherever that
// boundary falls. A target pixel that a boundary runs through mixes the two
// source pixels by how much of it each one covers, so every row and column
// keeps the same thickness and only its edges blend, over at most one target
// pixel. This is what nearest sampling to a whole multiple followed by a
// smooth pass gives, without the large intermediate picture.
#pragma once

#include <cstdint>
#include <vector>

// Where each target coordinate along one axis takes its colour from: the
// source pixel at its near edge, and how much of it (out of 256) the next
// source pixel covers. The weight is 0 where one source pixel covers it all.
struct ScaleAxis {
  std::vector<uint16_t> first;
  std::vector<uint16_t> weight;
};

// The axis for a source of sourceSize pixels shown over targetSize pixels
// (both at least 1). When the target is smaller than the source, each target
// pixel takes the two source pixels at its near edge.
ScaleAxis MakeScaleAxis(int sourceSize, int targetSize);

// The mix of two 0x??RRGGBB colours: `weight` (0-256) 256ths of b, the rest
// of a. The top byte of the result is 0xFF.
inline uint32_t MixColours(uint32_t a, uint32_t b, uint32_t weight) {
  const uint32_t rest = 256 - weight;
  const uint32_t redBlue = (((a & 0xFF00FFu) * rest + (b & 0xFF00FFu) * weight) >> 8) & 0xFF00FFu;
  const uint32_t green = (((a & 0x00FF00u) * rest + (b & 0x00FF00u) * weight) >> 8) & 0x00FF00u;
  return 0xFF000000u | redBlue | green;
}

// The largest picture the scaler writes, in bytes: every byte offset into
// it, rows included, fits in a signed 32-bit int, as the offsets SDL and
// the picture libraries compute for it must.
inline constexpr int64_t kMaxScaledPictureBytes = INT32_MAX;

// Whether a target of width x height pixels with rows pitchBytes apart (0:
// rows packed) lies within that bound; computed in 64 bits.
bool ScaledPictureFits(int64_t width, int64_t height, int64_t pitchBytes = 0);

// Scales 32-bit pictures of one source size to one target size.
class SharpScaler {
 public:
  // Throws std::length_error when the target does not fit the bound above.
  SharpScaler(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight);

  int targetWidth() const { return targetWidth_; }
  int targetHeight() const { return targetHeight_; }

  // Writes the scaled picture; targetPitch is the distance between the
  // target's rows in pixels.
  void Scale(const uint32_t* source, uint32_t* target, int targetPitch);

  // The same for a source of colour indices, each pixel colours[index]:
  // exactly what Scale writes for the source of those colours.
  void ScaleIndexed(const uint8_t* source, const uint32_t* colours, uint32_t* target,
                    int targetPitch);

  // The run of target pixels that one source pixel of a row gives: `whole`
  // of its own colour, then, when `weight` is not 0, one shared with the next
  // source pixel, `weight` 256ths of which it shows.
  struct Span {
    uint16_t source;
    uint16_t whole;
    uint16_t weight;
  };

 private:
  template <typename Source>
  void ScaleRows(const Source& source, uint32_t* target, int targetPitch);
  template <typename Source, typename Row>
  void Widen(const Source& source, const Row& row, uint32_t* out) const;

  int sourceWidth_;
  int targetWidth_;
  int targetHeight_;
  ScaleAxis rows_;
  std::vector<Span> spans_;        // a row's target pixels in order
  int wholeMultiple_ = 0;          // the target's width over the source's, when whole
  std::vector<uint32_t> wide_[2];  // two source rows widened to the target's width
};
