#include "hosts/terminal/picture_writer.h"

#include <chafa.h>
#include <malloc.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hosts/shared/frame_pixels.h"
#include "hosts/shared/steady_clock.h"
#include "hosts/terminal/placement.h"
#include "hosts/terminal/sixel_picture.h"
#include "hosts/terminal/tty.h"
#include "platform/host.h"

namespace {

// Kitty: every frame takes the place of the one before, whose image is
// freed; the cursor stays where the picture starts, so that nothing scrolls.
constexpr char kKittyDeleteImages[] = "\x1b_Ga=d,d=A,q=2\x1b\\";
constexpr char kKittyImageStart[] = "\x1b_Ga=T,f=%1,s=%2,v=%3,c=%4,r=%5,C=1,q=2,m=1\x1b\\";
constexpr char kBlackScreen[] = "\x1b[0m\x1b[48;2;0;0;0m\x1b[2J";
constexpr char kSyncBegin[] = "\x1b[?2026h";
constexpr char kSyncEnd[] = "\x1b[?2026l";
constexpr gunichar kUpperHalf = 0x2580;

struct Shared {
  std::mutex lock;
  std::condition_variable changed;
  DisplayRecord frame{};
  uint32_t frameNumber = 0;
  bool fresh = false;
  bool stop = false;
};

Shared* shared = nullptr;
std::thread thread;
std::atomic<bool> resized{false};
std::atomic<bool> stopping{false};
std::atomic<bool> failed{false};
std::atomic<int64_t> abandonAtNs{INT64_MAX};

OutputMode outputMode = OutputMode::kSymbols;
Capabilities capabilities;
bool stampLines = false;

// Writes all bytes, however long the terminal takes, until the writer is
// told to stop and its grace has run out, or a stop signal finds the
// terminal taking nothing.
// False when they were not all written.
bool WriteFrame(const std::string& bytes) {
  const char* at = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    const ssize_t written = TtyWrite(at, left);
    if (written > 0) {
      at += written;
      left -= static_cast<size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno != EAGAIN) {
      failed.store(true);
      return false;
    }
    const int64_t abandonAt = abandonAtNs.load();
    if (NowNs() >= abandonAt || TtyStalled()) return false;
    pollfd out{TtyFd(), POLLOUT, 0};
    const int ready = poll(&out, 1, 20);
    if (ready > 0 && (out.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
      failed.store(true);
      return false;
    }
  }
  return true;
}

class Drawer {
 public:
  Drawer() {
    termInfo_ = chafa_term_db_get_fallback_info(chafa_term_db_get_default());
    chafa_term_info_set_seq(termInfo_, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1,
                            kKittyImageStart, nullptr);
  }
  ~Drawer() {
    if (canvas_ != nullptr) chafa_canvas_unref(canvas_);
    chafa_term_info_unref(termInfo_);
  }
  Drawer(const Drawer&) = delete;
  Drawer& operator=(const Drawer&) = delete;

