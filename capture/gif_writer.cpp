/*
 * Turns the machine's display into an animated GIF through giflib, holding one frame back until
 * its delay is known. AddFrame first writes the held picture, timed up to the new frame's tick,
 * then puts the new one into pixels_ and palette_; Finish writes the last one and closes the
 * stream before the file is committed. What giflib encodes comes back through WriteBytes into
 * file_, and once failed_ is set no further frame is written. Open has to succeed before AddFrame
 * or Finish is called.
 */
#include "capture/gif_writer.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "capture/failure.h"
#include "capture/ticks.h"
#include "platform/host.h"

namespace {

// giflib takes a count other than the one it asked for as a write error, so a failed Write answers
// 0.
int WriteBytes(GifFileType* gif, const GifByteType* bytes, int count) {
  auto* file = static_cast<OutputFile*>(gif->UserData);
  if (file == nullptr) return count;  // abandoned: the rest goes nowhere
  return file->Write(bytes, static_cast<size_t>(count)) ? count : 0;
}

// The screen pixel under each of `count` output pixels, when the picture
// spans `used` of them in the middle; -1 outside it.
std::vector<int> SourceOf(int count, int used, int screen) {
  // With 960 of 1280 pixels used the picture starts at 160: output pixel 160 reads screen pixel 0,
  // and 1119 reads 959 * 320 / 960 = 319.
  std::vector<int> source(static_cast<size_t>(count), -1);
  const int first = (count - used) / 2;
  for (int i = 0; i < used; ++i) {
    source[static_cast<size_t>(first + i)] = static_cast<int>(int64_t{i} * screen / used);
  }
  return source;
}

}  // namespace

GifWriter::GifWriter(std::string path, Size size) : path_(std::move(path)) {
  if (size.width == 0) {
    width_ = kScreenWidth;
    height_ = kScreenHeight;
    sourceX_ = SourceOf(width_, width_, kScreenWidth);
    sourceY_ = SourceOf(height_, height_, kScreenHeight);
  } else {
    width_ = size.width;
    height_ = size.height;
    // The largest 4:3 inside.
    const int pictureWidth = std::min(width_, height_ * 4 / 3);
    // 1280 x 720 gives a picture of 960 x 720, bound by the height; 600 x 800 gives 600 x 450,
    // bound by the width.
    const int pictureHeight = std::min(height_, width_ * 3 / 4);
    sourceX_ = SourceOf(width_, pictureWidth, kScreenWidth);
    sourceY_ = SourceOf(height_, pictureHeight, kScreenHeight);
  }
  pixels_.resize(static_cast<size_t>(width_) * static_cast<size_t>(height_));
}

GifWriter::~GifWriter() {
  if (gif_ == nullptr) return;
  // Closing makes giflib write its trailer; with UserData cleared that is dropped, and only the
  // encoder's memory is released.
  gif_->UserData = nullptr;
  EGifCloseFile(gif_, nullptr);
}

int64_t GifWriter::Hundredths(int64_t tick) {
  const int64_t perKilosecond = kVgaFramesPerKilosecond;
  // Half the divisor is added to round to the nearest. At 70.086 frames a second ticks 2, 4, 6 and
  // 8 give 3, 6, 9 and 11, so the delays between them are 3, 3 and 2.
  return (tick * 100'000 + perKilosecond / 2) / perKilosecond;
}

bool GifWriter::Open() {
  if (!file_.Open(path_)) return false;
  int error = 0;
  gif_ = EGifOpen(&file_, WriteBytes, &error);
  if (gif_ == nullptr) {
    ReportWriteFailure(path_, GifErrorString(error));
    file_.Abandon();
    return false;
  }
  // The delays and the loop block are extensions, which need the 89a form of GIF.
  EGifSetGifVersion(gif_, true);
  // No table of its own for the file: each frame brings its palette.
  if (EGifPutScreenDesc(gif_, width_, height_, 8, 0, nullptr) == GIF_ERROR) return Close();
  // Loops for ever (the application block browsers read).
  const GifByteType loop[3] = {1, 0, 0};
  if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
      EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0") == GIF_ERROR ||
      EGifPutExtensionBlock(gif_, 3, loop) == GIF_ERROR ||
      EGifPutExtensionTrailer(gif_) == GIF_ERROR) {
    return Close();
  }
  return true;
}

