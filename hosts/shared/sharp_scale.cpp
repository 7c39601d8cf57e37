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

// The same when every source pixel gives Whole target pixels of its own and
// none is shared: the target is Whole times as wide.
template <int Whole, typename Source, typename Row>
void WidenRowBy(const Source& source, const Row& row, int sourceWidth, uint32_t* out) {
  for (int x = 0; x < sourceWidth; ++x) {
    const uint32_t near = source.At(row, x) | 0xFF000000u;
    for (int k = 0; k < Whole; ++k) out[k] = near;
    out += Whole;
  }
}

// One target row mixed from two widened ones, `weight` 256ths of the bottom
// one, channel by channel as bytes, which the compiler turns into vector
// code (with AVX2 where the processor has it): with 0 < weight < 256, each
// product fits in 16 bits. The top bytes are 0xFF in both rows and stay so.
// (Not under the sanitizers: the choice of clone is made while the program
// is being loaded, before their run-time is up; nor on Windows, whose
// loader has no indirect functions to make that choice with.)
#if defined(__GNUC__) && defined(__x86_64__) && !defined(_WIN32) && \
    !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("avx2", "default")))
#endif
void MixRows(const uint32_t* top, const uint32_t* bottom, uint32_t weight, int width,
             uint32_t* out) {
  const auto* a = reinterpret_cast<const uint8_t*>(top);
  const auto* b = reinterpret_cast<const uint8_t*>(bottom);
  auto* o = reinterpret_cast<uint8_t*>(out);
  const uint16_t rest = static_cast<uint16_t>(256 - weight);
  const uint16_t part = static_cast<uint16_t>(weight);
  const size_t bytes = static_cast<size_t>(width) * sizeof(uint32_t);
  for (size_t i = 0; i < bytes; ++i) {
    o[i] = static_cast<uint8_t>(static_cast<uint16_t>(a[i] * rest + b[i] * part) >> 8);
  }
}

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
  bool whole = !spans_.empty() && static_cast<int>(spans_.size()) == sourceWidth;
  for (size_t x = 0; whole && x < spans_.size(); ++x) {
    whole = spans_[x].source == x && spans_[x].whole == spans_[0].whole && spans_[x].weight == 0;
  }
  wholeMultiple_ = whole ? spans_[0].whole : 0;
  wide_[0].resize(static_cast<size_t>(targetWidth));
  wide_[1].resize(static_cast<size_t>(targetWidth));
}

template <typename Source, typename Row>
void SharpScaler::Widen(const Source& source, const Row& row, uint32_t* out) const {
  switch (wholeMultiple_) {
    case 1:
      return WidenRowBy<1>(source, row, sourceWidth_, out);
    case 2:
      return WidenRowBy<2>(source, row, sourceWidth_, out);
    case 3:
      return WidenRowBy<3>(source, row, sourceWidth_, out);
    case 4:
      return WidenRowBy<4>(source, row, sourceWidth_, out);
    case 6:
      return WidenRowBy<6>(source, row, sourceWidth_, out);
    default:
      return WidenRow(source, row, spans_, out);
  }
}

template <typename Source>
void SharpScaler::ScaleRows(const Source& source, uint32_t* target, int targetPitch) {
  // Each source row is widened once, straight into the first target row
  // that shows it alone; the target rows after it that show it too are
  // copies of that one. A target row that mixes two source rows mixes the
  // target row above it (when that shows the top one) and the one below it,
  // written first (when that shows the bottom one); otherwise the widened
  // rows it needs are made in wide_.
  const size_t rowBytes = static_cast<size_t>(targetWidth_) * sizeof(uint32_t);
  int above = -1;  // the source row that the target row above shows alone
  for (int y = 0; y < targetHeight_; ++y) {
    uint32_t* out = target + static_cast<ptrdiff_t>(y) * static_cast<ptrdiff_t>(targetPitch);
    const int first = rows_.first[static_cast<size_t>(y)];
    const uint32_t weight = rows_.weight[static_cast<size_t>(y)];
    if (weight == 0 || weight == 256) {
      const int row = weight == 0 ? first : first + 1;
      if (row == above) {
        std::memcpy(out, out - targetPitch, rowBytes);
      } else {
        Widen(source, source.Row(row), out);
      }
      above = row;
      continue;
    }
    const uint32_t* top = out - targetPitch;
    if (above != first) {
      Widen(source, source.Row(first), wide_[0].data());
      top = wide_[0].data();
    }
    const bool belowShowsBottom = y + 1 < targetHeight_ &&
                                  rows_.first[static_cast<size_t>(y) + 1] == first + 1 &&
                                  rows_.weight[static_cast<size_t>(y) + 1] == 0;
    uint32_t* bottom = belowShowsBottom ? out + targetPitch : wide_[1].data();
    Widen(source, source.Row(first + 1), bottom);
    MixRows(top, bottom, weight, targetWidth_, out);
    if (belowShowsBottom) {
      above = first + 1;
      ++y;  // already written
    } else {
      above = -1;
    }
  }
}

void SharpScaler::Scale(const uint32_t* source, uint32_t* target, int targetPitch) {
  ScaleRows(DirectSource{source, sourceWidth_}, target, targetPitch);
}

void SharpScaler::ScaleIndexed(const uint8_t* source, const uint32_t* colours, uint32_t* target,
                               int targetPitch) {
  ScaleRows(IndexedSource{source, colours, sourceWidth_}, target, targetPitch);
}
