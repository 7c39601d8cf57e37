#include "picture/texture.h"

#include <cstring>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/platform.h"
#include "state/intro_state.h"

uint8_t Texture[kTextureSize * kTextureSize];
uint32_t randomSeed;

namespace {

constexpr int kPictureRows = 184;
constexpr int kPivotColumn = 159;
constexpr int kPivotRow = 100;

static_assert(SineTable[0] == 0 && SineTable[32] == 181 && SineTable[64] == 256 &&
              SineTable[96] == 181 && SineTable[128] == 0 && SineTable[192] == -256 &&
              SineTable[319] == 256);

// Products are formed in 32 bits and divided by a power of two rounding
// toward minus infinity: an arithmetic shift.
int16_t ScaledStep(uint8_t zoom, int16_t sine, int shift) {
  int32_t product = static_cast<int32_t>(zoom) * sine;
  return static_cast<int16_t>(product >> shift);
}

// The texel at (u, v): column u >> 11, row (v >> 8) mod 32. The high bytes
// of v and u form one word; shifted right by 3 its low 10 bits are the index.
inline uint8_t TexelAt(uint16_t u, uint16_t v) {
  uint16_t word = static_cast<uint16_t>((v & 0xFF00) | (u >> 8));
  return Texture[(word >> 3) & 0x3FF];
}

struct RowStart {
  uint16_t u, v;
};

RowStart FirstRowStart(uint16_t centreU, uint16_t centreV, const RotozoomSteps& s) {
  // The walk steps before it reads, so column 0 sits one step past the row
  // start and column 159 lands on the centre.
  return {static_cast<uint16_t>(centreU - 160 * s.duPerPixel - kPivotRow * s.duPerRow),
          static_cast<uint16_t>(centreV - 160 * s.dvPerPixel - kPivotRow * s.dvPerRow)};
}

}  // namespace

uint16_t RandomBelow(uint16_t n) {
  randomSeed = randomSeed * 134775813u + 1u;
  return static_cast<uint16_t>((static_cast<uint64_t>(randomSeed) * n) >> 32);
}

void BuildTexture() {
  for (int x = 0; x < kTextureSize; ++x) {
    for (int y = 0; y < kTextureSize; ++y) {
      Texture[y * kTextureSize + x] = static_cast<uint8_t>(5 + 2 * RandomBelow(32));
    }
  }
}

RotozoomSteps StepsFor(uint8_t angle, uint8_t zoom) {
  uint8_t quarterOn = static_cast<uint8_t>(angle + 64);
  return {ScaledStep(zoom, SineTable[angle + 64], 5), ScaledStep(zoom, SineTable[angle], 7),
          ScaledStep(zoom, SineTable[quarterOn + 64], 5),
          ScaledStep(zoom, SineTable[quarterOn], 7)};
}

void RotozoomPassScalar(uint16_t centreU, uint16_t centreV, uint8_t angle, uint8_t zoom) {
  const RotozoomSteps s = StepsFor(angle, zoom);
  RowStart row = FirstRowStart(centreU, centreV, s);
  uint8_t* out = intro.bufferSegment;
  for (int r = 0; r < kPictureRows; ++r) {
    uint16_t u = row.u, v = row.v;
    for (int x = 0; x < kScreenWidth; ++x) {
      u = static_cast<uint16_t>(u + s.duPerPixel);
      v = static_cast<uint16_t>(v + s.dvPerPixel);
      *out++ = TexelAt(u, v);
    }
    row.u = static_cast<uint16_t>(row.u + s.duPerRow);
    row.v = static_cast<uint16_t>(row.v + s.dvPerRow);
  }
}

