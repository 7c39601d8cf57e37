// The card's register writes as they happen, for the register log (the
// capture's DRO files) and the tests: the observer, and the OPL2's
// registers as this system names them (machine/opl_registers.h).
#pragma once

#include <cstdint>
#include <functional>

#include "machine/opl_registers.h"

// Called for every data write the card receives, with the card's clock,
// the register and the value; empty to stop. It runs under the card's lock
// and must not use the card or the player.
void FmCardSetWriteObserver(
    std::function<void(uint64_t clock, uint8_t reg, uint8_t value)> observer);
