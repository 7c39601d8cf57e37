// Where the intro's picture goes in a window or a page of any size: the
// largest 4:3 rectangle that fits, centred, with black bars beside it or
// above and below it, as a VGA monitor showed the 320 x 200 mode.
#pragma once

struct PictureRect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
};

// The largest 4:3 rectangle that fits an output of this size, centred.
PictureRect FitPicture(int outputWidth, int outputHeight);

// The two black bars around the picture (either may be empty).
void BarRects(int outputWidth, int outputHeight, const PictureRect& picture, PictureRect bars[2]);

// How many times a GPU prescale repeats each pixel along one axis: the
// smallest whole number that reaches the picture's size there, within the
// renderer's largest texture (0: no limit), and at least 1.
int PrescaleFactor(int pictureSize, int screenSize, int maxTextureSize);
