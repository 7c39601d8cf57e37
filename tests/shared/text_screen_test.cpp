// The text screen the intro ends on: the cells and the cursor that the bytes
// written to standard output leave, and the screen's picture in the VGA's
// text font.
#include "hosts/shared/text_screen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "hosts/shared/text_font.h"
#include "machine/machine.h"
#include "platform/host.h"

namespace {

// Feeds bytes to a text screen and checks the cells, cursor and pixels that result. The table of
// write cases runs through one parameterised test, which gives each case a fresh screen, writes
// its bytes and reads rows back as strings to compare with blank-padded text. The picture tests
// render into a pixel buffer and look pixels up by coordinate, taking the font's own bits as the
// expected shape. The last test instead watches the machine's standard output through a callback
// that collects into a string shared at namespace scope.
std::string RowText(const TextScreen& screen, int row) {
  std::string text;
  for (int column = 0; column < kTextScreenColumns; ++column) {
    text.push_back(static_cast<char>(screen.Cell(row, column)));
  }
  return text;
}

// A row of the screen as the expected text, padded with blanks to 80.
std::string Padded(const std::string& text) {
  // The text must not exceed 80 characters: the subtraction is unsigned and would wrap to a huge
  // count.
  return text + std::string(kTextScreenColumns - text.size(), ' ');
}

void Write(TextScreen& screen, const std::string& bytes) {
  screen.Write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

struct WriteCase {
  const char* name;
  std::string bytes;
  // Rows left out of this list go unchecked, so a case names those its bytes should affect.
  std::vector<std::pair<int, std::string>> rows;  // rows to check, unpadded
  int cursorRow;
  int cursorColumn;
};

// GoogleTest finds this overload by argument-dependent lookup and shows the case's name in its
// output instead of a dump of the struct's bytes.
void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.name; }

class TextScreenWrites : public testing::TestWithParam<WriteCase> {};

TEST_P(TextScreenWrites, LeaveTheCellsAndTheCursorAsTheTeletypeDoes) {
  const WriteCase& c = GetParam();
  TextScreen screen;
  Write(screen, c.bytes);
  for (const auto& [row, text] : c.rows) {
    EXPECT_EQ(RowText(screen, row), Padded(text)) << "row " << row;
  }
  EXPECT_EQ(screen.CursorRow(), c.cursorRow);
  EXPECT_EQ(screen.CursorColumn(), c.cursorColumn);
}

// Exactly one full row. The wrap comes with the 80th character, not the 81st, so the cursor is
// already at row 1, column 0, and a following CR LF moves it on to row 2.
const std::string k80(80, 'x');
const std::string k78 = std::string(77, 'c') + "=";

// n lines "0".."n-1", each ended by CR LF.
std::string Lines(int n) {
  // The first 24 line feeds bring the cursor to the last row and each later one scrolls: Lines(30)
  // scrolls 30 - 24 = 6 times, leaving "6" on top and the bottom row empty.
  std::string bytes;
  for (int i = 0; i < n; ++i) bytes += std::to_string(i) + "\r\n";
  return bytes;
}

// BS moves without erasing and stops at column 0: after "abc" two steps back put X over b, four
// more stop at the left edge, and Y replaces a, giving "YXc". For TAB, a ends at column 1, the tab
// goes to 8, b ends at 9, and two tabs go to 16 and 24, so c leaves the cursor at 25.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextScreenWrites,
    testing::Values(
        WriteCase{"nothing", "", {{0, ""}}, 0, 0},
        WriteCase{"the farewell's shape",
                  k78 + "\r\n\n" + "   Now Call" + "\r\n",
                  {{0, k78}, {1, ""}, {2, "   Now Call"}, {3, ""}},
                  3,
                  0},
        WriteCase{"LF alone keeps the column", "ab\ncd", {{0, "ab"}, {1, "  cd"}}, 1, 4},
        WriteCase{"CR alone overwrites the row", "abcd\rXY", {{0, "XYcd"}}, 0, 2},
        WriteCase{"80 characters wrap to the next row", k80, {{0, k80}, {1, ""}}, 1, 0},
        WriteCase{"the 81st character starts the next row", k80 + "y", {{0, k80}, {1, "y"}}, 1, 1},
        WriteCase{"80 characters then CR LF leave one empty row",
                  k80 + "\r\nz",
                  {{0, k80}, {1, ""}, {2, "z"}},
                  2,
                  1},
        WriteCase{"BS steps back within the row", "abc\b\bX\b\b\b\bY", {{0, "YXc"}}, 0, 1},
        WriteCase{"TAB goes to the next multiple of 8",
                  "a\tb\t\tc",
                  {{0, "a       b               c"}},
                  0,
                  25},
        WriteCase{"BEL puts nothing on the screen", "a\ab", {{0, "ab"}}, 0, 2},
        WriteCase{"25 lines fill the screen and scroll once",
                  Lines(25),
                  {{0, "1"}, {23, "24"}, {24, ""}},
                  24,
                  0},
        WriteCase{"30 lines scroll six times", Lines(30), {{0, "6"}, {23, "29"}, {24, ""}}, 24, 0},
        WriteCase{"a wrap on the last row scrolls",
                  Lines(24) + k80 + "w",
                  {{0, "1"}, {22, "23"}, {23, k80}, {24, "w"}},
                  24,
                  1},
        WriteCase{"codes above 127 are glyphs too", "\xC4\xDB\xB0", {{0, "\xC4\xDB\xB0"}}, 0, 3}));

