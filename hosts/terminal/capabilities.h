// What the terminal can show and how keys reach it, from the environment
// and the terminal's answers to a few queries at start-up.
//
// The queries: the kitty graphics protocol (a 1 x 1 image it only checks),
// the kitty keyboard protocol's flags, synchronized output (DECRQM 2026),
// the cell size in pixels (XTWINOPS 16), and last the primary device
// attributes, which every terminal answers: once that answer is in, the
// others have come or never will. A terminal that answers nothing is given
// up on after kQueryTimeoutMs.
#pragma once

#include <string>
#include <string_view>

enum class OutputMode { kSymbols, kSixels, kKitty };

struct Capabilities {
  bool answered = false;       // the device attributes came back
  bool sixels = false;         // attribute 4
  bool kittyGraphics = false;  // the test image was taken
  bool kittyKeyboard = false;  // the keyboard flags came back
  bool synchronized = false;   // mode 2026 is known to it
  int cellWidth = 0;           // pixels, 0 when not told
  int cellHeight = 0;
  bool truecolor = false;  // from the environment
};

inline constexpr int kQueryTimeoutMs = 500;

// The bytes that ask.
std::string_view CapabilityQuery();

// Reads the answers in `replies` (raw bytes from the terminal) into `caps`;
// true once the device attributes are among them. Bytes that answer
// nothing (keys typed meanwhile) go to `rest`.
bool ParseReplies(std::string_view replies, Capabilities& caps, std::string& rest);

// Notes what the environment says: truecolor from COLORTERM or the
// terminal's name.
void ReadEnvironment(Capabilities& caps, const char* term, const char* colorterm);

// The best mode the terminal supports: kitty graphics, else sixels, else
// symbols. Inside tmux or screen, which pass neither on, symbols.
OutputMode ChooseMode(const Capabilities& caps, bool multiplexer);

// "symbols", "sixels", "kitty"; false for any other name.
bool ParseMode(std::string_view name, OutputMode& mode);
const char* ModeName(OutputMode mode);
