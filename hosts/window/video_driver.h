// Starting SDL's video on a driver that shows a window someone can see.
#pragma once

// Leaves SDL to choose among the video drivers that show a visible window
// (without this, SDL 2 falls back to its offscreen driver when there is no
// display, and the intro would run unseen) and starts SDL's video. On
// failure writes one line saying why, with SDL's own words, and returns
// false.
bool StartVisibleVideo();
