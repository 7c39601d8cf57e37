/*
 * Draws text lines into the lowest rows of the emulated screen and checks the pixels and palette
 * entries that result. Colours 1 and 2 take turns as new and old line, and 3 marks pixels lit in
 * both, so a colour acts as a set of two bits. The first tests take the steps one at a time
 * (clearing, drawing, fading, moving to the next row), and the last ones run StartBandLine and
 * NextBandLine in turn. Screen, palette and intro are globals, so the fixture resets them before
 * each test, and some tests blank the screen again between drawings.
 */
#include "band/band.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tests/support/harness.h"

namespace {

// Builds the form that DrawBandLine takes and TextTable stores: a length byte, then the
// characters, with no terminator. "AB" becomes 2, 65, 66. The length has to fit its byte, so 255
// characters is the limit.
std::vector<uint8_t> Text(const std::string& s) {
  std::vector<uint8_t> text(s.size() + 1);
  text[0] = uint8_t(s.size());
  std::copy(s.begin(), s.end(), text.begin() + 1);
  return text;
}

uint8_t& Pixel(int x, int y) { return machineVideo[y * kScreenWidth + x]; }

// Columns [first, last] that hold a nonzero pixel in rows 185-199, or
// {320, -1} for none.
std::pair<int, int> LitColumns() {
  // An empty range to start from: the first lit pixel replaces both ends, and a blank band returns
  // it unchanged. The scan takes in two rows above the text and five below, so every caller also
  // checks that ink stays in rows 187-194.
  int first = 320, last = -1;
  for (int y = 185; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      if (Pixel(x, y) != 0) {
        first = std::min(first, x);
        last = std::max(last, x);
        EXPECT_GE(y, 187);
        EXPECT_LE(y, 194);
      }
    }
  }
  return {first, last};
}

class Band : public testing::Test {
 protected:
  void SetUp() override {
    MachineReset();
    ResetIntroGlobals();
  }
};

TEST_F(Band, RecolorClearsOneColourAndFoldsTheRestIntoTheOther) {
  struct Case {
    uint8_t before, clear, keep, after;
  };
  // Both directions are covered. With clear 1 and keep 2, a 1 turns to 0 while 2 and 3 both end as
  // 2: the overlap loses just the bit of the cleared line. Background 0 stays 0.
  const Case cases[] = {
      {0, 1, 2, 0}, {1, 1, 2, 0}, {2, 1, 2, 2}, {3, 1, 2, 2},
      {0, 2, 1, 0}, {2, 2, 1, 0}, {1, 2, 1, 1}, {3, 2, 1, 1},
  };
  for (const Case& c : cases) {
    Pixel(100, 190) = c.before;
    Pixel(319, 199) = c.before;  // the last pixel of the screen is visited too
    Pixel(319, 186) = c.before;  // above the band: never visited
    RecolorBand(c.clear, c.keep);
    EXPECT_EQ(Pixel(100, 190), c.after) << int(c.before) << " " << int(c.clear);
    EXPECT_EQ(Pixel(319, 199), c.after) << int(c.before) << " " << int(c.clear);
    EXPECT_EQ(Pixel(319, 186), c.before);
  }
}

TEST_F(Band, EmptyTextDrawsNothing) {
  DrawBandLine(1, 2, Text("").data());
  EXPECT_EQ(LitColumns(), std::make_pair(320, -1));
}

TEST_F(Band, PlacementFollowsTheLength) {
  // A glyph lit in its top row's rightmost bit and its bottom row's leftmost
  // bit reaches both ends of the columns a line may use: 161 - 4n to 167 + 4n.
  const uint8_t* font = RomFont8x8();
  int wide = -1;
  for (int c = 0; c < 128 && wide < 0; ++c) {
    if ((font[8 * c] & 0x01) && (font[8 * c + 7] & 0x80)) wide = c;
  }
  ASSERT_GE(wide, 0);
  // With n characters the first cell starts at column 168 - 4n. Its bottom row leans seven columns
  // left, giving 161 - 4n, and the last cell's top row ends at 167 + 4n. For n = 30 that is 41 and
  // 287, for n = 1 it is 157 and 171.
  const std::pair<std::string, std::pair<int, int>> exact[] = {
      {std::string(30, char(wide)), {41, 287}},
      {std::string(16, char(wide)), {97, 231}},
      {std::string(1, char(wide)), {157, 171}},
  };
  for (const auto& [text, columns] : exact) {
    MachineReset();
    DrawBandLine(1, 2, Text(text).data());
    EXPECT_EQ(LitColumns(), columns) << text.size();
  }
  MachineReset();
  DrawBandLine(1, 2, Text("Call :").data());
  // Six characters may use columns 137 to 191. These glyphs need not touch both ends of their
  // cells, so only the limits are checked here.
  auto [first, last] = LitColumns();
  EXPECT_GE(first, 137);
  EXPECT_LE(last, 191);
}

