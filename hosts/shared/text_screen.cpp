/*
 * Keeps a grid of character codes with a cursor and draws both as pixels on request. Write takes
 * the bytes one at a time, moves the cursor and calls NewLine for a line feed or a full row;
 * NewLine scrolls once the cursor is on the last row. Render only reads that state, so text can
 * arrive in portions of any size between pictures.
 */
#include "hosts/shared/text_screen.h"

#include <cstring>

namespace {

constexpr uint8_t kBlank = ' ';
constexpr int kTabStop = 8;

// The VGA draws a glyph's 8 columns and then a ninth: blank, except for the
// line-drawing codes C0h-DFh, where it repeats the eighth so that their
// lines join from cell to cell.
bool RepeatsLastColumn(uint8_t code) { return code >= 0xC0 && code <= 0xDF; }

}  // namespace

void TextScreen::Clear() {
  std::memset(cells_, kBlank, sizeof cells_);
  cursorRow_ = 0;
  cursorColumn_ = 0;
}

// Leaves the column alone, so a bare LF moves straight down; Write sets column 0 itself on a wrap.
void TextScreen::NewLine() {
  if (cursorRow_ + 1 < kTextScreenRows) {
    ++cursorRow_;
    return;
  }
  // The two ranges overlap, hence memmove: rows 1-24 become rows 0-23 while the cursor stays on
  // row 24.
  std::memmove(cells_[0], cells_[1], sizeof cells_ - sizeof cells_[0]);
  std::memset(cells_[kTextScreenRows - 1], kBlank, sizeof cells_[0]);
}

void TextScreen::Write(const uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const uint8_t byte = bytes[i];
    switch (byte) {
      case '\r':
        cursorColumn_ = 0;
        break;
      case '\n':
        NewLine();
        break;
      case '\b':
        if (cursorColumn_ > 0) --cursorColumn_;
        break;
      case '\a':
        break;
      case '\t':
        // Blanks up to the next tab stop, as DOS's console expands a tab.
        do {
          // At least one blank is written: a tab at column 8 goes on to 16, and one at column 79
          // wraps to column 0, which ends the loop.
          const uint8_t blank = kBlank;
          Write(&blank, 1);
        } while (cursorColumn_ % kTabStop != 0);
        break;
      default:
        cells_[cursorRow_][cursorColumn_] = byte;
        // Wrapping at once keeps the column within 0-79, so the next store stays inside the row.
        if (++cursorColumn_ == kTextScreenColumns) {
          cursorColumn_ = 0;
          NewLine();
        }
    }
  }
}

void TextScreen::Render(const uint8_t* font, bool cursorShown, uint32_t* pixels) const {
  for (int row = 0; row < kTextScreenRows; ++row) {
    for (int column = 0; column < kTextScreenColumns; ++column) {
      const uint8_t code = cells_[row][column];
      const uint8_t* glyph = font + size_t{code} * kTextCellHeight;
      const bool cursorHere = cursorShown && row == cursorRow_ && column == cursorColumn_;
      uint32_t* cell = pixels +
                       (size_t{static_cast<unsigned>(row)} * kTextCellHeight) * kTextScreenWidth +
                       static_cast<size_t>(column) * kTextCellWidth;
      for (int y = 0; y < kTextCellHeight; ++y) {
        uint32_t* out = cell + static_cast<size_t>(y) * kTextScreenWidth;
        if (cursorHere && y >= kCursorTopRow && y <= kCursorBottomRow) {
          for (int x = 0; x < kTextCellWidth; ++x) out[x] = kTextForeground;
          continue;
        }
        const unsigned bits = glyph[y];
        for (int x = 0; x < 8; ++x) {
          out[x] = (bits & (0x80u >> x)) != 0 ? kTextForeground : kTextBackground;
        }
        // Bit 0 is the glyph's eighth column.
        out[8] = RepeatsLastColumn(code) && (bits & 1u) != 0 ? kTextForeground : kTextBackground;
      }
    }
  }
}
