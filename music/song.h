// The built-in song: an HSC-Tracker module of 128 instruments, a 51-entry
// order list and 5 patterns, made by tools/make_song.py from its score.
#pragma once

#include <cstdint>

#include "platform/music.h"  // kSongBytes, the size MusicStart plays

extern const uint8_t Song[kSongBytes];
