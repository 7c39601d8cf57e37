// The card's register writes as they happen, for the register logs (the
// capture's DRO and VGM files) and the tests: the observers, the card's
// registers as they stand, and the OPL2's registers as this system names
// them (machine/opl_registers.h).
#pragma once

#include <cstdint>
#include <functional>

#include "machine/opl_registers.h"

// Called for every data write the card receives, with the card's clock,
// the register and the value; empty to stop. It runs under the card's lock
// and must not use the card or the player.
void FmCardSetWriteObserver(
    std::function<void(uint64_t clock, uint8_t reg, uint8_t value)> observer);

// The last value written to one of the card's registers.
uint8_t FmCardRegister(uint8_t reg);

// Called with the card's sample clock whenever a pass of the song begins:
// at MusicStart, and in every tick whose row sends play back in the order
// list (the end marker's return to position 0), after that tick's register
// writes. Empty to stop. Like the card's write observer it runs inside the
// sound's lock and must not use the sound again.
void MusicSetPassObserver(std::function<void(uint64_t clock)> observer);
