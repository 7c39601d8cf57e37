// Where the picture goes in a terminal: the largest 4:3 picture that fits
// in whole cells, by the cells' shape in pixels, centred.
#pragma once

#include "hosts/terminal/capabilities.h"

struct CellPlacement {
  int column = 0;  // of the picture's top left cell, from 0
  int row = 0;
  int columns = 1;
  int rows = 1;
  int cellWidth = 1;  // pixels of a cell, as the picture is made
  int cellHeight = 2;
};

// The cell size: from the terminal's size in pixels, else the one it
// answered, else the usual cell of twice its width (10 x 20 pixels where
// pixels are drawn).
void CellSize(int columns, int rows, int pixelWidth, int pixelHeight, const Capabilities& caps,
              OutputMode mode, int& cellWidth, int& cellHeight);

// The picture's cells in a terminal of `columns` x `rows`. Sixels leave the
// last row free: an image that reaches it scrolls the screen.
CellPlacement PlacePicture(int columns, int rows, int cellWidth, int cellHeight, OutputMode mode);
