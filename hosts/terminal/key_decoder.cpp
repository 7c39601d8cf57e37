/*
 * Turns the bytes a terminal sends for keys into the make and break codes of a PC keyboard. Feed
 * first settles expired timers through Advance, then passes each byte to Byte, which collects
 * escape sequences and gives whole ones to Sequence. Plain terminals report no releases, so Press
 * holds one key at a time and ReleaseHeld ends it by deadline or at the next key; with kitty_ set,
 * CSI sequences go to KittyEvent, which follows the reported events. The caller must call Advance
 * by NextDeadlineNs, or a lone Esc and the last release wait for the next Feed.
 */
#include "hosts/terminal/key_decoder.h"

#include <climits>
#include <cstdlib>

#include "hosts/shared/scan_codes.h"

namespace {

constexpr uint8_t kEscByte = 0x1B;
constexpr uint8_t kCtrlC = 0x03;

uint16_t Named(const char* code) { return UsageForCodeName(code); }

// US layout: the unshifted and the shifted character of each key.
struct CharacterKey {
  char plain;
  char shifted;
  const char* code;
};
// Both characters lead to the same key, so a typed '!' presses Digit1 and no Shift is added.
// Letters are missing here because UsageForCharacter builds their names itself.
constexpr CharacterKey kCharacterKeys[] = {
    {'`', '~', "Backquote"},  {'1', '!', "Digit1"},      {'2', '@', "Digit2"},
    {'3', '#', "Digit3"},     {'4', '$', "Digit4"},      {'5', '%', "Digit5"},
    {'6', '^', "Digit6"},     {'7', '&', "Digit7"},      {'8', '*', "Digit8"},
    {'9', '(', "Digit9"},     {'0', ')', "Digit0"},      {'-', '_', "Minus"},
    {'=', '+', "Equal"},      {'[', '{', "BracketLeft"}, {']', '}', "BracketRight"},
    {'\\', '|', "Backslash"}, {';', ':', "Semicolon"},   {'\'', '"', "Quote"},
    {',', '<', "Comma"},      {'.', '>', "Period"},      {'/', '?', "Slash"},
    {' ', ' ', "Space"},
};

// The keys of CSI number ~.
uint16_t TildeKey(int number) {
  switch (number) {
    case 1:
    case 7:
      return Named("Home");
    case 2:
      return Named("Insert");
    case 3:
      return Named("Delete");
    case 4:
    case 8:
      return Named("End");
    case 5:
      return Named("PageUp");
    case 6:
      return Named("PageDown");
    case 11:
      return Named("F1");
    case 12:
      return Named("F2");
    case 13:
      return Named("F3");
    case 14:
      return Named("F4");
    case 15:
      return Named("F5");
    case 17:
      return Named("F6");
    case 18:
      return Named("F7");
    case 19:
      return Named("F8");
    case 20:
      return Named("F9");
    case 21:
      return Named("F10");
    case 23:
      return Named("F11");
    case 24:
      return Named("F12");
    default:
      return 0;
  }
}

// The keys of CSI letter and SS3 letter.
uint16_t LetterKey(char final, bool ss3) {
  switch (final) {
    case 'A':
      return Named("ArrowUp");
    case 'B':
      return Named("ArrowDown");
    case 'C':
      return Named("ArrowRight");
    case 'D':
      return Named("ArrowLeft");
    case 'H':
      return Named("Home");
    case 'F':
      return Named("End");
    case 'E':
      return Named("Numpad5");
    case 'P':
      return Named("F1");
    case 'Q':
      return Named("F2");
    case 'R':
      return Named("F3");
    case 'S':
      return Named("F4");
    case 'Z':
      return Named("Tab");  // Shift+Tab
    default:
      break;
  }
  // The letters below mean keypad keys only after SS3; as the end of a CSI they give 0, which
  // Sequence drops.
  if (!ss3) return 0;
  switch (final) {  // the application keypad
    case 'M':
      return Named("NumpadEnter");
    case 'j':
      return Named("NumpadMultiply");
    case 'k':
      return Named("NumpadAdd");
    case 'm':
      return Named("NumpadSubtract");
    case 'n':
      return Named("NumpadDecimal");
    case 'o':
      return Named("NumpadDivide");
    default:
      break;
  }
  if (final >= 'p' && final <= 'y') {
    static const char* const kDigits[] = {"Numpad0", "Numpad1", "Numpad2", "Numpad3", "Numpad4",
                                          "Numpad5", "Numpad6", "Numpad7", "Numpad8", "Numpad9"};
    return Named(kDigits[final - 'p']);
  }
  return 0;
}

// The kitty keyboard protocol's numbers for keys that have no character.
uint16_t KittyFunctionalKey(uint32_t key) {
  switch (key) {
    case 57358:
      return Named("CapsLock");
    case 57359:
      return Named("ScrollLock");
    case 57360:
      return Named("NumLock");
    case 57361:
      return kUsagePrintScreen;
    case 57362:
      return kUsagePause;
    case 57363:
      return Named("ContextMenu");
    case 57409:
      return Named("NumpadDecimal");
    case 57410:
      return Named("NumpadDivide");
    case 57411:
      return Named("NumpadMultiply");
    case 57412:
      return Named("NumpadSubtract");
    case 57413:
      return Named("NumpadAdd");
    case 57414:
      return Named("NumpadEnter");
    case 57415:
      return Named("NumpadEqual");
    // The keypad's keys with Num Lock off send what the PC's keypad sends.
    case 57417:
      return Named("Numpad4");
    case 57418:
      return Named("Numpad6");
    case 57419:
      return Named("Numpad8");
    case 57420:
      return Named("Numpad2");
    case 57421:
      return Named("Numpad9");
    case 57422:
      return Named("Numpad3");
    case 57423:
      return Named("Numpad7");
    case 57424:
      return Named("Numpad1");
    case 57425:
      return Named("Numpad0");
    case 57426:
      return Named("NumpadDecimal");
    case 57427:
      return Named("Numpad5");
    case 57441:
      return Named("ShiftLeft");
    case 57442:
      return Named("ControlLeft");
    case 57443:
      return Named("AltLeft");
    case 57444:
      return Named("MetaLeft");
    case 57447:
      return Named("ShiftRight");
    case 57448:
      return Named("ControlRight");
    case 57449:
      return Named("AltRight");
    case 57450:
      return Named("MetaRight");
    default:
      break;
  }
  // The ten digits lie in one run: 57402 - 57399 is 3, so Numpad3.
  if (key >= 57399 && key <= 57408) {
    static const char* const kDigits[] = {"Numpad0", "Numpad1", "Numpad2", "Numpad3", "Numpad4",
                                          "Numpad5", "Numpad6", "Numpad7", "Numpad8", "Numpad9"};
    return Named(kDigits[key - 57399]);
  }
  return 0;
}

// The numbers of a sequence's parameters: "1;5:3" gives {1, 5, 3} with the
// sub-parameter (after ':') of each as the next entry's event.
struct Parameter {
  int value = 0;
  int sub = 0;
  bool given = false;
};
// Splits at each ';', so "1;5:3" gives two entries: value 1, then value 5 with sub 3. Even empty
// text gives one entry, which lets Sequence read parameters[0] unchecked.
std::vector<Parameter> Parameters(const std::string& text) {
  std::vector<Parameter> parameters(1);
  bool inSub = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      int& target = inSub ? parameters.back().sub : parameters.back().value;
      // Further digits are dropped once the value reaches 1,000,000, so it stays below 10,000,000
      // and cannot overflow an int, however long the input.
      if (target < 1'000'000) target = target * 10 + (c - '0');
      parameters.back().given = true;
    } else if (c == ':') {
      inSub = true;
    } else if (c == ';') {
      parameters.emplace_back();
      inSub = false;
    }
  }
  return parameters;
}

}  // namespace

