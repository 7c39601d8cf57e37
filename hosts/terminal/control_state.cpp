/*
 * Runs a small state machine over the bytes sent to the terminal and, from where it stands, works
 * out the bytes that close what is open. ControlTrack moves the phase on byte by byte and hands a
 * finished CSI to EndCsi, which notes whether a synchronized update began or ended. Everything
 * lives in the caller's ControlState, so a sequence may be split across calls. ControlClosing only
 * reads that state and leaves it as it was.
 */
#include "hosts/terminal/control_state.h"

#include <cstring>

namespace {

enum Phase : uint8_t { kGround, kEscape, kCsi, kString, kStringEscape };

constexpr char kEsc = 0x1b;
constexpr char kCan = 0x18;
constexpr char kSub = 0x1a;
constexpr char kBel = 0x07;
constexpr char kSyncEnd[] = "\x1b[?2026l";

void EndCsi(ControlState& state, char final) {
  // The length test comes first: params may still hold bytes of an earlier, longer sequence, since
  // only the count is reset.
  if (state.paramLength == 5 && std::memcmp(state.params, "?2026", 5) == 0) {
    if (final == 'h') state.syncOpen = true;
    if (final == 'l') state.syncOpen = false;
  }
  state.phase = kGround;
}

}  // namespace

void ControlTrack(ControlState& state, const char* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const char c = bytes[i];
    const auto u = static_cast<unsigned char>(c);
    if (state.phase == kString) {
      // Inside a string only its terminator matters (images are long).
      if (c == kEsc) {
        state.phase = kStringEscape;
      } else if (c == kCan || c == kSub || (c == kBel && state.osc)) {
        state.phase = kGround;
      }
      continue;
    }
    if (c == kCan || c == kSub) {  // abandons whatever sequence is open
      state.phase = kGround;
      continue;
    }
    switch (state.phase) {
      case kGround:
        if (c == kEsc) state.phase = kEscape;
        break;
      case kEscape:
        if (c == '[') {
          state.phase = kCsi;
          state.paramLength = 0;
        } else if (c == 'P' || c == '_' || c == ']' || c == '^' || c == 'X') {
          state.phase = kString;
          state.osc = c == ']';
        } else if (c == kEsc) {
          state.phase = kEscape;
        } else if (u <= 0x2F) {
          // A control inside the sequence, or an intermediate: still open.
        } else {
          state.phase = kGround;
        }
        break;
      case kCsi:
        if (u >= 0x40 && u <= 0x7E) {
          EndCsi(state, c);
        } else if (c == kEsc) {
          state.phase = kEscape;  // a new sequence abandons this one
        } else if (u >= 0x20 && u <= 0x3F) {
          if (state.paramLength < sizeof state.params) state.params[state.paramLength] = c;
          // The count runs past the 8 bytes kept, so a longer list cannot pass for the five of
          // ?2026, and stops at 255 instead of wrapping round to 0.
          if (state.paramLength < 255) ++state.paramLength;
        }
        break;
      case kStringEscape:
        state.phase = c == '\\' ? kGround : kString;
        break;
      default:
        state.phase = kGround;
    }
  }
}

size_t ControlClosing(const ControlState& state, char* out) {
  size_t length = 0;
  if (state.phase == kString || state.phase == kStringEscape) {
    // After a lone ESC inside the string, its backslash finishes the ST.
    if (state.phase == kString) out[length++] = kEsc;
    out[length++] = '\\';
  } else if (state.phase != kGround) {
    out[length++] = kCan;
  }
  // At worst the output is 10 bytes: two for the ST and eight for the update's end.
  if (state.syncOpen) {
    std::memcpy(out + length, kSyncEnd, sizeof kSyncEnd - 1);
    length += sizeof kSyncEnd - 1;
  }
  return length;
}
