// The music player: plays an HSC-Tracker module on the FM card from the
// timer tick, in the background.
//
// The tick is the PC timer's 18.2065 Hz (1,193,182 Hz / 65,536), counted on
// the card's sample clock: the sound output drives everything by asking for
// samples (MusicRender, or MusicAdvance when nobody listens), and the ticks
// fall at their sample positions inside each request. Tempo therefore
// depends on nothing but the number of samples produced.
//
// Thread safety: every function here may be called from any thread. The
// player's state is guarded by the card's lock (see fm_card.h); a tick and
// every register pair of a detection each run entirely under it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/fm_card.h"

// The player's own start-up: writes its identification line when the last
// command-line argument is exactly "/#".
void MusicPlayerStartup(int argc, char** argv);

// The card's base port, or 255 when no card answers. Port 0 searches
// 0x388, 0x218, 0x228, ..., 0x268, 0x288, 0x338 in that order and stops at
// the first that answers; another port is tested alone. The port found is
// where the next MusicStart plays (0x388 until a detection finds one). May
// be called while a song plays; the song goes on undisturbed.
uint16_t MusicDetect(uint16_t port);

// Plays a module of kSongBytes bytes from its start, at full loudness,
// from the next tick on; stops what was playing first.
void MusicStart(const uint8_t* song);

// From the next tick on, the loudness falls one step a tick for 63 ticks;
// the song goes on advancing. Only a playing song fades.
void MusicFade();

// Detaches the song from the tick and silences the card; nothing happens
// when no song plays.
void MusicStop();

// ---------------------------------------------------------------------------
// For the backends.

// The rate of the sound the card makes, in frames a second. A frame is a
// left and a right 16-bit signed sample; the card is one OPL2, so both
// carry the same sound.
inline constexpr int kMusicSampleRate = kFmSampleRate;
inline constexpr int kMusicChannels = 2;

// The size of the HSC module MusicStart plays.
inline constexpr size_t kSongBytes = 7347;

// Produces the next `frames` frames of the card's sound into `stereo`
// (2 * frames values), running the ticks that fall inside them.
void MusicRender(int16_t* stereo, size_t frames);

// Lets `frames` frames of card time pass exactly as MusicRender would,
// ticks, song and timers alike, without synthesizing the sound.
void MusicAdvance(size_t frames);

// Whether a card is plugged in, and where: see FmCardSetPresent and
// FmCardSetBase in fm_card.h. The card starts out absent at 0x388.

// ---------------------------------------------------------------------------
// For tests and tools.

// The identification text MusicPlayerStartup writes (at most 20 characters).
inline constexpr char kMusicPlayerIdent[] = "novaris HSC player";

// MusicStart for a module of any size.
void MusicStartModule(const uint8_t* module, size_t bytes);

enum class MusicState { kIdle, kPlaying, kFading, kSilent };
MusicState MusicCurrentState();

// Timer ticks since power-on, whether a song was attached or not.
uint64_t MusicTicks();

// Where the song is: the order list position, the row about to play next
// and the speed (ticks a row). All 0 when no song was ever loaded.
struct MusicPosition {
  unsigned order = 0;
  unsigned row = 0;
  unsigned speed = 0;
};
MusicPosition MusicCurrentPosition();

// Stops the music and puts the card, its clock and the tick back into their
// power-on state (presence and base port stay as they are). The port
// MusicStart plays at goes back to 0x388.
void MusicReset();
