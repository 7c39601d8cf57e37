// The machine's sound: its one FM card and the HSC player that drives it,
// for the hosts. A host with a sound output plugs the card in and asks for
// samples (MusicRender); one without lets card time pass (MusicAdvance) so
// that the song's ticks and the card's timers keep the run's time.
//
// The tick is the PC timer's 18.2065 Hz (1,193,182 Hz / 65,536), counted on
// the card's sample clock, and the ticks fall at their sample positions
// inside each request: tempo depends on nothing but the number of samples
// produced.
//
// Thread safety: every function here, in platform/music.h and in
// music_inspect.h may be called from any thread. The card and the player's
// state are one object behind one lock; a tick, and each register pair of
// a detection, runs entirely under it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "machine/fm_card.h"
#include "platform/music.h"

// The rate of the sound the card makes, in frames a second. A frame is a
// left and a right 16-bit signed sample; the card is one OPL2, so both
// carry the same sound.
inline constexpr int kMusicSampleRate = kFmSampleRate;
inline constexpr int kMusicChannels = 2;

// Produces the next `frames` frames of the card's sound into `stereo`
// (2 * frames values), running the ticks that fall inside them.
void MusicRender(int16_t* stereo, size_t frames);

// Lets `frames` frames of card time pass exactly as MusicRender would,
// ticks, song and timers alike, without synthesizing the sound.
void MusicAdvance(size_t frames);

// Plugs the card in or pulls it out (it starts out absent), and moves it to
// another base port; either powers the card on afresh.
void FmCardSetPresent(bool present);
bool FmCardPresent();
void FmCardSetBase(uint16_t base);

// The card's clock: samples produced or let pass since power-on.
uint64_t FmCardSampleClock();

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
