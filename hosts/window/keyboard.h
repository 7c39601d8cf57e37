// PC keyboard scan codes for SDL key events.
#pragma once

#include <SDL.h>

#include <cstdint>

// The scan code set-1 byte of hosts/shared/scan_codes.h for an SDL key: SDL's
// scan codes are the keys' USB HID usages, which that table is keyed by.
uint8_t PcScanCode(SDL_Scancode key, bool pressed);
