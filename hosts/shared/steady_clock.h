// The steady clock every host times its frames and waits by.
#pragma once

#include <cstdint>

// Nanoseconds on the system's monotonic clock (in the web page, the page's
// own high-resolution clock); only differences between them mean anything.
int64_t NowNs();
