// The music control the intro calls: the player plays an HSC-Tracker module
// on the FM card from the timer tick, in the background, and the intro only
// starts, fades and stops it.
#pragma once

#include <cstddef>
#include <cstdint>

// What MusicDetect answers when no card does, and the port that asks it to
// search every port a card may sit at.
inline constexpr uint16_t kMusicNoCard = 255;
inline constexpr uint16_t kMusicSearchAllPorts = 0;

// The size of the HSC module MusicStart plays.
inline constexpr size_t kSongBytes = 7347;

// The player's own start-up: writes its identification line when the last
// command-line argument is exactly "/#".
void MusicPlayerStartup(int argc, char** argv);

// The card's base port, or kMusicNoCard. kMusicSearchAllPorts tests 0x388,
// 0x218, 0x228, ..., 0x268, 0x288, 0x338 in that order and stops at the
// first that answers; another port is tested alone. The port found is where
// the next MusicStart plays (0x388 until a detection finds one). May be
// called while a song plays; the song goes on undisturbed.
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
