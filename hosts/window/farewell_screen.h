// The text screen the intro ends on, in the window: from the switch to text
// mode on, the window shows an 80 x 25 text screen with everything the
// intro writes to standard output from then on, and after the intro's end
// it stays until a key, a click, closing the window or a stop signal.
#pragma once

// Watches standard output; call once before the intro runs.
void FarewellScreenAttach();

// The switch to text mode: a cleared text screen in the window.
void FarewellScreenStart();

// After the intro has ended: ends standard output (a reader gets
// end-of-file); when the text screen is up, keeps it on show
// with its blinking cursor until the window is asked to go. Returns at once
// when the window was closed or a stop signal came at any time before.
void FarewellScreenWait();
