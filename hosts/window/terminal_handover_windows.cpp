#include "hosts/window/terminal_handover.h"

// Windows always has a desktop to open the window on, and there is no
// terminal host for it.
void HandOverToTerminalIfNoDisplay(char**) {}