uint16_t UsageForCharacter(uint32_t character) {
  if (character >= 'a' && character <= 'z') {
    const char name[] = {'K', 'e', 'y', static_cast<char>(character - 'a' + 'A'), '\0'};
    return Named(name);
  }
  if (character >= 'A' && character <= 'Z') {
    const char name[] = {'K', 'e', 'y', static_cast<char>(character), '\0'};
    return Named(name);
  }
  for (const CharacterKey& key : kCharacterKeys) {
    if (character == static_cast<uint32_t>(key.plain) ||
        character == static_cast<uint32_t>(key.shifted)) {
      return Named(key.code);
    }
  }
  switch (character) {
    case '\r':
    case '\n':
      return Named("Enter");
    case '\t':
      return Named("Tab");
    case 0x7F:
    case 0x08:
      return Named("Backspace");
    case kEscByte:
      return Named("Escape");
    default:
      break;
  }
  // Ctrl with a letter, and Ctrl+Space.
  if (character >= 0x01 && character <= 0x1A) return UsageForCharacter(character - 1 + 'a');
  if (character == 0) return Named("Space");
  return 0;
}

void KeyDecoder::Feed(const uint8_t* bytes, size_t count, int64_t nowNs,
                      std::vector<uint8_t>& codes) {
  // Timers are settled before the new bytes, so that an Esc that has waited long enough counts as
  // a key of its own and is not joined to them. All bytes of one call share nowNs.
  Advance(nowNs, codes);
  for (size_t i = 0; i < count; ++i) Byte(bytes[i], nowNs, codes);
}

