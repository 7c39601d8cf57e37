// PC keyboard scan codes for SDL key events.
#pragma once

#include <SDL.h>

#include <cstdint>

// The byte a PC keyboard (scan code set 1) sends last when the key is pressed
// or released: the make code on a press, the make code + 128 on a release.
// Keys sent with an E0 prefix (arrows, the right-hand Ctrl and Alt, the
// editing block, keypad Enter and /) give their make or break byte, which is
// what the keyboard port shows after the prefix. Print Screen ends its press
// with 0x37 and its release with 0xAA; Pause sends 0xC5 last on the press and
// nothing on the release. Returns 0 for a key the PC keyboard does not have
// (and for the release of Pause), so that no key event ever reads as 0.
uint8_t PcScanCode(SDL_Scancode key, bool pressed);

// The keys that belong to the window and never reach the keyboard port: F11,
// and Enter with Alt, switch between the window and full screen; F12 saves
// the picture on screen.
enum class WindowCommand { kNone, kToggleFullscreen, kSaveScreenshot };
WindowCommand WindowCommandFor(SDL_Scancode key, uint16_t modifiers);