  // Places the picture for the terminal's size now; true when it changed.
  bool Place() {
    const TtySize size = TtyQuerySize();
    int cellWidth = 0;
    int cellHeight = 0;
    CellSize(size.columns, size.rows, size.pixelWidth, size.pixelHeight, capabilities, outputMode,
             cellWidth, cellHeight);
    const CellPlacement place =
        PlacePicture(size.columns, size.rows, cellWidth, cellHeight, outputMode);
    if (placed_ && place.column == place_.column && place.row == place_.row &&
        place.columns == place_.columns && place.rows == place_.rows &&
        place.cellWidth == place_.cellWidth && place.cellHeight == place_.cellHeight) {
      return false;
    }
    place_ = place;
    if (stampLines) {
      std::fprintf(stderr, "novaris-stamp place %d %d %d %d %d %d\n", place_.column, place_.row,
                   place_.columns, place_.rows, place_.cellWidth, place_.cellHeight);
    }
    placed_ = true;
    if (canvas_ != nullptr) chafa_canvas_unref(canvas_);
    canvas_ = nullptr;
    if (outputMode == OutputMode::kSixels) {
      // Whole bands of six rows, as terminals draw sixel images: the rest
      // of the last row of cells stays black.
      const int height = place_.rows * place_.cellHeight;
      sixels_.SetSize(place_.columns * place_.cellWidth, std::max(6, height - height % 6));
      return true;
    }
    ChafaCanvasConfig* config = chafa_canvas_config_new();
    chafa_canvas_config_set_geometry(config, place_.columns, place_.rows);
    if (outputMode == OutputMode::kSymbols) {
      chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SYMBOLS);
      chafa_canvas_config_set_canvas_mode(config, capabilities.truecolor
                                                      ? CHAFA_CANVAS_MODE_TRUECOLOR
                                                      : CHAFA_CANVAS_MODE_INDEXED_240);
      // Attributes carried from cell to cell, but no repeat sequences,
      // which not every terminal knows.
      chafa_canvas_config_set_optimizations(config, CHAFA_OPTIMIZATION_REUSE_ATTRIBUTES);
    } else {
      // Kitty scales an image to the cells it is given: one near the
      // intro's own width is enough, and a quarter of the bytes of one at
      // the terminal's pixels. The cells keep their shape.
      chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_KITTY);
      chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
      const int width = std::max(1, (kScreenWidth + place_.columns - 1) / place_.columns);
      const int height =
          std::max(1, (width * place_.cellHeight + place_.cellWidth / 2) / place_.cellWidth);
      chafa_canvas_config_set_cell_geometry(config, width, height);
      chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
    }
    canvas_ = chafa_canvas_new(config);
    chafa_canvas_config_unref(config);
    if (outputMode == OutputMode::kSymbols) {
      // The cells exist once the canvas has been drawn on.
      const uint32_t black = 0xFF000000u;
      chafa_canvas_draw_all_pixels(canvas_, CHAFA_PIXEL_BGRA8_UNASSOCIATED,
                                   reinterpret_cast<const guint8*>(&black), 1, 1, 4);
      for (int y = 0; y < place_.rows; ++y) {
        for (int x = 0; x < place_.columns; ++x)
          chafa_canvas_set_char_at(canvas_, x, y, kUpperHalf);
      }
    }
    return true;
  }

  // The bytes that show one frame: none when it is the one on the screen.
  void Draw(const DisplayRecord& frame, bool clear, std::string& out) {
    out.clear();
    if (!clear && shown_ && std::memcmp(&frame, &last_, sizeof frame) == 0) return;
    last_ = frame;
    shown_ = true;
    if (outputMode == OutputMode::kSixels) {
      if (capabilities.synchronized) out += kSyncBegin;
      if (clear) out += kBlackScreen;
      MoveTo(place_.row, place_.column, out);
      sixels_.Encode(frame, out);
      if (capabilities.synchronized) out += kSyncEnd;
      return;
    }
    FramePixels(frame.video, frame.palette, pixels_);
    if (outputMode == OutputMode::kSymbols) {
      HalfBlocks();
    } else {
      chafa_canvas_draw_all_pixels(canvas_, CHAFA_PIXEL_BGRA8_UNASSOCIATED,
                                   reinterpret_cast<const guint8*>(pixels_), kScreenWidth,
                                   kScreenHeight, kScreenWidth * 4);
    }
    GString* printed = chafa_canvas_print(canvas_, termInfo_);
    if (capabilities.synchronized) out += kSyncBegin;
    if (outputMode == OutputMode::kKitty) out += kKittyDeleteImages;
    if (clear) out += kBlackScreen;
    if (outputMode == OutputMode::kSymbols) {
      // One row at a time, each at its own place: chafa ends rows with a
      // line feed, which raw output would not bring back to the left.
      int row = 0;
      size_t start = 0;
      const std::string_view text(printed->str, printed->len);
      while (start <= text.size() && row < place_.rows) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        MoveTo(place_.row + row, place_.column, out);
        out.append(text.substr(start, end - start));
        start = end + 1;
        ++row;
      }
      out += "\x1b[0m";
    } else {
      MoveTo(place_.row, place_.column, out);
      out.append(printed->str, printed->len);
    }
    if (capabilities.synchronized) out += kSyncEnd;
    g_string_free(printed, TRUE);
  }

 private:
  // Symbols: every cell an upper half block, its colours the means of the
  // intro's pixels under the cell's upper and lower half, which chafa
  // prints (quantized to 240 colours where the terminal has no more). A
  // fraction of the work of chafa's own choice among many symbols, which
  // would take some 10 ms a frame at 80 x 30 cells, and every cell keeps
  // the mean colour of its area.
  void HalfBlocks() {
    const int halves = place_.rows * 2;
    for (int y = 0; y < place_.rows; ++y) {
      const int top = 2 * y * kScreenHeight / halves;
      const int middle = std::max(top + 1, (2 * y + 1) * kScreenHeight / halves);
      const int bottom = std::max(middle + 1, (2 * y + 2) * kScreenHeight / halves);
      for (int x = 0; x < place_.columns; ++x) {
        const int left = x * kScreenWidth / place_.columns;
        const int right = std::max(left + 1, (x + 1) * kScreenWidth / place_.columns);
        chafa_canvas_set_colors_at(canvas_, x, y, Mean(left, right, top, middle),
                                   Mean(left, right, middle, std::min(bottom, kScreenHeight)));
      }
    }
  }

  // The mean of the pixels in [left, right) x [top, bottom), as 0xRRGGBB.
  int Mean(int left, int right, int top, int bottom) const {
    if (bottom <= top) bottom = top + 1;
    if (bottom > kScreenHeight) {
      bottom = kScreenHeight;
      top = std::min(top, bottom - 1);
    }
    uint32_t red = 0;
    uint32_t green = 0;
    uint32_t blue = 0;
    for (int py = top; py < bottom; ++py) {
      const uint32_t* row = pixels_ + py * kScreenWidth;
      for (int px = left; px < right; ++px) {
        red += (row[px] >> 16) & 0xFF;
        green += (row[px] >> 8) & 0xFF;
        blue += row[px] & 0xFF;
      }
    }
    const uint32_t count = static_cast<uint32_t>((bottom - top) * (right - left));
    return static_cast<int>((red + count / 2) / count << 16 | (green + count / 2) / count << 8 |
                            (blue + count / 2) / count);
  }

  static void MoveTo(int row, int column, std::string& out) {
    char move[32];
    std::snprintf(move, sizeof move, "\x1b[%d;%dH", row + 1, column + 1);
    out += move;
  }

  ChafaTermInfo* termInfo_ = nullptr;
  ChafaCanvas* canvas_ = nullptr;
  CellPlacement place_;
  bool placed_ = false;
  SixelPicture sixels_;
  DisplayRecord last_{};  // the frame on the screen, once `shown_`
  bool shown_ = false;
  uint32_t pixels_[kScreenBytes];
};

