/*
 * Finds out what the terminal supports and picks an output mode from it. CapabilityQuery gives the
 * bytes to send, ParseReplies sorts what comes back into capabilities and other input, and
 * ReadEnvironment adds what the variables tell. ChooseMode then reads the collected flags, so it
 * belongs after the replies have been parsed.
 */
#include "hosts/terminal/capabilities.h"

#include <cstring>
#include <vector>

namespace {

// Splits at semicolons and skips other characters, so "2026;2$" gives 2026 and 2. An empty field
// counts as 0, and the result has at least one element. A number stops growing once it reaches
// 1,000,000, so it stays below 10,000,000 and cannot overflow an int.
std::vector<int> Numbers(std::string_view text) {
  std::vector<int> numbers(1, 0);
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      if (numbers.back() < 1'000'000) numbers.back() = numbers.back() * 10 + (c - '0');
    } else if (c == ';') {
      numbers.push_back(0);
    }
  }
  return numbers;
}

}  // namespace

std::string_view CapabilityQuery() {
  return "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"  // kitty graphics
         "\x1b[?u"                                     // kitty keyboard flags
         "\x1b[?2026$p"                                // synchronized output
         "\x1b[16t"                                    // cell size in pixels
         "\x1b[c";                                     // device attributes
}

// Flags are only ever set here, so they add up over several calls. No partial sequence is kept
// between calls: an answer is recognised only when one call receives it whole.
bool ParseReplies(std::string_view replies, Capabilities& caps, std::string& rest) {
  size_t i = 0;
  while (i < replies.size()) {
    if (replies[i] != '\x1b' || i + 1 >= replies.size()) {
      rest.push_back(replies[i++]);
      continue;
    }
    const char kind = replies[i + 1];
    if (kind == '_') {  // APC ... ST: the kitty graphics answer
      const size_t end = replies.find("\x1b\\", i + 2);
      if (end == std::string_view::npos) break;
      const std::string_view body = replies.substr(i + 2, end - i - 2);
      if (body.substr(0, 1) == "G" && body.find(";OK") != std::string_view::npos) {
        caps.kittyGraphics = true;
      }
      i = end + 2;
      continue;
    }
    // Only the ESC is passed on here; the byte after it is looked at afresh in the next turn.
    if (kind != '[') {
      rest.push_back(replies[i++]);
      continue;
    }
    // A control sequence runs up to its first byte in 40h-7Eh, which names its kind.
    size_t j = i + 2;
    while (j < replies.size() && !(replies[j] >= 0x40 && replies[j] <= 0x7E)) ++j;
    if (j >= replies.size()) break;
    const char final = replies[j];
    const std::string_view body = replies.substr(i + 2, j - i - 2);
    bool reply = true;
    if (final == 'c' && body.substr(0, 1) == "?") {
      caps.answered = true;
      const std::vector<int> attributes = Numbers(body.substr(1));
      // Starts at 1 because the first number is the terminal's class, not a feature: "?62;4c"
      // reports sixels through its second number.
      for (size_t k = 1; k < attributes.size(); ++k) {
        if (attributes[k] == 4) caps.sixels = true;
      }
    } else if (final == 'u' && body.substr(0, 1) == "?") {
      caps.kittyKeyboard = true;
    } else if (final == 'y' && body.substr(0, 1) == "?" &&
               body.find('$') != std::string_view::npos) {
      const std::vector<int> numbers = Numbers(body.substr(1));
      // 1 and 2 mean that the mode is set or reset, and either shows that the terminal knows it.
      if (numbers.size() >= 2 && numbers[0] == 2026 && (numbers[1] == 1 || numbers[1] == 2)) {
        caps.synchronized = true;
      }
    } else if (final == 't') {
      const std::vector<int> numbers = Numbers(body);
      // The height comes before the width: "6;16;8t" means cells 8 pixels wide and 16 high.
      if (numbers.size() == 3 && numbers[0] == 6 && numbers[1] > 0 && numbers[2] > 0) {
        caps.cellHeight = numbers[1];
        caps.cellWidth = numbers[2];
      }
    } else {
      reply = false;
    }
    // Sequences that are no answer, such as an arrow key's ESC [ A, are passed on whole and in
    // order.
    if (!reply) rest.append(replies.substr(i, j + 1 - i));
    i = j + 1;
  }
  // Reached with bytes left only when a sequence had no end; its bytes are handed on from the ESC.
  if (i < replies.size()) rest.append(replies.substr(i));
  return caps.answered;
}

void ReadEnvironment(Capabilities& caps, const char* term, const char* colorterm) {
  // A string_view must not be built from a null pointer, so an unset variable becomes an empty
  // name.
  const std::string_view colour = colorterm != nullptr ? colorterm : "";
  const std::string_view name = term != nullptr ? term : "";
  caps.truecolor = colour == "truecolor" || colour == "24bit" ||
                   name.find("direct") != std::string_view::npos ||
                   name.find("kitty") != std::string_view::npos;
}

OutputMode ChooseMode(const Capabilities& caps, bool multiplexer) {
  // Tested first, so that it overrides graphics support found in the replies.
  if (multiplexer) return OutputMode::kSymbols;
  if (caps.kittyGraphics) return OutputMode::kKitty;
  if (caps.sixels) return OutputMode::kSixels;
  return OutputMode::kSymbols;
}

// An unknown name leaves `mode` as it was, so a default set by the caller survives.
bool ParseMode(std::string_view name, OutputMode& mode) {
  if (name == "symbols") {
    mode = OutputMode::kSymbols;
  } else if (name == "sixels") {
    mode = OutputMode::kSixels;
  } else if (name == "kitty") {
    mode = OutputMode::kKitty;
  } else {
    return false;
  }
  return true;
}

const char* ModeName(OutputMode mode) {
  switch (mode) {
    case OutputMode::kSixels:
      return "sixels";
    case OutputMode::kKitty:
      return "kitty";
    default:
      return "symbols";
  }
}