// u and v in one 64-bit word, u in bits 0-15 and v in bits 32-47, so that
// one addition steps both. A carry out of u lands in bits 16-31, which no
// index reads: a row's 320 steps carry at most 320 times, so v is never
// reached. The index is TexelAt's: u's bits 11-15, then v's bits 8-12.
void RotozoomPassPacked(uint16_t centreU, uint16_t centreV, uint8_t angle, uint8_t zoom) {
  const RotozoomSteps s = StepsFor(angle, zoom);
  RowStart row = FirstRowStart(centreU, centreV, s);
  const uint64_t step = uint64_t{static_cast<uint16_t>(s.duPerPixel)} |
                        uint64_t{static_cast<uint16_t>(s.dvPerPixel)} << 32;
  uint8_t* out = intro.bufferSegment;
  for (int r = 0; r < kPictureRows; ++r) {
    uint64_t uv = uint64_t{row.u} | uint64_t{row.v} << 32;
    for (int x = 0; x < kScreenWidth; ++x) {
      uv += step;
      *out++ = Texture[((uv >> 11) & 0x1F) | ((uv >> 35) & 0x3E0)];
    }
    row.u = static_cast<uint16_t>(row.u + s.duPerRow);
    row.v = static_cast<uint16_t>(row.v + s.dvPerRow);
  }
}

#if defined(__GNUC__)

namespace {

// Sixteen 16-bit lanes: the texel indices of 16 pixels are formed with
// vector additions, shifts and masks; the texture is then read byte by byte.
typedef uint16_t Lanes __attribute__((vector_size(32)));
constexpr int kLanes = 16;
static_assert(kScreenWidth % kLanes == 0);

}  // namespace

void RotozoomPassPortable(uint16_t centreU, uint16_t centreV, uint8_t angle, uint8_t zoom) {
  const RotozoomSteps s = StepsFor(angle, zoom);
  RowStart row = FirstRowStart(centreU, centreV, s);
  // Lane k of a block starts k + 1 steps past the block's start; the lane
  // offsets are built by additions once per pass.
  Lanes laneU{}, laneV{};
  uint16_t stepU = 0, stepV = 0;
  for (int k = 0; k < kLanes; ++k) {
    stepU = static_cast<uint16_t>(stepU + s.duPerPixel);
    stepV = static_cast<uint16_t>(stepV + s.dvPerPixel);
    laneU[k] = stepU;
    laneV[k] = stepV;
  }
  const uint16_t blockU = stepU, blockV = stepV;  // sixteen steps
  uint8_t* out = intro.bufferSegment;
  for (int r = 0; r < kPictureRows; ++r) {
    Lanes u = laneU + row.u, v = laneV + row.v;
    for (int x = 0; x < kScreenWidth; x += kLanes) {
      Lanes index = (((v & 0xFF00) | (u >> 8)) >> 3) & 0x3FF;
      for (int k = 0; k < kLanes; ++k) out[k] = Texture[index[k]];
      out += kLanes;
      u += blockU;
      v += blockV;
    }
    row.u = static_cast<uint16_t>(row.u + s.duPerRow);
    row.v = static_cast<uint16_t>(row.v + s.dvPerRow);
  }
}

#else

void RotozoomPassPortable(uint16_t centreU, uint16_t centreV, uint8_t angle, uint8_t zoom) {
  RotozoomPassScalar(centreU, centreV, angle, zoom);
}

#endif

#if defined(__GNUC__) && defined(__x86_64__)

bool RotozoomHasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

