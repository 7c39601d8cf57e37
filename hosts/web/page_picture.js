// The page's picture: the canvas the intro's frames are drawn on.

// ---- Drawing: the largest 4:3 rectangle, each source pixel its share.
//
// The canvas covers the picture's rectangle pixel for pixel, so the page's
// compositor only copies it. Each frame is first repeated a whole number of
// times per pixel, up to the picture's size or just past it, then taken
// smoothly to that size: the edges between source pixels blend over at most
// one screen pixel.

var layout = {sourceWidth: 0, sourceHeight: 0, viewWidth: 0, viewHeight: 0, ratio: 0, exact: false};
var lastSource = null;
var prescaled = document.createElement('canvas');
var prescaledContext = prescaled.getContext('2d', {alpha: false});

function Layout(source) {
  var ratio = window.devicePixelRatio || 1;
  var viewWidth = Math.max(1, Math.round(document.documentElement.clientWidth * ratio));
  var viewHeight = Math.max(1, Math.round(document.documentElement.clientHeight * ratio));
  if (layout.sourceWidth === source.width && layout.sourceHeight === source.height &&
      layout.viewWidth === viewWidth && layout.viewHeight === viewHeight && layout.ratio === ratio) {
    return;
  }
  var fit = Module._WebFitPicture(viewWidth, viewHeight) >> 2;
  var x = Module.HEAP32[fit], y = Module.HEAP32[fit + 1];
  var w = Module.HEAP32[fit + 2], h = Module.HEAP32[fit + 3];
  prescaled.width = source.width * Module._WebPrescaleFactor(w, source.width);
  prescaled.height = source.height * Module._WebPrescaleFactor(h, source.height);
  layout = {sourceWidth: source.width, sourceHeight: source.height, viewWidth: viewWidth,
            viewHeight: viewHeight, ratio: ratio, exact: prescaled.width === w && prescaled.height === h};
  display.width = w;
  display.height = h;
  display.style.left = x / ratio + 'px';
  display.style.top = y / ratio + 'px';
  display.style.width = w / ratio + 'px';
  display.style.height = h / ratio + 'px';
  display.style.display = 'block';
}

function Present(source) {
  if (!Module.calledRun) return;
  lastSource = source;
  Layout(source);
  if (layout.exact) {
    displayContext.imageSmoothingEnabled = false;
    displayContext.drawImage(source, 0, 0, display.width, display.height);
    return;
  }
  prescaledContext.imageSmoothingEnabled = false;
  prescaledContext.drawImage(source, 0, 0, prescaled.width, prescaled.height);
  displayContext.imageSmoothingEnabled = true;
  displayContext.imageSmoothingQuality = 'low';
  displayContext.drawImage(prescaled, 0, 0, display.width, display.height);
}

function ResizeScreen() {
  if (lastSource === picture) {
    shownRecord = -1;  // drawn again at the new size
  } else if (lastSource) {
    Present(lastSource);
  }
}

// The intro's frames are scaled by the sharp scaler in the WebAssembly
// module, straight into the canvas's pixels: one copy a frame.
var scaledImage = null;

function DrawFrame() {
  if (state !== 'running') return;
  var taken = Module._WebRecordsTaken();
  if (taken !== shownRecord) {
    shownRecord = taken;
    Layout(picture);
    lastSource = picture;
    var w = display.width, h = display.height;
    var rgba = Module._WebScaledFrameRgba(w, h);
    if (!scaledImage || scaledImage.width !== w || scaledImage.height !== h ||
        scaledImage.data.buffer !== Module.HEAPU8.buffer || scaledImage.data.byteOffset !== rgba) {
      scaledImage = new ImageData(new Uint8ClampedArray(Module.HEAPU8.buffer, rgba, 4 * w * h), w, h);
    }
    displayContext.putImageData(scaledImage, 0, 0);
  }
  requestAnimationFrame(DrawFrame);
}
