// The scan code table by the browser's names for keys (KeyboardEvent.code).
#include "hosts/shared/scan_codes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(KeyCodeNames, GiveTheSetOneCodesOfTheirKeys) {
  const struct {
    const char* code;
    uint8_t press;
    uint8_t release;
  } kKeys[] = {
      {"Escape", 0x01, 0x81},
      {"Digit1", 0x02, 0x82},
      {"Digit0", 0x0B, 0x8B},
      {"KeyQ", 0x10, 0x90},
      {"KeyA", 0x1E, 0x9E},
      {"KeyZ", 0x2C, 0xAC},
      {"Enter", 0x1C, 0x9C},
      {"Space", 0x39, 0xB9},
      {"ShiftLeft", 0x2A, 0xAA},
      {"ShiftRight", 0x36, 0xB6},
      {"ControlLeft", 0x1D, 0x9D},
      {"AltLeft", 0x38, 0xB8},
      {"F1", 0x3B, 0xBB},
      {"F10", 0x44, 0xC4},
      {"F12", 0x58, 0xD8},
      {"Numpad7", 0x47, 0xC7},
      {"NumpadAdd", 0x4E, 0xCE},
      {"NumpadDecimal", 0x53, 0xD3},
      {"IntlBackslash", 0x56, 0xD6},
      {"Backquote", 0x29, 0xA9},
      {"Quote", 0x28, 0xA8},
      // E0-prefixed: the byte after the prefix.
      {"ArrowUp", 0x48, 0xC8},
      {"ArrowLeft", 0x4B, 0xCB},
      {"Delete", 0x53, 0xD3},
      {"NumpadEnter", 0x1C, 0x9C},
      {"ControlRight", 0x1D, 0x9D},
      {"AltRight", 0x38, 0xB8},
      {"MetaLeft", 0x5B, 0xDB},
      {"AudioVolumeUp", 0x30, 0xB0},
      // Sequences of their own.
      {"PrintScreen", 0x37, 0xAA},
      {"Pause", 0xC5, 0},
  };
  for (const auto& key : kKeys) {
    EXPECT_EQ(PcScanCodeForCodeName(key.code, true), key.press) << key.code;
    EXPECT_EQ(PcScanCodeForCodeName(key.code, false), key.release) << key.code;
  }
}

// A name the table does not hold, in any spelling that differs, is no key at
// all: neither its press nor its release reaches the port.
TEST(KeyCodeNames, UnknownNamesAreNoKey) {
  for (const char* code : {"", "keya", "KEYA", "Key", "KeyA ", "Unidentified", "Fn", "F13",
                           "BrowserBack", "Escape\n"}) {
    EXPECT_EQ(UsageForCodeName(code), 0) << '"' << code << '"';
    EXPECT_EQ(PcScanCodeForCodeName(code, true), 0) << '"' << code << '"';
    EXPECT_EQ(PcScanCodeForCodeName(code, false), 0) << '"' << code << '"';
  }
}

// Names and usages go both ways: every usage with a name comes back from its
// name (the two Backslash keys share one name and one make code), and both
// name the same scan code.
TEST(KeyCodeNames, NameAndUsageAgree) {
  int named = 0;
  for (uint16_t usage = 1; usage < 512; ++usage) {
    const std::string name(CodeNameForUsage(usage));
    if (name.empty()) {
      EXPECT_EQ(PcScanCodeForUsage(usage, true), 0) << usage;
      continue;
    }
    ++named;
    const uint16_t back = UsageForCodeName(name);
    if (name != "Backslash") {
      EXPECT_EQ(back, usage) << name;
    }
    EXPECT_EQ(PcScanCodeForUsage(back, true), PcScanCodeForUsage(usage, true)) << name;
    EXPECT_NE(PcScanCodeForUsage(usage, true), 0) << name;
  }
  EXPECT_GE(named, 101);  // at least the keys of the PC's 101-key keyboard
}

}  // namespace
