/*
 * Keeps every second frame, scales and encodes it as a lossy WebP image in a worker job, and joins
 * the images in frame order into one looping animation. A frame's length is known only once the
 * next kept frame arrives, so one encoded frame waits in the state until then or until Finish.
 * Open has to succeed first, since it makes the mux and the work queue. Finish drains the queue,
 * pushes the waiting frame, then assembles and writes the file. After a failure the shared flag
 * stops further pushes.
 */
#include "capture/webp_writer.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <vector>

#include "capture/failure.h"
#include "capture/frame_pool.h"
#include "capture/ordered_work.h"
#include "capture/output_file.h"
#include "capture/ticks.h"
#include "hosts/shared/scaled_frame.h"

namespace {

constexpr int kDefaultWidth = 640, kDefaultHeight = 480;
// Lossy at this quality keeps the text band readable and the texture's
// noise near; effort 4 of 6.
constexpr float kQuality = 80;
constexpr int kMethod = 4;

}  // namespace

struct WebpWriter::State {
  std::string path;
  int width = kDefaultWidth, height = kDefaultHeight;
  OutputFile file;
  WebPMux* mux = nullptr;
  FramePool frames;
  std::unique_ptr<OrderedWork> work;
  std::atomic<bool> failed{false};
  uint64_t handed = 0;
  // On the writing thread: the last frame encoded, pushed once its length
  // is known.
  std::vector<uint8_t> pending;
  bool hasPending = false;
  int64_t pendingTick = 0;

  ~State() {
    // The jobs hold a bare pointer to this State, so the work goes before the mux and before
    // `pending`, which is declared later and would otherwise be destroyed first.
    work.reset();
    WebPMuxDelete(mux);
  }
  bool Fail(const std::string& reason) {
    // The exchange lets only the first failure report. WebpWriter::Fail sets the flag without a
    // report, which also silences errors that follow it.
    if (!failed.exchange(true) && !CaptureFailed()) ReportWriteFailure(path, reason);
    return false;
  }
  bool PushPending(int64_t untilTick);
};

// On a worker: one frame scaled and encoded; empty on failure.
std::vector<uint8_t> EncodeFrame(const DisplayRecord& record, int width, int height) {
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
  SharpScaledDisplay(record.video, record.palette, width, height, pixels.data());
  WebPConfig config;
  WebPPicture picture;
  if (!WebPConfigPreset(&config, WEBP_PRESET_DEFAULT, kQuality) || !WebPPictureInit(&picture)) {
    return {};
  }
  config.method = kMethod;
  picture.width = width;
  picture.height = height;
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &writer;
  std::vector<uint8_t> encoded;
  // 0xFFRRGGBB words are B, G, R, A in memory.
  if (WebPPictureImportBGRA(&picture, reinterpret_cast<const uint8_t*>(pixels.data()), width * 4) &&
      WebPEncode(&config, &picture)) {
    encoded.assign(writer.mem, writer.mem + writer.size);
  }
  WebPPictureFree(&picture);
  WebPMemoryWriterClear(&writer);
  return encoded;
}

bool WebpWriter::State::PushPending(int64_t untilTick) {
  // With nothing waiting, as at the first kept frame, this succeeds unless the writer has failed.
  if (!hasPending || failed.load()) return !failed.load();
  hasPending = false;
  WebPMuxFrameInfo frame{};
  frame.bitstream.bytes = pending.data();
  frame.bitstream.size = pending.size();
  frame.id = WEBP_CHUNK_ANMF;
  frame.dispose_method = WEBP_MUX_DISPOSE_NONE;
  frame.blend_method = WEBP_MUX_NO_BLEND;
  // Subtracting two rounded absolute times, not rounding each length, keeps rounding errors from
  // adding up. The minimum of 1 keeps a frame from getting no time at all.
  frame.duration =
      static_cast<int>(std::max<int64_t>(Milliseconds(untilTick) - Milliseconds(pendingTick), 1));
  // The 1 makes the mux copy the bytes, so `pending` can be replaced right after.
  const WebPMuxError error = WebPMuxPushFrame(mux, &frame, 1);
  if (error == WEBP_MUX_MEMORY_ERROR) throw std::bad_alloc();
  if (error != WEBP_MUX_OK) return Fail("adding a frame");
  return true;
}

