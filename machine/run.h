// The one entry of every host's main: one whole run of the intro on the
// emulated PC.
#pragma once

// Puts the machine, its card and the music player into their power-on
// state, calls `onReset` (a host's last word before the intro starts: the
// keys it already holds, a card it plugs in), runs the intro until it ends
// the program, stops any music still playing, and returns the exit code.
// A failure the intro cannot report itself (an exception from beneath it)
// gives a line on standard error and exit code 1.
int RunMachine(int argc, char** argv, void (*onReset)() = nullptr);