TEST(TextScreen, ClearBlanksEveryCellAndHomesTheCursor) {
  TextScreen screen;
  // Scrolled text and a cursor at row 24, column 3 make sure that a Clear doing nothing would
  // fail.
  Write(screen, Lines(30) + "abc");
  screen.Clear();
  for (int row = 0; row < kTextScreenRows; ++row) EXPECT_EQ(RowText(screen, row), Padded(""));
  EXPECT_EQ(screen.CursorRow(), 0);
  EXPECT_EQ(screen.CursorColumn(), 0);
}

// The pixel at (x, y) of a picture of the text screen.
uint32_t At(const std::vector<uint32_t>& pixels, int x, int y) {
  return pixels[static_cast<size_t>(y) * kTextScreenWidth + static_cast<size_t>(x)];
}

std::vector<uint32_t> Render(const TextScreen& screen, bool cursor) {
  // The filler is neither text colour, so a pixel that Render leaves unwritten shows up in the
  // picture test.
  std::vector<uint32_t> pixels(kTextScreenPixels, 0x12345678u);
  screen.Render(TextFont8x16(), cursor, pixels.data());
  return pixels;
}

TEST(TextScreenPicture, IsTheFontsGlyphsInGreyOnBlackInCellsOfNineBySixteen) {
  TextScreen screen;
  Write(screen, "\r\n\r\n" + std::string(10, ' ') + "A\xC4\xB3");  // A at row 2, column 10
  const std::vector<uint32_t> pixels = Render(screen, false);
  const uint8_t* font = TextFont8x16();
  for (size_t i = 0; i < pixels.size(); ++i) {
    // ASSERT stops at the first wrong pixel rather than reporting one failure for each.
    ASSERT_TRUE(pixels[i] == kTextForeground || pixels[i] == kTextBackground) << i;
  }
  const int cellX = 10 * kTextCellWidth, cellY = 2 * kTextCellHeight;
  int lit = 0;
  for (int y = 0; y < kTextCellHeight; ++y) {
    for (int x = 0; x < 8; ++x) {
      // A glyph is kTextFontHeight consecutive bytes, one per pixel row, with bit 7 as the
      // leftmost pixel: x = 0 tests 0x80 and x = 7 tests 0x01.
      const bool set = (font['A' * kTextFontHeight + y] & (0x80 >> x)) != 0;
      EXPECT_EQ(At(pixels, cellX + x, cellY + y), set ? kTextForeground : kTextBackground);
      lit += set ? 1 : 0;
    }
    // The ninth column of a letter stays black.
    EXPECT_EQ(At(pixels, cellX + 8, cellY + y), kTextBackground);
  }
  // With an empty glyph the comparisons above would all pass on a black cell.
  EXPECT_GT(lit, 20) << "the font's A has hardly any pixels";
  // The horizontal line C4h joins its neighbour through the ninth column;
  // the vertical line B3h (outside C0h-DFh) has a black ninth column.
  bool lineRow = false;
  for (int y = 0; y < kTextCellHeight; ++y) {
    const uint32_t eighth = At(pixels, cellX + kTextCellWidth + 7, cellY + y);
    EXPECT_EQ(At(pixels, cellX + kTextCellWidth + 8, cellY + y), eighth) << "C4h, row " << y;
    // Equal eighth and ninth columns prove nothing if both are black throughout, so at least one
    // row must be lit.
    lineRow = lineRow || eighth == kTextForeground;
    EXPECT_EQ(At(pixels, cellX + 2 * kTextCellWidth + 8, cellY + y), kTextBackground);
  }
  EXPECT_TRUE(lineRow) << "C4h draws no line";
  // Everything else is blank: the first row, and the cells after the text.
  for (int x = 0; x < kTextScreenWidth; ++x) EXPECT_EQ(At(pixels, x, 5), kTextBackground);
}

