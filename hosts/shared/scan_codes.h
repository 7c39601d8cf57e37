// The PC keyboard's scan codes (set 1) for keys as today's systems name them.
//
// A key is named by its USB HID usage on the keyboard page (0x07), which is
// also SDL's scan code, or by the KeyboardEvent.code string a browser gives
// it. The few media and system keys outside the keyboard page carry the
// numbers SDL gives them, from 258 on. One table holds all three, so every
// host maps keys the same way.
#pragma once

#include <cstdint>
#include <string_view>

// Usages with a sequence of their own (see PcScanCodeForUsage).
inline constexpr uint16_t kUsagePrintScreen = 70;
inline constexpr uint16_t kUsagePause = 72;

// The byte a PC keyboard sends last when the key is pressed or released:
// the make code on a press, the make code + 128 on a release. Keys sent with
// an E0 prefix (arrows, the right-hand Ctrl and Alt, the editing block,
// keypad Enter and /) give their make or break byte, which is what the
// keyboard port shows after the prefix. Print Screen ends its press with 0x37
// and its release with 0xAA; Pause sends 0xC5 last on the press and nothing
// on the release. Returns 0 for a key the PC keyboard does not have (and for
// the release of Pause), so that no key event ever reads as 0.
uint8_t PcScanCodeForUsage(uint16_t usage, bool pressed);

// The usage of a KeyboardEvent.code name ("KeyA", "Escape", "ArrowUp"), or 0
// for a name the table does not know.
uint16_t UsageForCodeName(std::string_view code);

// The KeyboardEvent.code name of a usage, or an empty view.
std::string_view CodeNameForUsage(uint16_t usage);

// The same as PcScanCodeForUsage for a key named by its code string.
inline uint8_t PcScanCodeForCodeName(std::string_view code, bool pressed) {
  return PcScanCodeForUsage(UsageForCodeName(code), pressed);
}
