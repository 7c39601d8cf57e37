// The texture and the rotozoom pass that draws it turned and zoomed.
#pragma once

#include <array>
#include <cstdint>

inline constexpr int kTextureSize = 32;

// 32 x 32 texels, row-major; each an odd grey-ramp colour, 5 to 67.
extern uint8_t Texture[kTextureSize * kTextureSize];

// The texture's pseudo-random generator state; 0 at program start.
extern uint32_t randomSeed;

namespace sine_detail {

// sin(x) for x in [0, pi/2] by its Taylor series: exact enough that every
// rounded table entry is right, and usable at compile time.
constexpr double QuarterSine(double x) {
  double term = x, sum = x;
  for (int k = 1; k < 12; ++k) {
    term *= -x * x / ((2 * k) * (2 * k + 1));
    sum += term;
  }
  return sum;
}

constexpr int16_t Entry(int i) {
  constexpr double kPi = 3.14159265358979323846;
  int quarter = (i / 64) % 4, step = i % 64;
  double s =
      quarter % 2 == 0 ? QuarterSine(kPi * step / 128) : QuarterSine(kPi * (64 - step) / 128);
  double value = 256 * s;
  int rounded = static_cast<int>(value + 0.5);  // value >= 0, no entry falls on a half
  return static_cast<int16_t>(quarter < 2 ? rounded : -rounded);
}

constexpr std::array<int16_t, 320> MakeTable() {
  std::array<int16_t, 320> table{};
  for (int i = 0; i < 320; ++i) table[i] = Entry(i);
  return table;
}

}  // namespace sine_detail

// 256 * sin(2 pi i / 256), rounded, for i = 0-319: 256 entries a turn, and
// 64 more so that the cosine of any angle is entry angle + 64.
inline constexpr std::array<int16_t, 320> SineTable = sine_detail::MakeTable();

// Advances the generator; returns a value in 0 to n - 1.
uint16_t RandomBelow(uint16_t n);

// Fills the texture column by column, each column top to bottom.
void BuildTexture();

// The four per-pass steps of the texture walk.
struct RotozoomSteps {
  int16_t duPerPixel, dvPerPixel, duPerRow, dvPerRow;
};
RotozoomSteps StepsFor(uint8_t angle, uint8_t zoom);

// Draws the texture turned by angle and zoomed by zoom about the pivot
// pixel (159, 100) into rows 0-183 of the off-screen buffer: with
// RotozoomPassAvx2 where the processor has AVX2, with RotozoomPassPacked in
// WebAssembly, else with RotozoomPassPortable. Every path writes the same
// bytes.
void RotozoomPass(uint16_t centreU, uint16_t centreV, uint8_t angle, uint8_t zoom);

// Whether this processor runs RotozoomPassAvx2.
bool RotozoomHasAvx2();

// The pass with AVX2 gathers (x86-64 only; elsewhere the portable pass).
// Only to be called where RotozoomHasAvx2() is true.
void RotozoomPassAvx2(uint16_t centreU, uint16_t centreV, uint8_t angle, uint8_t zoom);

// The pass in the compiler's generic vectors, for every processor.
void RotozoomPassPortable(uint16_t centreU, uint16_t centreV, uint8_t angle, uint8_t zoom);

// The pass one pixel at a time, u and v stepped by one 64-bit addition.
void RotozoomPassPacked(uint16_t centreU, uint16_t centreV, uint8_t angle, uint8_t zoom);

// The same pass as a plain scalar loop, for hosts without vector support
// and as the reference the fast paths are tested against.
void RotozoomPassScalar(uint16_t centreU, uint16_t centreV, uint8_t angle, uint8_t zoom);
