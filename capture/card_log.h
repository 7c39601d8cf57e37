// What the register logs (--dro, --vgm) take from the machine: every write
// the card receives and the start of every pass of the song, each at the
// card's sample clock. The machine has one observer of each; any number of
// logs share them through here. Both are called inside the sound's lock,
// so a log only records.
#pragma once

#include <cstdint>
#include <functional>

struct CardLog {
  std::function<void(uint64_t clock, uint8_t reg, uint8_t value)> write;
  std::function<void(uint64_t clock)> passBegins;  // may be empty
};

// Starts handing `log` (which must outlive the listening) what the card
// does. Throws std::bad_alloc when memory runs out, listening then or not.
void ListenToCard(const CardLog* log);
// Stops it: nothing is handed to it once this returns. It allocates
// nothing, so that a log can stop as it is finished, whatever memory is
// left.
void StopListeningToCard(const CardLog* log) noexcept;