// The same walk with AVX2: the texel indices of 16 pixels in one register,
// the texels gathered eight at a time from a copy of the texture with one
// texel in each 32-bit word, and packed back to 16 bytes.
__attribute__((target("avx2"))) void RotozoomPassAvx2(uint16_t centreU, uint16_t centreV,
                                                      uint8_t angle, uint8_t zoom) {
  alignas(32) int32_t wideTexture[kTextureSize * kTextureSize];
  for (int i = 0; i < kTextureSize * kTextureSize; i += 8) {
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&Texture[i]));
    _mm256_store_si256(reinterpret_cast<__m256i*>(&wideTexture[i]), _mm256_cvtepu8_epi32(bytes));
  }
  const RotozoomSteps s = StepsFor(angle, zoom);
  RowStart row = FirstRowStart(centreU, centreV, s);
  alignas(32) uint16_t laneU[kLanes], laneV[kLanes];
  uint16_t stepU = 0, stepV = 0;
  for (int k = 0; k < kLanes; ++k) {
    stepU = static_cast<uint16_t>(stepU + s.duPerPixel);
    stepV = static_cast<uint16_t>(stepV + s.dvPerPixel);
    laneU[k] = stepU;
    laneV[k] = stepV;
  }
  const __m256i offsetU = _mm256_load_si256(reinterpret_cast<const __m256i*>(laneU));
  const __m256i offsetV = _mm256_load_si256(reinterpret_cast<const __m256i*>(laneV));
  const __m256i blockU = _mm256_set1_epi16(static_cast<short>(stepU));
  const __m256i blockV = _mm256_set1_epi16(static_cast<short>(stepV));
  const __m256i highByte = _mm256_set1_epi16(static_cast<short>(0xFF00));
  const __m256i indexMask = _mm256_set1_epi16(0x3FF);
  uint8_t* out = intro.bufferSegment;
  for (int r = 0; r < kPictureRows; ++r) {
    __m256i u = _mm256_add_epi16(offsetU, _mm256_set1_epi16(static_cast<short>(row.u)));
    __m256i v = _mm256_add_epi16(offsetV, _mm256_set1_epi16(static_cast<short>(row.v)));
    for (int x = 0; x < kScreenWidth; x += kLanes) {
      const __m256i word = _mm256_or_si256(_mm256_and_si256(v, highByte), _mm256_srli_epi16(u, 8));
      const __m256i index = _mm256_and_si256(_mm256_srli_epi16(word, 3), indexMask);
      const __m256i low = _mm256_cvtepu16_epi32(_mm256_castsi256_si128(index));
      const __m256i high = _mm256_cvtepu16_epi32(_mm256_extracti128_si256(index, 1));
      const __m256i texelsLow = _mm256_i32gather_epi32(wideTexture, low, 4);
      const __m256i texelsHigh = _mm256_i32gather_epi32(wideTexture, high, 4);
      // packus works within 128-bit halves: the permute puts the words back
      // in pixel order.
      const __m256i words =
          _mm256_permute4x64_epi64(_mm256_packus_epi32(texelsLow, texelsHigh), 0xD8);
      const __m128i bytes =
          _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
      out += kLanes;
      u = _mm256_add_epi16(u, blockU);
      v = _mm256_add_epi16(v, blockV);
    }
    row.u = static_cast<uint16_t>(row.u + s.duPerRow);
    row.v = static_cast<uint16_t>(row.v + s.dvPerRow);
  }
}

void RotozoomPass(uint16_t centreU, uint16_t centreV, uint8_t angle, uint8_t zoom) {
  // The processor is asked once.
  static const bool avx2 = RotozoomHasAvx2();
  if (avx2) {
    RotozoomPassAvx2(centreU, centreV, angle, zoom);
  } else {
    RotozoomPassPortable(centreU, centreV, angle, zoom);
  }
}

#else

bool RotozoomHasAvx2() { return false; }

void RotozoomPassAvx2(uint16_t centreU, uint16_t centreV, uint8_t angle, uint8_t zoom) {
  RotozoomPassPortable(centreU, centreV, angle, zoom);
}

// WebAssembly reads each lane of a vector out on its own, which costs more
// than the vector arithmetic saves: there the packed loop is the faster.
void RotozoomPass(uint16_t centreU, uint16_t centreV, uint8_t angle, uint8_t zoom) {
#if defined(__wasm__)
  RotozoomPassPacked(centreU, centreV, angle, zoom);
#else
  RotozoomPassPortable(centreU, centreV, angle, zoom);
#endif
}

#endif
