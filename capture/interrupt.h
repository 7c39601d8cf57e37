// Ctrl+C on a capture: the run stops at the end of the frame under way, as
// --frames would have stopped it there, and every output is finished whole.
// A second Ctrl+C, and SIGTERM, SIGHUP and SIGQUIT at any time, end the
// program at once and leave nothing (see output_file.h); a second Ctrl+C
// says so in a line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Makes SIGINT ask the run to stop; call after RemoveTemporaryFilesOnSignals,
// whose handler a second SIGINT then meets.
void StopRunOnInterrupt();

// The line (without the program's name) a second Ctrl+C prints from now
// on; until this is called it says that nothing was written.
void SayOnSecondInterrupt(const std::string& line);

// Whether SIGINT came.
bool RunInterrupted();

// The line that says where the run stopped and what it wrote.
std::string InterruptedLine(uint32_t frame, const std::vector<std::string>& written);

// The exit code of a run stopped so: 128 + SIGINT, as a shell reports it.
inline constexpr int kInterruptedExitCode = 130;
