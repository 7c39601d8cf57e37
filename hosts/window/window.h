// The window and its events. Keys: every key press and release reaches the
// keyboard port as its PC scan code (keyboard.h) through the key port
// (hosts/shared/key_port.h); the repeats of a held key are dropped, since a
// PC repeats the make code that the port already holds. F11, and Enter
// pressed with Alt, switch between the window and desktop fullscreen, and
// F12 saves the picture on screen (screenshot.h); they belong to the window
// and never reach the port. Closing the window, and a stop signal, latch
// Esc.
#pragma once

#include <cstdint>

#include "hosts/shared/key_port.h"

extern KeyPort windowKeys;

// The size and state the window opens with; by default 960 x 720, windowed.
void WindowSetFirstShape(int width, int height, bool fullscreen);

// Opens the window, hidden until its way of drawing is chosen, then shown
// with the display as it stands. Ends the program with exit code 1 when it
// cannot be had.
void WindowOpen();
bool WindowIsOpen();
void WindowClose();

// Shows display memory and palette as they stand now, as one picture.
void WindowShowDisplay();

// Sleeps until the deadline (nanoseconds on hosts/shared/steady_clock.h), looking at
// the window's events every few milliseconds meanwhile. The Pause key holds
// the run there, the picture and the sound, until the next key (which does
// not reach the intro), or a close or stop request: then it returns at once
// with how long the run was held, for the loop to move its deadlines by.
// Returns 0 when nothing held it.
int64_t WindowWaitUntil(int64_t deadlineNs);

// After WindowArmDismiss, whether anything seen since asks the window to
// go: a key pressed (not a modifier on its own, nor the window's own F11,
// F12 and Alt+Enter), a mouse click, closing the window, a stop signal.
void WindowArmDismiss();
bool WindowDismissed();

// Whether closing the window was asked at any time.
bool WindowCloseAsked();

// Makes a request to end from outside (SIGINT and SIGTERM; on Windows
// Ctrl+C, the console closed, logging off) latch Esc at the next look at
// the events.
void WindowCatchStopSignals();
bool WindowStopSignalled();
