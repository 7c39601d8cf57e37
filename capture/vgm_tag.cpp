#include "capture/vgm_tag.h"

#include <vector>

#include "driver/intro.h"

namespace {

// A farewell line's text: its length byte, then printable ASCII (the
// embedder checks both).
std::string TextOf(const uint8_t* line) {
  return std::string(reinterpret_cast<const char*>(line + 1), line[0]);
}

// Without the frame of spaces and '=' the credits line is drawn in.
std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" =");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" =") - first + 1);
}

// The parts of a line set apart by two spaces or more.
std::vector<std::string> Parts(const std::string& text) {
  std::vector<std::string> parts;
  size_t at = 0;
  while (at < text.size()) {
    const size_t gap = text.find("  ", at);
    const std::string part = text.substr(at, gap == std::string::npos ? gap : gap - at);
    if (!part.empty()) parts.push_back(part);
    if (gap == std::string::npos) break;
    at = text.find_first_not_of(' ', gap);
    if (at == std::string::npos) break;
  }
  return parts;
}

// The line's parts as one sentence each.
std::string Sentences(const std::string& line) {
  std::string text;
  for (const std::string& part : Parts(Trimmed(line))) {
    if (!text.empty()) text += ". ";
    text += part;
  }
  return text;
}

// Printable ASCII is its own UTF-16.
std::u16string Wide(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace

std::string MakersOfCredits(const std::string& credits) {
  std::string makers;
  for (const std::string& part : Parts(Trimmed(credits))) {
    const size_t by = part.rfind(" By ");
    if (!makers.empty()) makers += ", ";
    makers += by == std::string::npos ? part : part.substr(by + 4);
  }
  return makers;
}

std::string BoardOfCallLine(const std::string& call) {
  const std::string text = Trimmed(call);
  const size_t name = text.find("Call ");
  const size_t number = text.find(" (", name);
  if (name == std::string::npos || number == std::string::npos) return text;
  return text.substr(name + 5, number - name - 5);
}

std::array<std::u16string, kVgmTagFields> VgmTagFields() {
  const std::string credits = TextOf(CreditsLine);
  const std::string call = TextOf(CallLine);
  const std::string board = BoardOfCallLine(call);
  return {Wide(board),
          u"",
          Wide(board + " Intro"),
          u"",
          u"IBM PC with an AdLib card",
          u"",
          Wide(MakersOfCredits(credits)),
          u"",
          u"",
          Wide("novaris-capture " NOVARIS_VERSION),
          Wide(Sentences(credits) + ". " + Sentences(call))};
}
