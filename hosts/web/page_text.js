// The page's text screens: the start screen, and at the end the 80 x 25 text
// screen DOS would show after the program.

// ---- The 80 x 25 text screen, in the ROM font, grey on black.

// The bytes as a terminal shows them: CR to the line's start, LF down a
// line, backspace and tab, a line that runs past column 80 wraps, and the
// screen scrolls up at its foot.
function TextCells(bytes) {
  var cells = new Uint8Array(kTextColumns * kTextRows);
  var row = 0, column = 0;
  function LineFeed() {
    if (++row < kTextRows) return;
    cells.copyWithin(0, kTextColumns);
    cells.fill(0, (kTextRows - 1) * kTextColumns);
    row = kTextRows - 1;
  }
  for (var i = 0; i < bytes.length; i++) {
    var b = bytes[i];
    if (b === 13) {
      column = 0;
    } else if (b === 10) {
      LineFeed();
    } else if (b === 8) {
      column = Math.max(0, column - 1);
    } else if (b === 9) {
      column = Math.min(kTextColumns - 1, (column + 8) & ~7);
    } else if (b !== 7) {
      if (column === kTextColumns) {
        column = 0;
        LineFeed();
      }
      cells[row * kTextColumns + column++] = b;
    }
  }
  return cells;
}

function RenderText(cells) {
  var font = Module._WebRomFont();
  var width = kTextColumns * 8, height = kTextRows * 8;
  var image = new ImageData(width, height);
  var data = image.data;
  for (var p = 3; p < data.length; p += 4) data[p] = 255;
  for (var cell = 0; cell < cells.length; cell++) {
    var code = cells[cell];
    if (code === 0 || code >= 128) continue;  // the ROM font holds codes 0-127
    var left = (cell % kTextColumns) * 8, top = Math.floor(cell / kTextColumns) * 8;
    for (var r = 0; r < 8; r++) {
      var bits = Module.HEAPU8[font + code * 8 + r];
      for (var c = 0; c < 8; c++) {
        if (!(bits & (0x80 >> c))) continue;
        var at = 4 * ((top + r) * width + left + c);
        data[at] = kTextGrey[0];
        data[at + 1] = kTextGrey[1];
        data[at + 2] = kTextGrey[2];
      }
    }
  }
  return image;
}

function ShowTextScreen(bytes) {
  var text = RenderText(TextCells(bytes));
  var canvas = document.createElement('canvas');
  canvas.width = text.width;
  canvas.height = text.height;
  canvas.getContext('2d').putImageData(text, 0, 0);
  Present(canvas);
}

function ShowStartScreen() {
  var text = 'click or press a key to start';
  var bytes = [];
  for (var i = 0; i < 12; i++) bytes.push(13, 10);
  for (var j = 0; j < (kTextColumns - text.length) >> 1; j++) bytes.push(32);
  for (var k = 0; k < text.length; k++) bytes.push(text.charCodeAt(k));
  ShowTextScreen(bytes);
}
