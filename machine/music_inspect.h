// A look inside the music player and the card for tests, tools and
// benchmarks, which no host needs; the player takes its identification
// line and the length of its card search from here too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "machine/sound.h"
#include "platform/card_observer.h"
#include "platform/display_record.h"

// The identification text MusicPlayerStartup writes (at most 20 characters).
inline constexpr char kMusicPlayerIdent[] = "novaris HSC player";

// How long MusicDetect spends on each port it tests, card or none: four
// frames of the VGA's refresh (57.07 ms), as the PC's detection, whose
// waits the display's retrace timed. A search that finds no card takes
// nine times that, 0.51 s.
inline constexpr uint32_t kMusicDetectPortUs =
    static_cast<uint32_t>(4 * 1'000'000'000ull / kVgaFramesPerKilosecond);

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
