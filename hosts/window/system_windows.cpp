#include <SDL.h>
#include <SDL_syswm.h>
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which they need.
#include <knownfolders.h>
#include <shlobj.h>
#include <timeapi.h>

#include <cstdio>

#include "hosts/window/system.h"

namespace {

void (*stopHandler)() = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD event) {
  stopHandler();
  // Ctrl+C and Ctrl+Break: handled, the program goes on to its end. The
  // console closed, logging off, shutting down: the system ends the process
  // as soon as this returns, so it does not, and the program ends on its own
  // meanwhile (or the system ends it when its time is up).
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
  Sleep(INFINITE);
  return TRUE;
}

// The session ending reaches a program with windows as a message to them.
void SDLCALL OnWindowMessage(void*, void*, unsigned int message, Uint64 wParam, Sint64) {
  if (message == WM_QUERYENDSESSION || (message == WM_ENDSESSION && wParam != 0)) stopHandler();
}

}  // namespace

void SystemPrepareProcess() {}

void SystemCatchStopRequests(void (*onStop)()) {
  stopHandler = onStop;
  // A program started without a console of its own may have been told to
  // ignore Ctrl+C (as Wine starts one): it is heard again.
  SetConsoleCtrlHandler(nullptr, FALSE);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
  SDL_SetWindowsMessageHook(OnWindowMessage, nullptr);
}

void SystemEndStandardOutput() {
  std::fflush(stdout);
  const int null = _open("NUL", _O_WRONLY);
  if (null < 0) return;
  _dup2(null, 1);
  _close(null);
}

void SystemPreciseSleeps() {
  // The system's timer ticks every millisecond instead of every 15.6 ms
  // while the program runs (the system undoes it when the process ends).
  timeBeginPeriod(1);
}

// Windows has no sleep until a time on the steady clock: a waitable timer
// for the time left instead. A high-resolution one (Windows 10 from 1803 on)
// ends within some 0.5 ms of its time; a plain one (older Windows, Wine) in
// whole ticks of the system's timer, which may come up to a tick late: that
// sleeps a tick less, and the wait finishes the rest awake.
void SystemSleepUntil(int64_t wakeNs, int64_t nowNs) {
  constexpr DWORD kHighResolution = 0x2;  // CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
  static thread_local bool precise = true;
  static thread_local HANDLE timer = [] {
    HANDLE made = CreateWaitableTimerExW(nullptr, nullptr, kHighResolution, TIMER_ALL_ACCESS);
    if (made == nullptr) {
      precise = false;
      made = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    }
    return made;
  }();
  int64_t sleepNs = wakeNs - nowNs - (precise ? 0 : 1'000'000);
  if (sleepNs <= 0) {
    SwitchToThread();
    return;
  }
  LARGE_INTEGER due;
  due.QuadPart = -(sleepNs / 100);  // relative, in units of 100 ns
  if (timer != nullptr && SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
    WaitForSingleObject(timer, INFINITE);
  } else {
    Sleep(static_cast<DWORD>(sleepNs / 1'000'000));
  }
}

std::string SystemPicturesFolder() {
  PWSTR wide = nullptr;
  std::string folder;
  if (SHGetKnownFolderPath(FOLDERID_Pictures, 0, nullptr, &wide) == S_OK) {
    // In the code page the C library's file functions take.
    const int bytes = WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (bytes > 1) {
      folder.resize(static_cast<size_t>(bytes));
      WideCharToMultiByte(CP_ACP, 0, wide, -1, folder.data(), bytes, nullptr, nullptr);
      folder.resize(static_cast<size_t>(bytes - 1));
    }
  }
  CoTaskMemFree(wide);
  return folder;
}

std::tm SystemLocalTime(std::time_t when) {
  std::tm local{};
  localtime_s(&local, &when);
  return local;
}

// Under Wine, a window shown on X carries the id of its X window in this
// property; when another X client destroys that X window, Wine forgets it
// and takes the property away, while the window itself stays on, unseen,
// with no message to tell. Windows never sets the property: nothing is
// ever seen gone there (another program cannot destroy this one's window).
bool SystemWindowGone(SDL_Window* window) {
  static HWND known = nullptr;
  static bool shownOnX = false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info)) return false;
  const HWND handle = info.info.win.window;
  if (handle != known) {
    known = handle;
    shownOnX = false;
  }
  if (GetPropA(handle, "__wine_x11_whole_window") != nullptr) {
    shownOnX = true;
    return false;
  }
  return shownOnX;
}

// On Windows always. Under Wine on Linux, as on Linux: where the machine
// has no DRM device node, Direct3D would only be Wine's on an OpenGL on the
// CPU, drawn more cheaply by SDL on the CPU (and Wine's Direct3D can hang
// in its X connection when another client destroys the window).
bool SystemMayHaveGpu() {
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  const bool wine = ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
  if (!wine) return true;
  for (const char* node : {"Z:\\dev\\dri", "Z:\\dev\\nvidiactl"}) {
    if (GetFileAttributesA(node) != INVALID_FILE_ATTRIBUTES) return true;
  }
  return false;
}
