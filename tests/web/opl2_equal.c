/* The web build's OPL2 sample loop against the emulator's own: two chips
 * get the same register writes at the same samples, one rendered by
 * OPL3_GenerateStream, the other by NovarisOpl2GenerateStream; every
 * sample of both channels must be the same. The writes are random but
 * shaped like music (instruments, frequencies, key on and off, rhythm
 * mode, waveforms, vibrato and tremolo depth); then OPL3 mode set, the
 * first bank written, and the mode left again, which leaves it as an OPL2
 * could not have it; then second-bank writes, for which the loop must run
 * the whole chip. Built by the web build and run
 * with node. Exit 0 when equal. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "nukedopl.h"

void NovarisOpl2GenerateStream(opl3_chip *chip, Bit16s *sndptr, Bit32u numsamples);

enum { kRate = 44100, kPiece = 512, kPieces = 6000 };

static uint32_t seed = 12345;
static uint32_t Random(uint32_t below) {
  seed = seed * 1103515245u + 12345u;
  return (seed >> 8) % below;
}

/* A first-bank register a player would write, with a value for it. */
static void MusicWrite(uint16_t *reg, uint8_t *value) {
  static const uint8_t kOperator[18] = {0,  1,  2,  3,  4,  5,  8,  9,  10,
                                        11, 12, 13, 16, 17, 18, 19, 20, 21};
  static const uint8_t kSlotBases[5] = {0x20, 0x40, 0x60, 0x80, 0xE0};
  const uint32_t kind = Random(100);
  *value = (uint8_t)Random(256);
  if (kind < 40) {
    *reg = (uint16_t)(kSlotBases[Random(5)] + kOperator[Random(18)]);
  } else if (kind < 60) {
    *reg = (uint16_t)(0xA0 + Random(9));
  } else if (kind < 85) {
    *reg = (uint16_t)(0xB0 + Random(9)); /* key on or off, block, high frequency */
  } else if (kind < 93) {
    *reg = (uint16_t)(0xC0 + Random(9));
  } else if (kind < 97) {
    *reg = 0xBD; /* vibrato and tremolo depth, rhythm mode and its keys */
  } else {
    *reg = (uint16_t)(Random(2) ? 0x01 : 0x08);
  }
}

static opl3_chip reference;
static opl3_chip fast;

static int Compare(const char *what, int pieces, int secondBank) {
  Bit16s a[2 * kPiece];
  Bit16s b[2 * kPiece];
  long nonzero = 0;
  for (int piece = 0; piece < pieces; piece++) {
    const int writes = (int)Random(6);
    for (int w = 0; w < writes; w++) {
      uint16_t reg;
      uint8_t value;
      MusicWrite(&reg, &value);
      if (secondBank && Random(3) == 0) reg |= 0x100;
      OPL3_WriteRegBuffered(&reference, reg, value);
      OPL3_WriteRegBuffered(&fast, reg, value);
    }
    const Bit32u n = 1 + Random(kPiece);
    OPL3_GenerateStream(&reference, a, n);
    NovarisOpl2GenerateStream(&fast, b, n);
    for (Bit32u i = 0; i < 2 * n; i++) {
      if (a[i] != b[i]) {
        printf("FAIL: %s: piece %d, sample %u (%s): %d, not %d\n", what, piece, i / 2,
               i % 2 ? "right" : "left", b[i], a[i]);
        return 1;
      }
      nonzero += a[i] != 0;
    }
  }
  printf("%s: %d pieces equal, %ld samples not silent\n", what, pieces, nonzero);
  if (nonzero == 0) {
    printf("FAIL: %s: the chips stayed silent, so nothing was compared\n", what);
    return 1;
  }
  return 0;
}

static void WriteBoth(uint16_t reg, uint8_t value) {
  OPL3_WriteRegBuffered(&reference, reg, value);
  OPL3_WriteRegBuffered(&fast, reg, value);
}

int main(void) {
  OPL3_Reset(&reference, kRate);
  OPL3_Reset(&fast, kRate);
  int failed = Compare("first bank only", kPieces, 0);
  /* OPL3 mode set, the first bank's channels set up as only it allows
   * (sides apart, four-operator pairs, waveforms 4-7), then left: the
   * OPL2 loop runs on what it left, until writes undo it. */
  if (!failed) {
    WriteBoth(0x105, 1);
    WriteBoth(0x104, (uint8_t)Random(64));
    failed = Compare("OPL3 mode on", kPieces / 20, 0);
  }
  if (!failed) {
    WriteBoth(0x105, 0);
    failed = Compare("OPL3 mode left", kPieces / 2, 0);
  }
  /* A second bank written: from the next piece on the whole chip runs. A
   * write lands between pieces here, so the pieces stay equal. */
  if (!failed) failed = Compare("both banks", kPieces / 4, 1);
  return failed;
}
