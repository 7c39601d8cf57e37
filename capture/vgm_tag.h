// What the --vgm log's GD3 tag says, in the tag's order: the track, the
// intro, the system and the intro's makers, the board and its makers taken
// from the intro's own farewell lines.
#pragma once

#include <array>
#include <string>

// The tag's eleven texts: the track's name in English and in Japanese, the
// game's, the system's and the author's likewise, the release date, who
// made the log and notes. The Japanese ones and the date are empty.
inline constexpr size_t kVgmTagFields = 11;
std::array<std::u16string, kVgmTagFields> VgmTagFields();

// The makers as the credits line names them ("Coded By A  Optimized By B"
// gives "A, B"), and the board as the call line names it ("Now Call
// BOARD (number) ..."). Exposed for the tests.
std::string MakersOfCredits(const std::string& credits);
std::string BoardOfCallLine(const std::string& call);
