// The keyboard port's view of SDL key events: PC scan codes, set 1.
#include <gtest/gtest.h>

#include "hosts/window/keyboard.h"

namespace {

TEST(PcScanCode, GivesTheSetOneMakeAndBreakCodes) {
  const struct {
    SDL_Scancode key;
    uint8_t make;
  } kKeys[] = {
      {SDL_SCANCODE_ESCAPE, 0x01},
      {SDL_SCANCODE_1, 0x02},
      {SDL_SCANCODE_0, 0x0B},
      {SDL_SCANCODE_BACKSPACE, 0x0E},
      {SDL_SCANCODE_TAB, 0x0F},
      {SDL_SCANCODE_Q, 0x10},
      {SDL_SCANCODE_P, 0x19},
      {SDL_SCANCODE_RETURN, 0x1C},
      {SDL_SCANCODE_LCTRL, 0x1D},
      {SDL_SCANCODE_A, 0x1E},
      {SDL_SCANCODE_L, 0x26},
      {SDL_SCANCODE_LSHIFT, 0x2A},
      {SDL_SCANCODE_Z, 0x2C},
      {SDL_SCANCODE_M, 0x32},
      {SDL_SCANCODE_SLASH, 0x35},
      {SDL_SCANCODE_RSHIFT, 0x36},
      {SDL_SCANCODE_LALT, 0x38},
      {SDL_SCANCODE_SPACE, 0x39},
      {SDL_SCANCODE_CAPSLOCK, 0x3A},
      {SDL_SCANCODE_F1, 0x3B},
      {SDL_SCANCODE_F10, 0x44},
      {SDL_SCANCODE_NUMLOCKCLEAR, 0x45},
      {SDL_SCANCODE_KP_7, 0x47},
      {SDL_SCANCODE_KP_MINUS, 0x4A},
      {SDL_SCANCODE_KP_PLUS, 0x4E},
      {SDL_SCANCODE_KP_0, 0x52},
      {SDL_SCANCODE_KP_PERIOD, 0x53},
      {SDL_SCANCODE_F11, 0x57},
      {SDL_SCANCODE_F12, 0x58},
      // E0-prefixed: the byte after the prefix.
      {SDL_SCANCODE_UP, 0x48},
      {SDL_SCANCODE_LEFT, 0x4B},
      {SDL_SCANCODE_RIGHT, 0x4D},
      {SDL_SCANCODE_DOWN, 0x50},
      {SDL_SCANCODE_HOME, 0x47},
      {SDL_SCANCODE_END, 0x4F},
      {SDL_SCANCODE_INSERT, 0x52},
      {SDL_SCANCODE_DELETE, 0x53},
      {SDL_SCANCODE_PAGEUP, 0x49},
      {SDL_SCANCODE_PAGEDOWN, 0x51},
      {SDL_SCANCODE_KP_ENTER, 0x1C},
      {SDL_SCANCODE_RCTRL, 0x1D},
      {SDL_SCANCODE_RALT, 0x38},
      {SDL_SCANCODE_KP_DIVIDE, 0x35},
  };
  for (const auto& key : kKeys) {
    EXPECT_EQ(PcScanCode(key.key, true), key.make) << SDL_GetScancodeName(key.key);
    EXPECT_EQ(PcScanCode(key.key, false), key.make + 0x80) << SDL_GetScancodeName(key.key);
  }
  EXPECT_EQ(PcScanCode(SDL_SCANCODE_PRINTSCREEN, true), 0x37);
  EXPECT_EQ(PcScanCode(SDL_SCANCODE_PRINTSCREEN, false), 0xAA);
  EXPECT_EQ(PcScanCode(SDL_SCANCODE_PAUSE, true), 0xC5);
  EXPECT_EQ(PcScanCode(SDL_SCANCODE_PAUSE, false), 0);
}

// Over every SDL scan code: a press gives 0 (no such key) or a make code, and
// the release its break code; the 101 keys of a PC keyboard all have one.
TEST(PcScanCode, EveryKeyIsAMakeAndBreakPairOrNothing) {
  int keys = 0;
  for (int i = 0; i < SDL_NUM_SCANCODES; ++i) {
    const auto key = static_cast<SDL_Scancode>(i);
    if (key == SDL_SCANCODE_PRINTSCREEN || key == SDL_SCANCODE_PAUSE) continue;
    const uint8_t make = PcScanCode(key, true);
    const uint8_t release = PcScanCode(key, false);
    if (make == 0) {
      EXPECT_EQ(release, 0) << SDL_GetScancodeName(key);
      continue;
    }
    ++keys;
    EXPECT_LT(make, 0x80) << SDL_GetScancodeName(key);
    EXPECT_EQ(release, make | 0x80) << SDL_GetScancodeName(key);
  }
  EXPECT_GE(keys, 101 - 2);
  EXPECT_EQ(PcScanCode(SDL_SCANCODE_F24, true), 0);
  EXPECT_EQ(PcScanCode(SDL_SCANCODE_UNKNOWN, true), 0);
}

// The window's own keys, which never reach the port: F11 and Alt+Enter
// (either Enter, either Alt) for full screen, F12 for a screenshot with or
// without modifiers; Enter without Alt, and every other key, go to the port.
TEST(WindowCommandFor, TakesOnlyTheWindowsOwnKeys) {
  const struct {
    SDL_Scancode key;
    uint16_t modifiers;
    WindowCommand command;
  } kCases[] = {
      {SDL_SCANCODE_F11, KMOD_NONE, WindowCommand::kToggleFullscreen},
      {SDL_SCANCODE_F11, KMOD_LSHIFT, WindowCommand::kToggleFullscreen},
      {SDL_SCANCODE_RETURN, KMOD_LALT, WindowCommand::kToggleFullscreen},
      {SDL_SCANCODE_RETURN, KMOD_RALT, WindowCommand::kToggleFullscreen},
      {SDL_SCANCODE_KP_ENTER, KMOD_LALT, WindowCommand::kToggleFullscreen},
      {SDL_SCANCODE_F12, KMOD_NONE, WindowCommand::kSaveScreenshot},
      {SDL_SCANCODE_F12, KMOD_LCTRL, WindowCommand::kSaveScreenshot},
      {SDL_SCANCODE_RETURN, KMOD_NONE, WindowCommand::kNone},
      {SDL_SCANCODE_RETURN, KMOD_LCTRL, WindowCommand::kNone},
      {SDL_SCANCODE_F10, KMOD_NONE, WindowCommand::kNone},
      {SDL_SCANCODE_ESCAPE, KMOD_NONE, WindowCommand::kNone},
      {SDL_SCANCODE_PRINTSCREEN, KMOD_NONE, WindowCommand::kNone},
      {SDL_SCANCODE_LALT, KMOD_LALT, WindowCommand::kNone},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(WindowCommandFor(c.key, c.modifiers), c.command)
        << SDL_GetScancodeName(c.key) << " with modifiers " << c.modifiers;
  }
}

}  // namespace