TEST(TextScreenPicture, TheCursorIsAnUnderlineOverGlyphRows13And14OfItsCell) {
  TextScreen screen;
  Write(screen, "ab\r\n\ncd");  // the cursor at row 2, column 2
  const std::vector<uint32_t> hidden = Render(screen, false);
  const std::vector<uint32_t> shown = Render(screen, true);
  int differing = 0;
  for (int y = 0; y < kTextScreenHeight; ++y) {
    for (int x = 0; x < kTextScreenWidth; ++x) {
      if (At(hidden, x, y) == At(shown, x, y)) continue;
      ++differing;
      EXPECT_EQ(x / kTextCellWidth, 2);
      EXPECT_EQ(y / kTextCellHeight, 2);
      const int glyphRow = y % kTextCellHeight;
      EXPECT_TRUE(glyphRow == kCursorTopRow || glyphRow == kCursorBottomRow) << glyphRow;
      EXPECT_EQ(At(shown, x, y), kTextForeground);
    }
  }
  // Two pixel rows across all nine columns. The exact count relies on the cursor's cell being
  // blank, since a glyph pixel already in the foreground colour would not differ.
  EXPECT_EQ(differing, 2 * kTextCellWidth);
}

TEST(TextScreenCursor, BlinksEightFramesOnAndEightOff) {
  for (uint64_t frame = 0; frame < 64; ++frame) {
    // 64 frames cover four whole periods of 16: frame 7 is shown, 8 is hidden and 16 is shown
    // again.
    EXPECT_EQ(CursorShownInFrame(frame), frame % 16 < 8) << frame;
  }
}

// The machine lets a host see what goes to standard output.
std::string seen;
void See(const uint8_t* bytes, size_t count) {
  seen.append(reinterpret_cast<const char*>(bytes), count);
}

TEST(MachineStdout, AWatcherSeesEveryWriteAndStaysAcrossAReset) {
  // The string outlives the test, so a repeated run in the same process would otherwise start with
  // old bytes.
  seen.clear();
  // Set before the reset on purpose: the bytes written afterwards arrive only if the reset keeps
  // the watcher.
  MachineWatchStdout(See);
  MachineReset();
  WriteStdout("", 0);
  WriteStdout("ab", 2);
  WriteStdout("\r\n", 2);
  // Removing the watcher keeps "c" out of the result and leaves no callback behind for later
  // tests.
  MachineWatchStdout(nullptr);
  WriteStdout("c", 1);
  EXPECT_EQ(seen, "ab\r\n");
}

}  // namespace
