#include "hosts/shared/sharp_scale.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string>

bool ScaledPictureFits(int64_t width, int64_t height, int64_t pitchBytes) {
  if (width < 1 || height < 1 || width > kMaxScaledPictureBytes / 4) return false;
  const int64_t rowBytes = pitchBytes == 0 ? width * 4 : pitchBytes;
  if (rowBytes < width * 4) return false;
  return height <= kMaxScaledPictureBytes / rowBytes;
}

ScaleAxis MakeScaleAxis(int sourceSize, int targetSize) {
  // Positions are counted in units of 1/sourceSize of a target pixel: target
  // pixel t spans [t * sourceSize, (t + 1) * sourceSize), source pixel s
  // spans [s * targetSize, (s + 1) * targetSize).
  ScaleAxis axis;
  axis.first.resize(static_cast<size_t>(targetSize));
  axis.weight.resize(static_cast<size_t>(targetSize));
  const int64_t source = sourceSize;
  const int64_t target = targetSize;
  for (int64_t t = 0; t < target; ++t) {
    const int64_t start = t * source;
    const int64_t end = start + source;
    const int64_t first = start / target;
    const int64_t boundary = (first + 1) * target;
    int64_t weight = 0;
    if (boundary < end) {
      const int64_t covered = std::min(end - boundary, target);
      weight = (covered * 256 + source / 2) / source;
    }
    axis.first[static_cast<size_t>(t)] = static_cast<uint16_t>(first);
    axis.weight[static_cast<size_t>(t)] = static_cast<uint16_t>(weight);
  }
  return axis;
}

namespace {

int CheckedTarget(int targetWidth, int targetHeight) {
  if (!ScaledPictureFits(targetWidth, targetHeight)) {
    throw std::length_error("a scaled picture of " + std::to_string(targetWidth) + " x " +
                            std::to_string(targetHeight) + " is too large");
  }
  return targetWidth;
}

}  // namespace

SharpScaler::SharpScaler(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight)
    : sourceWidth_(sourceWidth),
      targetWidth_(CheckedTarget(targetWidth, targetHeight)),
      targetHeight_(targetHeight),
      columns_(MakeScaleAxis(sourceWidth, targetWidth)),
      rows_(MakeScaleAxis(sourceHeight, targetHeight)) {
  wide_[0].resize(static_cast<size_t>(targetWidth));
  wide_[1].resize(static_cast<size_t>(targetWidth));
}

void SharpScaler::WidenRow(const uint32_t* sourceRow, uint32_t* out) const {
  const uint16_t* first = columns_.first.data();
  const uint16_t* weight = columns_.weight.data();
  for (int x = 0; x < targetWidth_; ++x) {
    const uint32_t near = sourceRow[first[x]];
    out[x] = weight[x] == 0 ? (near | 0xFF000000u)
                            : MixColours(near, sourceRow[first[x] + 1], weight[x]);
  }
}

void SharpScaler::MixRows(const uint32_t* top, const uint32_t* bottom, uint32_t weight,
                          uint32_t* out) const {
  // Channel by channel, as bytes, which the compiler turns into vector code:
  // with 0 < weight < 256, each product fits in 16 bits. The top bytes are
  // 0xFF in both rows and so stay 0xFF.
  const auto* a = reinterpret_cast<const uint8_t*>(top);
  const auto* b = reinterpret_cast<const uint8_t*>(bottom);
  auto* o = reinterpret_cast<uint8_t*>(out);
  const uint16_t rest = static_cast<uint16_t>(256 - weight);
  const uint16_t part = static_cast<uint16_t>(weight);
  const size_t bytes = static_cast<size_t>(targetWidth_) * sizeof(uint32_t);
  for (size_t i = 0; i < bytes; ++i) {
    o[i] = static_cast<uint8_t>(static_cast<uint16_t>(a[i] * rest + b[i] * part) >> 8);
  }
}

void SharpScaler::Scale(const uint32_t* source, uint32_t* target, int targetPitch) {
  // The source rows come in order, each used by a few target rows in a row;
  // the two buffers hold the last two widened.
  int held[2] = {-1, -1};
  auto widened = [&](int row) -> const uint32_t* {
    if (held[0] == row) return wide_[0].data();
    if (held[1] == row) return wide_[1].data();
    const int slot = held[0] < held[1] ? 0 : 1;
    WidenRow(source + static_cast<size_t>(row) * sourceWidth_, wide_[slot].data());
    held[slot] = row;
    return wide_[slot].data();
  };
  const size_t rowBytes = static_cast<size_t>(targetWidth_) * sizeof(uint32_t);
  for (int y = 0; y < targetHeight_; ++y) {
    uint32_t* out = target + static_cast<ptrdiff_t>(y) * static_cast<ptrdiff_t>(targetPitch);
    const int first = rows_.first[y];
    const uint32_t weight = rows_.weight[y];
    if (weight == 0 || weight == 256) {
      std::memcpy(out, widened(weight == 0 ? first : first + 1), rowBytes);
      continue;
    }
    const uint32_t* top = widened(first);
    const uint32_t* bottom = widened(first + 1);
    MixRows(top, bottom, weight, out);
  }
}
