#include "hosts/shared/scan_codes.h"

#include <array>

namespace {

struct KeyCode {
  uint16_t usage;
  const char* code;  // KeyboardEvent.code
  uint8_t make;      // 0 for the keys with a sequence of their own
};

// The keys of the PC's 101/102-key keyboard and the few Windows, Japanese
// and multimedia keys later keyboards added, with their set-1 make codes.
constexpr KeyCode kKeyCodes[] = {
    {41, "Escape", 0x01},
    {30, "Digit1", 0x02},
    {31, "Digit2", 0x03},
    {32, "Digit3", 0x04},
    {33, "Digit4", 0x05},
    {34, "Digit5", 0x06},
    {35, "Digit6", 0x07},
    {36, "Digit7", 0x08},
    {37, "Digit8", 0x09},
    {38, "Digit9", 0x0A},
    {39, "Digit0", 0x0B},
    {45, "Minus", 0x0C},
    {46, "Equal", 0x0D},
    {42, "Backspace", 0x0E},
    {43, "Tab", 0x0F},
    {20, "KeyQ", 0x10},
    {26, "KeyW", 0x11},
    {8, "KeyE", 0x12},
    {21, "KeyR", 0x13},
    {23, "KeyT", 0x14},
    {28, "KeyY", 0x15},
    {24, "KeyU", 0x16},
    {12, "KeyI", 0x17},
    {18, "KeyO", 0x18},
    {19, "KeyP", 0x19},
    {47, "BracketLeft", 0x1A},
    {48, "BracketRight", 0x1B},
    {40, "Enter", 0x1C},
    {224, "ControlLeft", 0x1D},
    {4, "KeyA", 0x1E},
    {22, "KeyS", 0x1F},
    {7, "KeyD", 0x20},
    {9, "KeyF", 0x21},
    {10, "KeyG", 0x22},
    {11, "KeyH", 0x23},
    {13, "KeyJ", 0x24},
    {14, "KeyK", 0x25},
    {15, "KeyL", 0x26},
    {51, "Semicolon", 0x27},
    {52, "Quote", 0x28},
    {53, "Backquote", 0x29},
    {225, "ShiftLeft", 0x2A},
    {49, "Backslash", 0x2B},
    {50, "Backslash", 0x2B},  // the key left of Enter on ISO keyboards
    {29, "KeyZ", 0x2C},
    {27, "KeyX", 0x2D},
    {6, "KeyC", 0x2E},
    {25, "KeyV", 0x2F},
    {5, "KeyB", 0x30},
    {17, "KeyN", 0x31},
    {16, "KeyM", 0x32},
    {54, "Comma", 0x33},
    {55, "Period", 0x34},
    {56, "Slash", 0x35},
    {229, "ShiftRight", 0x36},
    {85, "NumpadMultiply", 0x37},
    {226, "AltLeft", 0x38},
    {44, "Space", 0x39},
    {57, "CapsLock", 0x3A},
    {58, "F1", 0x3B},
    {59, "F2", 0x3C},
    {60, "F3", 0x3D},
    {61, "F4", 0x3E},
    {62, "F5", 0x3F},
    {63, "F6", 0x40},
    {64, "F7", 0x41},
    {65, "F8", 0x42},
    {66, "F9", 0x43},
    {67, "F10", 0x44},
    {83, "NumLock", 0x45},
    {71, "ScrollLock", 0x46},
    {95, "Numpad7", 0x47},
    {96, "Numpad8", 0x48},
    {97, "Numpad9", 0x49},
    {86, "NumpadSubtract", 0x4A},
    {92, "Numpad4", 0x4B},
    {93, "Numpad5", 0x4C},
    {94, "Numpad6", 0x4D},
    {87, "NumpadAdd", 0x4E},
    {89, "Numpad1", 0x4F},
    {90, "Numpad2", 0x50},
    {91, "Numpad3", 0x51},
    {98, "Numpad0", 0x52},
    {99, "NumpadDecimal", 0x53},
    {100, "IntlBackslash", 0x56},
    {68, "F11", 0x57},
    {69, "F12", 0x58},
    {103, "NumpadEqual", 0x59},
    {136, "KanaMode", 0x70},
    {135, "IntlRo", 0x73},
    {138, "Convert", 0x79},
    {139, "NonConvert", 0x7B},
    {137, "IntlYen", 0x7D},
    // Sent with an E0 prefix: the byte after it.
    {88, "NumpadEnter", 0x1C},
    {228, "ControlRight", 0x1D},
    {84, "NumpadDivide", 0x35},
    {230, "AltRight", 0x38},
    {74, "Home", 0x47},
    {82, "ArrowUp", 0x48},
    {75, "PageUp", 0x49},
    {80, "ArrowLeft", 0x4B},
    {79, "ArrowRight", 0x4D},
    {77, "End", 0x4F},
    {81, "ArrowDown", 0x50},
    {78, "PageDown", 0x51},
    {73, "Insert", 0x52},
    {76, "Delete", 0x53},
    {227, "MetaLeft", 0x5B},
    {231, "MetaRight", 0x5C},
    {101, "ContextMenu", 0x5D},
    {102, "Power", 0x5E},
    {282, "Sleep", 0x5F},
    {259, "MediaTrackPrevious", 0x10},
    {258, "MediaTrackNext", 0x19},
    {127, "AudioVolumeMute", 0x20},
    {266, "LaunchApp2", 0x21},
    {261, "MediaPlayPause", 0x22},
    {260, "MediaStop", 0x24},
    {129, "AudioVolumeDown", 0x2E},
    {128, "AudioVolumeUp", 0x30},
    {269, "BrowserHome", 0x32},
    // Sequences of their own.
    {kUsagePrintScreen, "PrintScreen", 0},
    {kUsagePause, "Pause", 0},
};

constexpr uint16_t kUsageLimit = 512;

// kKeyCodes by usage; 0 for a key the PC keyboard does not have.
constexpr std::array<uint8_t, kUsageLimit> kMakeCodes = [] {
  std::array<uint8_t, kUsageLimit> codes{};
  for (const KeyCode& code : kKeyCodes) codes[code.usage] = code.make;
  return codes;
}();

}  // namespace

uint8_t PcScanCodeForUsage(uint16_t usage, bool pressed) {
  // The two keys whose sequences do not end with their make or break code.
  if (usage == kUsagePrintScreen) return pressed ? 0x37 : 0xAA;  // E0 2A E0 37 / E0 B7 E0 AA
  if (usage == kUsagePause) return pressed ? 0xC5 : 0;           // E1 1D 45 E1 9D C5
  if (usage >= kUsageLimit) return 0;
  const uint8_t make = kMakeCodes[usage];
  if (make == 0) return 0;
  return pressed ? make : static_cast<uint8_t>(make | 0x80);
}

uint16_t UsageForCodeName(std::string_view code) {
  for (const KeyCode& key : kKeyCodes) {
    if (code == key.code) return key.usage;
  }
  return 0;
}

std::string_view CodeNameForUsage(uint16_t usage) {
  for (const KeyCode& key : kKeyCodes) {
    if (key.usage == usage) return key.code;
  }
  return {};
}
