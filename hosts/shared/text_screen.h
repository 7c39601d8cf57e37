// The PC's 80 x 25 text screen, as the text mode the intro ends in shows
// it: a grid of character cells fed by the bytes written to standard
// output, and its picture at the VGA's 720 x 400 (cells of 9 x 16 pixels),
// grey on black with the blinking underline cursor.
//
// The bytes are taken as the BIOS's teletype output (which DOS's console
// writes through) takes them: CR goes to the start of the row, LF one row
// down, BS one column back within the row, TAB to the next multiple of 8,
// BEL sounds (here: nothing); any other byte puts its glyph at the cursor
// and moves on, to the next row after the 80th column. Moving down from the
// last row scrolls the screen up by one row and blanks the new last row.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int kTextScreenColumns = 80;
inline constexpr int kTextScreenRows = 25;
inline constexpr int kTextCellWidth = 9;
inline constexpr int kTextCellHeight = 16;
inline constexpr int kTextScreenWidth = kTextScreenColumns * kTextCellWidth;  // 720
inline constexpr int kTextScreenHeight = kTextScreenRows * kTextCellHeight;   // 400
inline constexpr size_t kTextScreenPixels = size_t{kTextScreenWidth} * kTextScreenHeight;

// The colours of the mode's default attribute 07h: the palette's light grey
// (42, 42, 42 in the DAC's 6 bits) on black, as 0xFFRRGGBB.
inline constexpr uint32_t kTextForeground = 0xFFAAAAAAu;
inline constexpr uint32_t kTextBackground = 0xFF000000u;

// The cursor is an underline over glyph rows 13 and 14 of its cell, and
// blinks: shown for 8 of the display's frames, hidden for the next 8.
inline constexpr int kCursorTopRow = 13;
inline constexpr int kCursorBottomRow = 14;
inline constexpr int kCursorBlinkFrames = 8;

class TextScreen {
 public:
  TextScreen() { Clear(); }

  // Blank cells and the cursor in the top left corner, as a mode switch
  // leaves the screen.
  void Clear();

  // Puts bytes on the screen as the teletype output does.
  void Write(const uint8_t* bytes, size_t count);

  uint8_t Cell(int row, int column) const { return cells_[row][column]; }
  int CursorRow() const { return cursorRow_; }
  int CursorColumn() const { return cursorColumn_; }

  // Writes the screen's kTextScreenPixels pixels, 0xFFRRGGBB, row-major,
  // with the cursor shown or not.
  void Render(const uint8_t* font, bool cursorShown, uint32_t* pixels) const;

 private:
  void NewLine();

  uint8_t cells_[kTextScreenRows][kTextScreenColumns];
  int cursorRow_ = 0;
  int cursorColumn_ = 0;
};

// Whether the cursor is shown in the given frame since the text screen came
// up (frame 0: shown).
inline bool CursorShownInFrame(uint64_t frame) { return (frame / kCursorBlinkFrames) % 2 == 0; }
