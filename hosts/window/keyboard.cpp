#include "hosts/window/keyboard.h"

#include "hosts/shared/scan_codes.h"

static_assert(SDL_SCANCODE_PRINTSCREEN == kUsagePrintScreen && SDL_SCANCODE_PAUSE == kUsagePause);

uint8_t PcScanCode(SDL_Scancode key, bool pressed) {
  if (key < 0 || key >= SDL_NUM_SCANCODES) return 0;
  return PcScanCodeForUsage(static_cast<uint16_t>(key), pressed);
}
