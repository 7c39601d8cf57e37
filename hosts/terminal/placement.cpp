/*
 * Settles a cell's size in pixels, then uses it to turn the fitted pixel rectangle into a centred
 * block of whole cells.
 */
#include "hosts/terminal/placement.h"

#include <algorithm>

#include "hosts/shared/picture_layout.h"

void CellSize(int columns, int rows, int pixelWidth, int pixelHeight, const Capabilities& caps,
              OutputMode mode, int& cellWidth, int& cellHeight) {
  // At least one pixel per cell is required, so neither division gives 0; a terminal reporting 0
  // pixels falls through.
  if (pixelWidth >= columns && pixelHeight >= rows && columns > 0 && rows > 0) {
    cellWidth = pixelWidth / columns;
    cellHeight = pixelHeight / rows;
  } else if (caps.cellWidth > 0 && caps.cellHeight > 0) {
    cellWidth = caps.cellWidth;
    cellHeight = caps.cellHeight;
  } else if (mode == OutputMode::kSymbols) {
    cellWidth = 1;
    cellHeight = 2;
  } else {
    cellWidth = 10;
    cellHeight = 20;
  }
}

CellPlacement PlacePicture(int columns, int rows, int cellWidth, int cellHeight, OutputMode mode) {
  CellPlacement place;
  place.cellWidth = std::max(1, cellWidth);
  place.cellHeight = std::max(1, cellHeight);
  columns = std::max(1, columns);
  // Never below 1, even for sixels in a one-row terminal: std::clamp below needs its upper bound
  // no lower than 1.
  const int usableRows = std::max(1, mode == OutputMode::kSixels ? rows - 1 : rows);
  const PictureRect fit = FitPicture(columns * place.cellWidth, usableRows * place.cellHeight);
  // Whole cells, rounded to the nearest: the shape stays 4:3 within a cell.
  place.columns = std::clamp((fit.w + place.cellWidth / 2) / place.cellWidth, 1, columns);
  place.rows = std::clamp((fit.h + place.cellHeight / 2) / place.cellHeight, 1, usableRows);
  // An odd spare cell goes to the right: 80 - 61 = 19 leaves 9 before, 10 after.
  place.column = (columns - place.columns) / 2;
  place.row = (usableRows - place.rows) / 2;
  return place;
}