void KeyDecoder::Advance(int64_t nowNs, std::vector<uint8_t>& codes) {
  if (inEscape_ && nowNs - escapeNs_ >= kEscAloneNs) {
    // An Esc alone, or a sequence that never ended (dropped).
    const bool alone = sequence_.empty();
    inEscape_ = false;
    sequence_.clear();
    // The press is timed from when the Esc arrived, so on a late call its release may be due
    // already and the check below sends it at once.
    if (alone) Press(Named("Escape"), escapeNs_, codes);
  }
  if (heldUsage_ != 0 && nowNs >= releaseNs_) ReleaseHeld(codes);
}

// INT64_MAX means nothing is pending; otherwise the result is the earlier of the two deadlines
// that Advance acts on.
int64_t KeyDecoder::NextDeadlineNs() const {
  int64_t next = INT64_MAX;
  if (inEscape_) next = escapeNs_ + kEscAloneNs;
  if (heldUsage_ != 0 && releaseNs_ < next) next = releaseNs_;
  return next;
}

void KeyDecoder::Byte(uint8_t byte, int64_t nowNs, std::vector<uint8_t>& codes) {
  if (!inEscape_) {
    if (byte == kEscByte) {
      inEscape_ = true;
      escapeNs_ = nowNs;
      sequence_.clear();
      return;
    }
    // Ctrl+C asks to stop and yields no code; the bytes after it are still decoded.
    if (byte == kCtrlC) {
      stopped_ = true;
      return;
    }
    if (byte >= 0x80) return;  // the rest of a UTF-8 character no PC key types
    Press(UsageForCharacter(byte), nowNs, codes);
    return;
  }
  if (sequence_.empty()) {
    if (byte == '[' || byte == 'O') {
      // Kept as the first character so that Sequence can tell CSI from SS3. Returning here also
      // keeps '[' from the test for a final byte below, whose range it lies in.
      sequence_.push_back(static_cast<char>(byte));
      return;
    }
    inEscape_ = false;
    if (byte == kEscByte) {
      // Esc, then another Esc that may start a sequence.
      Press(Named("Escape"), escapeNs_, codes);
      inEscape_ = true;
      escapeNs_ = nowNs;
      return;
    }
    // Alt with a character: the character's key.
    Byte(byte, nowNs, codes);
    return;
  }
  sequence_.push_back(static_cast<char>(byte));
  const bool ss3 = sequence_[0] == 'O';
  // SS3 ends with the one byte after 'O'; a CSI runs until a byte in 0x40-0x7E, so its digits and
  // ';' keep it open.
  const bool final = ss3 ? sequence_.size() == 2 : (byte >= 0x40 && byte <= 0x7E);
  if (final) {
    Sequence(nowNs, codes);
    inEscape_ = false;
    sequence_.clear();
  } else if (sequence_.size() > 64) {
    inEscape_ = false;
    sequence_.clear();
  }
}

