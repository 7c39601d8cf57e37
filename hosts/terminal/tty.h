// The controlling terminal (/dev/tty), which the picture goes to and keys
// come from, while standard output keeps the intro's own bytes.
//
// Entering puts it into raw input on the alternate screen with the cursor
// hidden and line wrap off; leaving undoes each of these and puts the
// terminal's settings back exactly as they were found. Every way out leaves
// it: the host's own exit, a stop signal or a hang-up through the intro's
// exit, and a crash through a signal handler that restores it before the
// program dies.
#pragma once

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

// Writes all of `bytes`, waiting for the terminal to take them for at most
// `timeoutMs` in all. False when the time ran out or the terminal is gone.
bool TtyWriteAll(const char* bytes, size_t count, int timeoutMs);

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