// Reports the failure (when the file's own write has not) and gives false.
bool GifWriter::Close() {
  // The encoder stays open here; Finish, Fail or the destructor closes it.
  if (!failed_ && !CaptureFailed()) ReportWriteFailure(path_, GifErrorString(gif_->Error));
  failed_ = true;
  return false;
}

bool GifWriter::WritePending(int64_t untilTick) {
  // Nothing pending counts as success, unless an earlier write failed.
  if (!pending_ || failed_) return !failed_;
  pending_ = false;
  const int64_t delay = std::max<int64_t>(Hundredths(untilTick) - Hundredths(pendingTick_), 1);
  // A delay outgrowing the field's 16 bits is split over copies.
  for (int64_t left = delay; left > 0;) {
    // A delay of 70000 becomes the same picture twice, for 65535 and then 4465 hundredths.
    const int64_t part = std::min<int64_t>(left, 65535);
    left -= part;
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.DelayTime = static_cast<int>(part);
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&control, extension);
    GifColorType colours[256];
    for (int i = 0; i < 256; ++i) {
      colours[i] = {palette_[3 * i], palette_[3 * i + 1], palette_[3 * i + 2]};
    }
    ColorMapObject* map = GifMakeMapObject(256, colours);
    // 256 is a power of two, as giflib requires, so a null map means that memory ran out.
    if (map == nullptr) throw std::bad_alloc();
    const bool written =
        EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) !=
            GIF_ERROR &&
        EGifPutImageDesc(gif_, 0, 0, width_, height_, false, map) != GIF_ERROR &&
        EGifPutLine(gif_, pixels_.data(), static_cast<int>(pixels_.size())) != GIF_ERROR;
    // EGifPutImageDesc makes its own copy of the map, so this one is freed whether or not the
    // writes succeeded.
    GifFreeMapObject(map);
    if (!written) return Close();
  }
  return true;
}

void GifWriter::AddFrame(const CapturedFrame& frame) {
  if (failed_ || handed_++ % 2 != 0) return;
  // This has to come before the copying below, which overwrites the held picture and its palette.
  if (!WritePending(frame.tick)) return;
  DisplayRecord shown;
  MachineRecordDisplay(&shown);
  for (int y = 0; y < height_; ++y) {
    uint8_t* row = &pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_)];
    const int sourceY = sourceY_[static_cast<size_t>(y)];
    for (int x = 0; x < width_; ++x) {
      const int sourceX = sourceX_[static_cast<size_t>(x)];
      row[x] = sourceX < 0 || sourceY < 0 ? 0 : shown.video[sourceY * kScreenWidth + sourceX];
    }
  }
  for (size_t i = 0; i < kPaletteBytes; ++i) palette_[i] = DacTo8Bit(shown.palette[i]);
  pendingTick_ = frame.tick;
  pending_ = true;
}

bool GifWriter::Finish(const RunEnd& end) {
  // The end is put at least one tick after the held frame, so its time never runs backwards.
  const bool written = WritePending(std::max(end.endTick, pendingTick_ + 1));
  int error = 0;
  // Closing writes the GIF's trailer, so it comes before Commit and its result counts as a
  // write's.
  const int closed = EGifCloseFile(gif_, &error);
  gif_ = nullptr;
  if (!written) {
    file_.Abandon();
    return false;
  }
  if (closed == GIF_ERROR) {
    if (!CaptureFailed()) ReportWriteFailure(path_, GifErrorString(error));
    file_.Abandon();
    return false;
  }
  return file_.Commit();
}

void GifWriter::Fail() {
  failed_ = true;
  if (gif_ != nullptr) {
    // As in the destructor, the trailer is kept out of the file; clearing gif_ afterwards prevents
    // a second close.
    gif_->UserData = nullptr;
    EGifCloseFile(gif_, nullptr);
  }
  gif_ = nullptr;
  file_.Abandon();
}
