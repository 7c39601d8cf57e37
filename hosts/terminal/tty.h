// The controlling terminal (/dev/tty), which the picture goes to and keys
// come from, while standard output keeps the intro's own bytes.
//
// Entering puts it into raw input on the alternate screen with the cursor
// hidden and line wrap off; leaving undoes each of these and puts the
// terminal's settings back exactly as they were found. Every way out leaves
// it: the host's own exit, a stop signal or a hang-up through the intro's
// exit, and a crash or any other signal that ends a program through a
// handler that restores it before the program dies. Leaving closes only
// what the bytes written left open (a frame cut off), so the terminal
// sees no terminator or update end of nothing.
//
// A terminal that takes nothing (a stalled link, a frozen terminal) does
// not hold up a stop signal: the frame being written is dropped, leaving
// writes what the terminal takes at once, the settings go back all the
// same, and standard output, when it is that terminal, goes to /dev/null
// rather than waiting.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

// Opens /dev/tty for reading and writing (non-blocking, a file description
// of this program's own) and notes its settings. False, with a message on
// stderr, when the program has no controlling terminal.
bool TtyOpen();
int TtyFd();

// Raw input, alternate screen, no cursor, no wrap.
void TtyEnter();
// Bytes that leaving writes first (undoing what was turned on since).
void TtySetLeaveExtra(const std::string& extra);
// Back to the settings and screen found; safe to call when not entered.
void TtyLeave();
bool TtyEntered();

// One write() to the terminal, followed for what it leaves open; the
// terminal taking nothing is noted. -1 (EIO) once a crash handler owns it.
ssize_t TtyWrite(const char* bytes, size_t count);

// Writes all of `bytes`, waiting for the terminal to take them for at most
// `timeoutMs` in all. False when the time ran out, the terminal is gone or
// stalled.
bool TtyWriteAll(const char* bytes, size_t count, int timeoutMs);

// A stop signal came and the terminal has taken nothing of what was
// written for 0.5 s: it is not waited for.
bool TtyStalled();

// For the stop signals' handler (async-signal-safe): notes the stop, and
// once the terminal is left, standard output that waits on it is dropped.
void TtyNoteStopSignal();

// The terminal's size in cells and, when it reports them, pixels (else 0).
struct TtySize {
  int columns = 80;
  int rows = 24;
  int pixelWidth = 0;
  int pixelHeight = 0;
};
TtySize TtyQuerySize();

// Restores the terminal from a signal handler: only calls that are safe
// there. Installed for the signals that end a program on a fault.
void TtyInstallCrashRestore();
