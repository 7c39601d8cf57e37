// Keys from a terminal's input bytes, as the PC keyboard's set-1 scan codes.
//
// A terminal sends characters and escape sequences for presses only. Each
// is mapped to the key a US keyboard types it with (hosts/shared/
// scan_codes.h gives its code); its release is made up when the key does not
// repeat: kFirstReleaseNs after the press, long enough for a held key's
// first repeat to come, then kRepeatReleaseNs after each repeat. Repeats of
// a key that is down send nothing, as the port already holds its make code.
// An Esc byte that no sequence follows within kEscAloneNs is the Esc key.
//
// With the kitty keyboard protocol on (flags 1, 2 and 8: every key as an
// escape code, with its event type) presses and releases are the
// keyboard's own and nothing is made up.
//
// Ctrl+C is not a key: it asks the program to stop (Stopped()). Nor is
// Pause, which only the kitty keyboard protocol reports: it is the
// program's (TakePauseKey()).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class KeyDecoder {
 public:
  static constexpr int64_t kEscAloneNs = 60'000'000;
  static constexpr int64_t kFirstReleaseNs = 700'000'000;
  static constexpr int64_t kRepeatReleaseNs = 150'000'000;

  void SetKittyProtocol(bool on) { kitty_ = on; }

  // Takes input bytes that arrived at `nowNs`; scan codes for the port are
  // appended to `codes`.
  void Feed(const uint8_t* bytes, size_t count, int64_t nowNs, std::vector<uint8_t>& codes);
  // Lets time pass: an Esc alone and the made-up releases that are due.
  void Advance(int64_t nowNs, std::vector<uint8_t>& codes);
  // When Advance next has something to do, or INT64_MAX.
  int64_t NextDeadlineNs() const;

  bool Stopped() const { return stopped_; }

  // Whether Pause was pressed since the last call.
  bool TakePauseKey() {
    const bool pressed = pauseKey_;
    pauseKey_ = false;
    return pressed;
  }

 private:
  void Byte(uint8_t byte, int64_t nowNs, std::vector<uint8_t>& codes);
  void Sequence(int64_t nowNs, std::vector<uint8_t>& codes);
  void Kitty(uint32_t key, int modifiers, int event, std::vector<uint8_t>& codes);
  void Press(uint16_t usage, int64_t nowNs, std::vector<uint8_t>& codes);
  void KittyEvent(uint16_t usage, int event, std::vector<uint8_t>& codes);
  void ReleaseHeld(std::vector<uint8_t>& codes);

  bool kitty_ = false;
  bool stopped_ = false;
  bool pauseKey_ = false;
  // An escape sequence being read: its bytes after ESC, and when ESC came.
  bool inEscape_ = false;
  std::string sequence_;
  int64_t escapeNs_ = 0;
  // The key down without a release of its own yet, and when it is made up.
  uint16_t heldUsage_ = 0;
  int64_t releaseNs_ = 0;
};

// The key a US keyboard types a character with (Shift, Ctrl and Alt are not
// reported): 0 for a character no key types.
uint16_t UsageForCharacter(uint32_t character);