TEST_F(Band, GlyphRowsLeanOneColumnPerRowAndCellsStartEightPastTheMargin) {
  const uint8_t* font = RomFont8x8();
  const int code = 'M';
  const std::vector<uint8_t> text = Text("M");
  DrawBandLine(1, 2, text.data());
  // The margin for one character. Row 0 of the glyph then starts at column 164 and row 7 at column
  // 157.
  const int x0 = 160 - 4;
  int lit = 0;
  for (int r = 0; r < 8; ++r) {
    for (int b = 0; b < 8; ++b) {
      bool set = font[8 * code + r] & (0x80 >> b);
      EXPECT_EQ(Pixel(x0 + 8 + b - r, 187 + r), set ? 1 : 0) << r << "," << b;
      lit += set;
    }
  }
  // Guards against a blank glyph, for which the comparisons above would prove little.
  EXPECT_GT(lit, 10);
}

TEST_F(Band, SpaceWritesNothingButAdvancesTheNextCharacter) {
  const std::vector<uint8_t> one = Text("I"), spaced = Text(" I");
  DrawBandLine(1, 2, one.data());
  auto alone = LitColumns();
  MachineReset();
  DrawBandLine(1, 2, spaced.data());
  auto after = LitColumns();
  // " I" has a margin 4 columns further left, and its I sits one cell on.
  EXPECT_EQ(after.first, alone.first - 4 + 8);
  EXPECT_EQ(after.second, alone.second - 4 + 8);
}

TEST_F(Band, OverlapRule) {
  // Two characters can light columns 153 to 175, so the line straddles column 160, where the old
  // colour ends, and one drawing shows both outcomes.
  const std::vector<uint8_t> text = Text("HH");
  // The old line covers part of the band; any other colour is overwritten.
  for (int x = 0; x < 160; ++x) {
    for (int y = 187; y < 195; ++y) Pixel(x, y) = 2;
  }
  Pixel(200, 195) = 2;  // an old-colour pixel the new line does not cover
  DrawBandLine(1, 2, text.data());
  int overlap = 0, ink = 0;
  for (int y = 187; y < 195; ++y) {
    for (int x = 0; x < 320; ++x) {
      uint8_t p = Pixel(x, y);
      // On the old line a pixel stays 2 or becomes 3, and beside it a pixel is 0 or 1. A plain 1
      // on the left would mean the old line had been overwritten instead of merged.
      EXPECT_TRUE(x < 160 ? (p == 2 || p == 3) : (p == 0 || p == 1)) << x << "," << y;
      overlap += p == 3;
      ink += p == 1;
    }
  }
  EXPECT_GT(overlap, 0);
  EXPECT_GT(ink, 0);
  EXPECT_EQ(Pixel(200, 195), 2);
}

TEST_F(Band, OverLongTextsAreClippedToTheScreenRows) {
  // Sixty characters would span columns -79 to 407. Written by plain offset, column -72 of row 187
  // would land in row 186, and column 400 of row 194 in row 195, so the rows on both sides must
  // stay empty.
  const std::vector<uint8_t> text = Text(std::string(60, 'W'));
  DrawBandLine(1, 2, text.data());
  for (size_t i = 0; i < 187 * 320; ++i) ASSERT_EQ(machineVideo[i], 0) << i;
  for (size_t i = 195 * 320; i < kScreenBytes; ++i) ASSERT_EQ(machineVideo[i], 0) << i;
}

TEST_F(Band, FadeColoursAlwaysAddUpToTheOverlapColour) {
  struct Case {
    uint16_t q;
    std::array<uint8_t, 3> in, out;
  };
  const Case cases[] = {{0, {0, 0, 0}, {31, 31, 63}},
                        {1, {1, 1, 2}, {30, 30, 61}},
                        {15, {15, 15, 30}, {16, 16, 33}},
                        {16, {16, 16, 32}, {15, 15, 31}},
                        {31, {31, 31, 62}, {0, 0, 1}}};
  // Phase names the colour fading in, and 3 - phase is the other one. Step q gives (q, q, 2q) to
  // the first and (31 - q, 31 - q, 63 - 2q) to the second, so q = 15 yields (15, 15, 30) and (16,
  // 16, 33).
  for (uint8_t phase : {uint8_t{1}, uint8_t{2}}) {
    for (const Case& c : cases) {
      intro.phase = phase;
      intro.fadeStep = c.q;
      FadeBandColors();
      Snapshot now = Snapshot::Take();
      EXPECT_EQ(now.Color(phase), c.in) << c.q;
      EXPECT_EQ(now.Color(3 - phase), c.out) << c.q;
    }
  }
  for (uint16_t q = 0; q < 32; ++q) {
    intro.fadeStep = q;
    FadeBandColors();
    Snapshot now = Snapshot::Take();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(now.Color(1)[i] + now.Color(2)[i], i < 2 ? 31 : 63);
  }
}

