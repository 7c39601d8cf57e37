// novaris without a display but in a terminal: the intro runs there, in
// novaris-term installed beside it. NOVARIS_HOST=window or terminal chooses
// outright.
#pragma once

// Replaces the program with novaris-term (one line on stderr says so) when
// it should; returns when it should not, or when novaris-term cannot run.
void HandOverToTerminalIfNoDisplay(char** argv);
