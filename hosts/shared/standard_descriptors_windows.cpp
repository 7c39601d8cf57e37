#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "hosts/shared/standard_descriptors.h"

namespace {

bool IsOpen(int fd) { return _get_osfhandle(fd) >= 0; }

}  // namespace

// A program of the GUI subsystem (no console window of its own) has
// standard handles only where it was started with them redirected. Started
// from a console, it takes that console's; otherwise the null device. All
// three are binary: the bytes written are the bytes that arrive, no CR put
// before each LF.
bool OpenStandardDescriptors() {
  const bool needsConsole = !IsOpen(0) || !IsOpen(1) || !IsOpen(2);
  const bool console = needsConsole && AttachConsole(ATTACH_PARENT_PROCESS) != 0;
  for (int fd = 0; fd <= 2; ++fd) {
    if (!IsOpen(fd)) {
      const char* name = console ? (fd == 0 ? "CONIN$" : "CONOUT$") : "NUL";
      const int opened = _open(name, fd == 0 ? _O_RDONLY : _O_WRONLY);
      if (opened < 0) return false;
      if (opened != fd) {
        const bool moved = _dup2(opened, fd) == 0;
        _close(opened);
        if (!moved) return false;
      }
    }
    _setmode(fd, _O_BINARY);
  }
  return true;
}