void Run() {
  // Named, so that a test can tell it is waiting for a frame.
  pthread_setname_np(pthread_self(), "novaris-writer");
  auto drawer = std::make_unique<Drawer>();
  auto frame = std::make_unique<DisplayRecord>();
  std::string bytes;
  bool first = true;
  for (;;) {
    uint32_t number = 0;
    {
      std::unique_lock<std::mutex> hold(shared->lock);
      shared->changed.wait(hold, [] { return shared->fresh || shared->stop; });
      if (shared->stop) return;
      *frame = shared->frame;
      number = shared->frameNumber;
      shared->fresh = false;
    }
    const bool moved = resized.exchange(false);
    const bool placedAnew = drawer->Place();
    drawer->Draw(*frame, first || moved || placedAnew, bytes);
    first = false;
    if (!WriteFrame(bytes)) return;
    if (stampLines) {
      std::fprintf(stderr, "novaris-stamp shown %u %lld %zu\n", number,
                   static_cast<long long>(NowNs()), bytes.size());
    }
  }
}

}  // namespace

void PictureWriterStart(OutputMode mode, const Capabilities& caps, bool stamping) {
  if (shared != nullptr) return;
  outputMode = mode;
  capabilities = caps;
  stampLines = stamping;
  failed.store(false);
  abandonAtNs.store(INT64_MAX);
  shared = new Shared;
  // One thread of chafa's own per frame: the pictures are small, and
  // waking a pool of one thread per core for each frame costs more in the
  // kernel than it saves. Its large buffers, made and freed every frame,
  // stay in the heap rather than being mapped and cleared anew each time.
  chafa_set_n_threads(1);
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
  // Signals go to the main thread, whose waits they wake.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &previous);
  thread = std::thread(Run);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void PictureWriterOffer(uint32_t frame) {
  if (shared == nullptr) return;
  {
    std::lock_guard<std::mutex> hold(shared->lock);
    MachineRecordDisplay(&shared->frame);
    shared->frameNumber = frame;
    shared->fresh = true;
  }
  shared->changed.notify_one();
}

void PictureWriterResize() { resized.store(true); }

void PictureWriterStop(int graceMs) {
  if (shared == nullptr) return;
  abandonAtNs.store(NowNs() + int64_t{graceMs} * 1'000'000);
  {
    std::lock_guard<std::mutex> hold(shared->lock);
    shared->stop = true;
  }
  shared->changed.notify_one();
  thread.join();
  delete shared;
  shared = nullptr;
}

bool PictureWriterFailed() { return failed.load(); }
