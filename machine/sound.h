// The machine's sound beyond what a host calls (platform/host.h): the
// card's ports, which the machine's port dispatch and the player's card
// search use, the port the player plays at, and the card's base port for
// tests. Like the rest of the sound, every function here may be called from
// any thread: the card and the player's state are one object behind one
// lock, and a tick, or each register pair of a detection, runs entirely
// under it.
#pragma once

#include <cstdint>

#include "machine/fm_card.h"
#include "platform/card_observer.h"
#include "platform/host.h"

// Moves the card to another base port; it powers on afresh there.
void FmCardSetBase(uint16_t base);

// Port I/O that is not the DAC's or the keyboard's lands here. Reads of a
// port without a card give 0xFF.
void FmCardOut(uint16_t port, uint8_t value);
uint8_t FmCardIn(uint16_t port);

// Writes the register number to `base` and the data to base + 1 as one
// pair: no other access to the card comes between the two.
void FmCardWritePair(uint16_t base, uint8_t reg, uint8_t value);

// The port the next MusicStart plays at; MusicDetect sets it to the port
// that answered.
void MusicSetPort(uint16_t port);