WebpWriter::WebpWriter(std::string path, Size size) : state_(std::make_unique<State>()) {
  state_->path = std::move(path);
  if (size.width != 0) {
    state_->width = size.width;
    state_->height = size.height;
  }
}

WebpWriter::~WebpWriter() = default;

int64_t WebpWriter::Milliseconds(int64_t tick) {
  // A tick equal to kVgaFramesPerKilosecond gives 1,000,000 ms; adding half the divisor rounds to
  // the nearest.
  const int64_t perKilosecond = kVgaFramesPerKilosecond;
  return (tick * 1'000'000 + perKilosecond / 2) / perKilosecond;
}

bool WebpWriter::Open() {
  State& s = *state_;
  if (!s.file.Open(s.path)) return false;
  s.mux = WebPMuxNew();
  if (s.mux == nullptr) throw std::bad_alloc();
  WebPMuxAnimParams animation{};
  animation.bgcolor = 0xFF000000u;
  animation.loop_count = 0;  // for ever
  if (WebPMuxSetCanvasSize(s.mux, s.width, s.height) != WEBP_MUX_OK ||
      WebPMuxSetAnimationParams(s.mux, &animation) != WEBP_MUX_OK) {
    s.Fail("the animation's size");
    s.file.Abandon();
    return false;
  }
  const unsigned workers = OrderedWork::DefaultWorkers(8);
  s.work = std::make_unique<OrderedWork>(workers, 2 * workers + 4);
  return true;
}

void WebpWriter::AddFrame(const CapturedFrame& captured) {
  State* s = state_.get();
  if (s->failed.load() || s->handed++ % 2 != 0) return;
  struct Job {
    std::shared_ptr<DisplayRecord> copy;
    std::vector<uint8_t> encoded;
  };
  auto job = std::make_shared<Job>();
  // Copied before the job is submitted, because the display changes with later frames.
  job->copy = s->frames.CopyOfDisplay();
  const int64_t tick = captured.tick;
  s->work->Submit(
      [s, job] {
        job->encoded = EncodeFrame(*job->copy, s->width, s->height);
        job->copy.reset();
      },
      [s, job, tick] {
        // These steps run in submission order: with ticks 0, 2 and 4 kept, the step for 2 pushes
        // frame 0 with the length from 0 to 2.
        if (s->failed.load()) return;
        if (job->encoded.empty()) {
          s->Fail("encoding a frame");
          return;
        }
        if (!s->PushPending(tick)) return;
        s->pending = std::move(job->encoded);
        s->pendingTick = tick;
        s->hasPending = true;
      });
}

bool WebpWriter::Finish(const RunEnd& end) {
  State* s = state_.get();
  // Null when Open did not get as far as making the queue, or after Fail.
  if (s->work == nullptr) return false;
  // `pending` belongs to the writing thread until the queue is drained.
  s->work->Drain();
  if (!s->PushPending(std::max(end.endTick, s->pendingTick + 1))) return false;
  WebPData assembled;
  WebPDataInit(&assembled);
  const WebPMuxError error = WebPMuxAssemble(s->mux, &assembled);
  if (error == WEBP_MUX_MEMORY_ERROR) throw std::bad_alloc();
  if (error != WEBP_MUX_OK) return s->Fail("assembling the animation");
  const bool written = s->file.Write(assembled.bytes, assembled.size);
  WebPDataClear(&assembled);
  return written && s->file.Commit();
}

void WebpWriter::Fail() {
  state_->failed.store(true);
  state_->work.reset();
  state_->file.Abandon();
}