TEST_F(Band, LinesAlternateColoursAndWrapFrom35ToZero) {
  intro.phase = 1;
  // Two full passes and one step more, so the wrap is crossed twice. The number of rows is even,
  // so row 0 gets colour 1 again and a row keeps its colour from pass to pass.
  for (int line = 0; line < 2 * kTextRows + 1; ++line) {
    EXPECT_EQ(intro.lineIndex, line % kTextRows);
    EXPECT_EQ(intro.phase, 1 + line % 2) << line;
    NextBandLine();
  }
}

TEST_F(Band, TextTableRowsHaveTheirLengthsAndFixedTexts) {
  const int lengths[kTextRows] = {16, 21, 23, 29, 0,  9,  25, 29, 30, 27, 28, 26,
                                  0,  9,  30, 0,  9,  23, 23, 28, 26, 21, 22, 23,
                                  0,  12, 28, 27, 27, 27, 30, 30, 24, 0,  26, 6};
  const std::pair<int, std::string> fixed[] = {{0, "NoVaRiS KeLTHaRa"},
                                               {2, "24 Hrz/Day  7 Dayz/Week"},
                                               {3, "33k6 v.34   4.3 GB HD Storage"},
                                               {5, "WHQ For :"},
                                               {13, "EHQ For :"},
                                               {16, "DHQ For :"},
                                               {25, "Distro For :"},
                                               {34, "Why dont you give it a try"},
                                               {35, "Call :"}};
  for (int row = 0; row < kTextRows; ++row) {
    // A length of 0 is a valid row: it draws nothing and leaves the line before it on show.
    EXPECT_EQ(TextTable[row][0], lengths[row]) << row;
    for (int i = 1; i <= TextTable[row][0]; ++i) {
      EXPECT_GE(TextTable[row][i], 32) << row;
      EXPECT_LE(TextTable[row][i], 126) << row;
    }
  }
  for (const auto& [row, text] : fixed) {
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(TextTable[row] + 1), TextTable[row][0]),
              text);
  }
}

TEST_F(Band, StartBandLineOverTheLineBefore) {
  // Row 0 in colour 1 on an empty band, then row 1 over it in colour 2.
  intro.phase = 1;
  intro.lineIndex = 0;
  StartBandLine();
  for (size_t i = 187 * 320; i < kScreenBytes; ++i) ASSERT_TRUE(machineVideo[i] <= 1);
  const std::vector<uint8_t> first(machineVideo, machineVideo + kScreenBytes);
  NextBandLine();
  StartBandLine();
  for (size_t i = 187 * 320; i < kScreenBytes; ++i) {
    uint8_t now = machineVideo[i];
    // Colour 1 is the old line now. Its pixels stay 1 or become 3 where row 1 crosses them, and
    // elsewhere only 0 or 2 can appear.
    ASSERT_TRUE(first[i] == 1 ? (now == 1 || now == 3) : (now == 0 || now == 2)) << i;
  }
  // The third line clears what only the first lit and folds the overlap
  // into colour 2; its own pixels are 1, or 3 over the second line.
  const std::vector<uint8_t> second(machineVideo, machineVideo + kScreenBytes);
  NextBandLine();
  StartBandLine();
  int kept = 0;
  for (size_t i = 187 * 320; i < kScreenBytes; ++i) {
    uint8_t now = machineVideo[i];
    bool inSecond = second[i] == 2 || second[i] == 3;
    // The result matches RecolorBand(1, 2) followed by DrawBandLine(1, 2): what was 2 or 3 keeps
    // bit 2, and the rest holds new ink or nothing.
    ASSERT_TRUE(inSecond ? (now == 2 || now == 3) : (now == 0 || now == 1)) << i;
    kept += now == 2;
  }
  EXPECT_GT(kept, 0);
}

TEST_F(Band, EmptyRowKeepsThePreviousLineInOneColour) {
  intro.phase = 2;
  intro.lineIndex = 3;
  StartBandLine();  // row 3 in colour 2
  const std::vector<uint8_t> row3(machineVideo, machineVideo + kScreenBytes);
  NextBandLine();
  StartBandLine();  // row 4 is empty: row 3 stays, in colour 2
  // Row 4's turn clears colour 1, and row 3 was drawn wholly in 2, so not a byte may change.
  EXPECT_TRUE(std::equal(row3.begin(), row3.end(), machineVideo));
  NextBandLine();
  StartBandLine();  // row 5 in colour 2 over an empty band: row 3's pixels are gone
  for (size_t i = 187 * 320; i < kScreenBytes; ++i) {
    ASSERT_TRUE(machineVideo[i] == 0 || machineVideo[i] == 2) << i;
  }
}

}  // namespace
