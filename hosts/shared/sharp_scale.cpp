#include "hosts/shared/sharp_scale.h"

#include <algorithm>
#include <cstring>

ScaleAxis MakeScaleAxis(int sourceSize, int targetSize) {
  // Positions are counted in units of 1/sourceSize of a target pixel: target
  // pixel t spans [t * sourceSize, (t + 1) * sourceSize), source pixel s
  // spans [s * targetSize, (s + 1) * targetSize).
  ScaleAxis axis;
  axis.first.resize(targetSize);
  axis.weight.resize(targetSize);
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

// The source's pixels, row by row, as 32-bit colours.
struct DirectSource {
  const uint32_t* pixels;
  int width;
  const uint32_t* Row(int row) const { return pixels + static_cast<size_t>(row) * width; }
  uint32_t At(const uint32_t* row, int x) const { return row[x]; }
};

// The source's pixels as indices into 256 colours.
struct IndexedSource {
  const uint8_t* indices;
  const uint32_t* colours;
  int width;
  const uint8_t* Row(int row) const { return indices + static_cast<size_t>(row) * width; }
  uint32_t At(const uint8_t* row, int x) const { return colours[row[x]]; }
};

// One target row from one source row.
template <typename Source, typename Row>
void WidenRow(const Source& source, const Row& row, const std::vector<SharpScaler::Span>& spans,
              uint32_t* out) {
  for (const SharpScaler::Span& span : spans) {
    const uint32_t near = source.At(row, span.source) | 0xFF000000u;
    for (int k = 0; k < span.whole; ++k) out[k] = near;
    out += span.whole;
    if (span.weight != 0) *out++ = MixColours(near, source.At(row, span.source + 1), span.weight);
  }
}

// One target row mixed from two widened ones, `weight` 256ths of the bottom
// one, channel by channel as bytes, which the compiler turns into vector
// code (with AVX2 where the processor has it): with 0 < weight < 256, each
// product fits in 16 bits. The top bytes are 0xFF in both rows and stay so.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__)
__attribute__((target_clones("avx2", "default")))
#endif
void MixRows(const uint32_t* top, const uint32_t* bottom, uint32_t weight, int width,
             uint32_t* out) {
  const auto* a = reinterpret_cast<const uint8_t*>(top);
  const auto* b = reinterpret_cast<const uint8_t*>(bottom);
  auto* o = reinterpret_cast<uint8_t*>(out);
  const uint16_t rest = static_cast<uint16_t>(256 - weight);
  const uint16_t part = static_cast<uint16_t>(weight);
  const int bytes = width * static_cast<int>(sizeof(uint32_t));
  for (int i = 0; i < bytes; ++i) {
    o[i] = static_cast<uint8_t>(static_cast<uint16_t>(a[i] * rest + b[i] * part) >> 8);
  }
}

}  // namespace

SharpScaler::SharpScaler(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight)
    : sourceWidth_(sourceWidth),
      targetWidth_(targetWidth),
      targetHeight_(targetHeight),
      rows_(MakeScaleAxis(sourceHeight, targetHeight)) {
  // The target pixels in order: a run of whole ones from one source pixel,
  // and at most one shared one after it.
  const ScaleAxis columns = MakeScaleAxis(sourceWidth, targetWidth);
  for (size_t x = 0; x < columns.first.size(); ++x) {
    const uint16_t first = columns.first[x];
    const uint16_t weight = columns.weight[x];
    if (spans_.empty() || spans_.back().source != first || spans_.back().weight != 0) {
      spans_.push_back({first, 0, 0});
    }
    if (weight == 0) {
      ++spans_.back().whole;
    } else {
      spans_.back().weight = weight;
    }
  }
  wide_[0].resize(static_cast<size_t>(targetWidth));
  wide_[1].resize(static_cast<size_t>(targetWidth));
}

template <typename Source>
void SharpScaler::ScaleRows(const Source& source, uint32_t* target, int targetPitch) {
  // The source rows come in order, each used by a few target rows in a row;
  // the two buffers hold the last two widened.
  int held[2] = {-1, -1};
  auto widened = [&](int row) -> const uint32_t* {
    if (held[0] == row) return wide_[0].data();
    if (held[1] == row) return wide_[1].data();
    const int slot = held[0] < held[1] ? 0 : 1;
    WidenRow(source, source.Row(row), spans_, wide_[slot].data());
    held[slot] = row;
    return wide_[slot].data();
  };
  const size_t rowBytes = static_cast<size_t>(targetWidth_) * sizeof(uint32_t);
  for (int y = 0; y < targetHeight_; ++y) {
    uint32_t* out = target + static_cast<size_t>(y) * targetPitch;
    const int first = rows_.first[static_cast<size_t>(y)];
    const uint32_t weight = rows_.weight[static_cast<size_t>(y)];
    if (weight == 0 || weight == 256) {
      std::memcpy(out, widened(weight == 0 ? first : first + 1), rowBytes);
      continue;
    }
    const uint32_t* top = widened(first);
    const uint32_t* bottom = widened(first + 1);
    MixRows(top, bottom, weight, targetWidth_, out);
  }
}

void SharpScaler::Scale(const uint32_t* source, uint32_t* target, int targetPitch) {
  ScaleRows(DirectSource{source, sourceWidth_}, target, targetPitch);
}

void SharpScaler::ScaleIndexed(const uint8_t* source, const uint32_t* colours, uint32_t* target,
                               int targetPitch) {
  ScaleRows(IndexedSource{source, colours, sourceWidth_}, target, targetPitch);
}
