// libretro's key codes (RETROK_*, the keysyms of SDL 1.2) as the USB HID
// usages hosts/shared/scan_codes.h maps to the PC's scan codes.
#pragma once

#include <cstdint>

// The usage of a RETROK_* code, or 0 for one the PC keyboard has no key for.
uint16_t UsageForRetroKey(unsigned keycode);
