// The picture's way to the terminal: a thread of its own that draws the
// newest whole frame offered (sixels with its own encoder, symbols and
// kitty graphics with libchafa) and writes it to /dev/tty, then
// takes the newest frame offered meanwhile. The intro only offers frames
// (a copy of display memory and palette) and never waits for the terminal:
// a slow terminal shows fewer frames, never later ones.
//
// Each frame is one synchronized update (CSI ? 2026) where the terminal
// supports it, so that none is seen half drawn. A frame the same as the one
// on the screen is not written again.
#pragma once

#include <cstdint>

#include "hosts/terminal/capabilities.h"

// Starts the thread; the screen is cleared to black at its first frame.
// With `stamping`, a line on stderr for every frame written.
void PictureWriterStart(OutputMode mode, const Capabilities& caps, bool stamping);

// Offers the machine's display as it stands now as frame `frame`.
void PictureWriterOffer(uint32_t frame);

// The terminal changed its size: the next frame is placed anew.
void PictureWriterResize();

// Ends the thread after the frame it is writing, which it is given
// `graceMs` to finish (none when a stop signal finds the terminal taking
// nothing); returns at once when none is running.
void PictureWriterStop(int graceMs);

// The terminal took no more (it is gone): the run should end.
bool PictureWriterFailed();
