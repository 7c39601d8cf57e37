// Standard input, output and error as a program started with any of them
// closed needs them: open, so that the first file it opens does not take
// descriptor 0, 1 or 2 and receive what was meant for the terminal.
#pragma once

// Opens /dev/null on each of descriptors 0-2 that is closed. Call it first
// in main, before anything opens a file. False when /dev/null cannot be
// opened; the program should then end with exit code 1.
bool OpenStandardDescriptors();
