// PC keyboard scan codes for SDL key events.
#pragma once

#include <SDL.h>

#include <cstdint>

// The scan code set-1 byte of hosts/shared/scan_codes.h for an SDL key: SDL's
// scan codes are the keys' USB HID usages, which that table is keyed by.
uint8_t PcScanCode(SDL_Scancode key, bool pressed);

// The keys that belong to the window and never reach the keyboard port: F11,
// and Enter with Alt, switch between the window and full screen; F12 saves
// the picture on screen.
enum class WindowCommand { kNone, kToggleFullscreen, kSaveScreenshot };
WindowCommand WindowCommandFor(SDL_Scancode key, uint16_t modifiers);