void KeyDecoder::Sequence(int64_t nowNs, std::vector<uint8_t>& codes) {
  const char final = sequence_.back();
  if (sequence_[0] == 'O') {
    Press(LetterKey(final, true), nowNs, codes);
    return;
  }
  // Drops the leading '[' and the final byte: "[1;5A" leaves "1;5".
  const std::string body = sequence_.substr(1, sequence_.size() - 2);
  // Replies to the start-up queries, which may come late: not keys.
  if (!body.empty() && (body[0] == '?' || body[0] == '>' || body[0] == '=')) return;
  const std::vector<Parameter> parameters = Parameters(body);
  // A missing field means 1, no modifiers; the event is the part after its ':', 0 when absent.
  const int modifiers = parameters.size() > 1 && parameters[1].given ? parameters[1].value : 1;
  const int event = parameters.size() > 1 ? parameters[1].sub : 0;
  if (final == 'u') {
    const uint32_t key = static_cast<uint32_t>(parameters[0].value);
    if (kitty_) {
      Kitty(key, modifiers, event, codes);
    } else {
      Press(key < 128 ? UsageForCharacter(key) : KittyFunctionalKey(key), nowNs, codes);
    }
    return;
  }
  uint16_t usage = 0;
  if (final == '~') {
    usage = TildeKey(parameters[0].value);
  } else {
    usage = LetterKey(final, false);
  }
  if (usage == 0) return;
  if (kitty_) {
    KittyEvent(usage, event, codes);
    return;
  }
  Press(usage, nowNs, codes);
}

void KeyDecoder::Kitty(uint32_t key, int modifiers, int event, std::vector<uint8_t>& codes) {
  // The modifier mask is sent plus one and Ctrl is the bit worth 4: a value of 5 gives 4, so Ctrl
  // is down.
  const bool ctrl = ((modifiers - 1) & 4) != 0;
  // With this protocol Ctrl+C may come as a sequence instead of byte 0x03. Its release does not
  // stop, and goes on as a break code for the key.
  if (ctrl && (key == 'c' || key == 'C') && event != 3) {
    stopped_ = true;
    return;
  }
  KittyEvent(key < 128 ? UsageForCharacter(key) : KittyFunctionalKey(key), event, codes);
}

void KeyDecoder::KittyEvent(uint16_t usage, int event, std::vector<uint8_t>& codes) {
  // Event 1 (or none given) a press, 2 a repeat, 3 a release. A repeat
  // sends nothing: the port holds the make code already.
  if (usage == 0 || event == 2) return;
  if (usage == kUsagePause) {
    // Pause sends no code from here; its press only raises a flag.
    if (event != 3) pauseKey_ = true;
    return;
  }
  const uint8_t code = PcScanCodeForUsage(usage, event != 3);
  if (code != 0) codes.push_back(code);
}

void KeyDecoder::Press(uint16_t usage, int64_t nowNs, std::vector<uint8_t>& codes) {
  if (usage == 0) return;
  // The terminal's auto-repeat: the key stays down, no second make code is sent, and the release
  // moves to a new deadline.
  if (heldUsage_ == usage) {
    releaseNs_ = nowNs + kRepeatReleaseNs;
    return;
  }
  // The old key's break code goes out before the new make code, so at most one key is held. This
  // happens even when the new key has no code.
  ReleaseHeld(codes);
  const uint8_t code = PcScanCodeForUsage(usage, true);
  if (code == 0) return;
  codes.push_back(code);
  // Only a key whose make code was sent is held, so a break code from ReleaseHeld has its make
  // before it.
  heldUsage_ = usage;
  releaseNs_ = nowNs + kFirstReleaseNs;
}

void KeyDecoder::ReleaseHeld(std::vector<uint8_t>& codes) {
  if (heldUsage_ == 0) return;
  const uint8_t code = PcScanCodeForUsage(heldUsage_, false);
  if (code != 0) codes.push_back(code);
  heldUsage_ = 0;
}
