/*
 * Turns a display record into sixel text, scaled by lookup tables instead of a resized copy.
 * SetSize builds those tables and must come first; Encode then maps palette entries to registers,
 * writes the colour definitions and passes the picture down in bands of up to six rows to
 * EncodeBand. The bands share bits_ and last_, which each band must hand on cleared.
 */
#include "hosts/terminal/sixel_picture.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kBandRows = 6;
constexpr char kSixelZero = '?';  // a sixel with no pixel set

// Digits come out lowest first and are then appended in reverse. The do loop makes 0 give "0"; the
// value must not be negative.
void Number(int value, std::string& out) {
  char digits[12];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  while (count > 0) out += digits[--count];
}

// `count` sixels of `sixel`, repeated with "!n" where that is shorter.
void Run(char sixel, int count, std::string& out) {
  if (count > 3) {
    out += '!';
    Number(count, out);
    out += sixel;
  } else {
    out.append(static_cast<size_t>(count), sixel);
  }
}

// Of `outputs` pixels scaled from `inputs`, the input nearest each one's
// centre.
std::vector<int> Nearest(int outputs, int inputs) {
  std::vector<int> nearest(static_cast<size_t>(outputs));
  for (int i = 0; i < outputs; ++i) {
    // Twice the centre i + 1/2 keeps this in integers: for 960 outputs of 320 inputs, i = 2 gives
    // 1600 / 1920 = 0 and i = 3 gives 2240 / 1920 = 1. The results never decrease, so equal ones
    // are neighbours.
    nearest[static_cast<size_t>(i)] = std::min(inputs - 1, (2 * i + 1) * inputs / (2 * outputs));
  }
  return nearest;
}

}  // namespace

void SixelPicture::SetSize(int width, int height) {
  width_ = std::max(1, width);
  height_ = std::max(1, height);
  const std::vector<int> columns = Nearest(width_, kScreenWidth);
  spanColumn_.clear();
  spanStart_.clear();
  for (int x = 0; x < width_; ++x) {
    if (x == 0 || columns[static_cast<size_t>(x)] != spanColumn_.back()) {
      spanColumn_.push_back(columns[static_cast<size_t>(x)]);
      spanStart_.push_back(x);
    }
  }
  // A closing entry, so that the last span's width is also a difference of two starts.
  spanStart_.push_back(width_);
  rowOf_ = Nearest(height_, kScreenHeight);
  bits_.assign(256 * spanColumn_.size(), 0);
  std::fill(std::begin(last_), std::end(last_), -1);
}

void SixelPicture::EncodeBand(const DisplayRecord& frame, int top, int rows, std::string& out) {
  // The band's distinct display rows, each with the sixel bits it covers.
  const uint8_t* source[kBandRows];
  uint8_t mask[kBandRows];
  int groups = 0;
  for (int k = 0; k < rows; ++k) {
    const uint8_t* row = frame.video + rowOf_[static_cast<size_t>(top + k)] * kScreenWidth;
    // With 600 picture rows for 200 display rows, a band has two groups, with masks 7 and 56.
    if (groups > 0 && source[groups - 1] == row) {
      mask[groups - 1] = static_cast<uint8_t>(mask[groups - 1] | 1 << k);
    } else {
      source[groups] = row;
      mask[groups++] = static_cast<uint8_t>(1 << k);
    }
  }
  // Each register's sixels across the band, and the registers in it in
  // the order they first appear.
  const int spans = static_cast<int>(spanColumn_.size());
  uint8_t present[256];
  int count = 0;
  for (int j = 0; j < spans; ++j) {
    const int column = spanColumn_[static_cast<size_t>(j)];
    for (int g = 0; g < groups; ++g) {
      const uint8_t index = register_[source[g][column]];
      // A negative last_ means the register has not yet been met in this band.
      if (last_[index] < 0) {
        present[count++] = index;
        first_[index] = j;
      }
      last_[index] = j;
      bits_[static_cast<size_t>(index * spans + j)] |= mask[g];
    }
  }
  const int* start = spanStart_.data();
  for (int i = 0; i < count; ++i) {
    const uint8_t index = present[i];
    uint8_t* bits = &bits_[static_cast<size_t>(index * spans)];
    const int first = first_[index];
    const int last = last_[index];
    out += '#';
    Number(index, out);
    // Every register starts again from the left edge, so the gap before its first span is filled
    // with empty sixels; the one after its last is left out.
    if (first > 0) Run(kSixelZero, start[first], out);
    for (int j = first; j <= last;) {
      const uint8_t value = bits[j];
      int end = j + 1;
      while (end <= last && bits[end] == value) ++end;
      Run(static_cast<char>(kSixelZero + value), start[end] - start[j], out);
      j = end;
    }
    // Bits are only ever ORed in, so leftovers would show up in the next band.
    std::memset(bits + first, 0, static_cast<size_t>(last - first + 1));
    last_[index] = -1;
    out += '$';
  }
}

void SixelPicture::Encode(const DisplayRecord& frame, std::string& out) {
  // One register for each colour: the first palette entry that has it.
  for (int i = 0; i < 256; ++i) {
    const uint8_t* rgb = &frame.palette[i * 3];
    register_[i] = static_cast<uint8_t>(i);
    for (int j = 0; j < i; ++j) {
      // The search stops at the lowest match: if entries 2, 5 and 9 are equal, all use register 2.
      if (std::memcmp(rgb, &frame.palette[j * 3], 3) == 0) {
        register_[i] = static_cast<uint8_t>(j);
        break;
      }
    }
  }
  out += "\x1bP0;1;0q\"1;1;";
  Number(width_, out);
  out += ';';
  Number(height_, out);
  // The registers the display uses, from the DAC's 6-bit components as
  // percentages.
  bool used[256] = {};
  for (const uint8_t index : frame.video) used[register_[index]] = true;
  for (int i = 0; i < 256; ++i) {
    if (!used[i]) continue;
    out += '#';
    Number(i, out);
    out += ";2";
    for (int c = 0; c < 3; ++c) {
      out += ';';
      // Adding 31 rounds to the nearest percentage: 32 gives 3231 / 63 = 51, and 63 gives 100.
      Number(((frame.palette[i * 3 + c] & 63) * 100 + 31) / 63, out);
    }
  }
  for (int top = 0; top < height_; top += kBandRows) {
    EncodeBand(frame, top, std::min(kBandRows, height_ - top), out);
    if (top + kBandRows < height_) out += '-';
  }
  out += "\x1b\\";
}
