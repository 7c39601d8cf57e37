/*
 * Turns SDL keys into PC scan codes through the shared usage lookup, and picks out the window's
 * own keys.
 */
#include "hosts/window/keyboard.h"

#include "hosts/shared/scan_codes.h"

static_assert(SDL_SCANCODE_PRINTSCREEN == kUsagePrintScreen && SDL_SCANCODE_PAUSE == kUsagePause);

uint8_t PcScanCode(SDL_Scancode key, bool pressed) {
  if (key < 0 || key >= SDL_NUM_SCANCODES) return 0;
  // SDL numbers its scancodes by USB HID usage, so a key in range passes through unchanged.
  return PcScanCodeForUsage(static_cast<uint16_t>(key), pressed);
}

WindowCommand WindowCommandFor(SDL_Scancode key, uint16_t modifiers) {
  if (key == SDL_SCANCODE_F11) return WindowCommand::kToggleFullscreen;
  if ((key == SDL_SCANCODE_RETURN || key == SDL_SCANCODE_KP_ENTER) && (modifiers & KMOD_ALT) != 0) {
    return WindowCommand::kToggleFullscreen;
  }
  if (key == SDL_SCANCODE_F12) return WindowCommand::kSaveScreenshot;
  return WindowCommand::kNone;
}
