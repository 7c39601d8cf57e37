// What the window host does differently on each operating system, one small
// function each: system_posix.cpp for Linux and the other Unix systems,
// system_windows.cpp for Windows. Everything else in the host is the same
// on both.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

struct SDL_Window;

// Sets the process up before SDL starts: on Unix, a closed pipe on
// standard output becomes a failed write rather than SIGPIPE, and X's
// table of compose sequences, which the intro never uses (it reads scan
// codes, not text) and which takes some 17 ms of every start to read, is
// left empty.
void SystemPrepareProcess();

// Calls `onStop` (from any thread, so it may only set an atomic flag) when
// the program is asked to end from outside: SIGINT, SIGTERM and SIGHUP on Unix;
// Ctrl+C or Ctrl+Break in its console, its console closed, logging off and
// shutting down on Windows.
void SystemCatchStopRequests(void (*onStop)());

// Ends standard output: it goes to the null device from now on, so that a
// reader (a pipe) gets end-of-file while the program goes on.
void SystemEndStandardOutput();

// Makes the calling thread's sleeps end as close to their deadline as the
// system allows (Linux's timer slack, Windows' timer resolution).
void SystemPreciseSleeps();

// Sleeps until `wakeNs` on the steady clock (hosts/shared/steady_clock.h), `nowNs` being
// now; may end a little early, never much late.
void SystemSleepUntil(int64_t wakeNs, int64_t nowNs);

// The user's pictures folder as the system names it, or "" when it names
// none. On Unix, what `xdg-user-dir PICTURES` writes.
std::string SystemPicturesFolder();

// The local time of `when`.
std::tm SystemLocalTime(std::time_t when);

// Whether the window was taken away by another program without a word to
// this one: under Wine, its X window destroyed by another X client. Never
// on Unix, where SDL itself reports a window gone.
bool SystemWindowGone(SDL_Window* window);

// Whether the machine may have a GPU to draw with, as far as can be told
// before a renderer is made: on Linux a DRM device node or NVIDIA's own;
// elsewhere always (the renderer, once made, says what it draws with).
bool SystemMayHaveGpu();
