#include "capture/png_series.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "capture/failure.h"
#include "capture/output_file.h"
#include "capture/png_writer.h"
#include "hosts/shared/scaled_frame.h"
#include "platform/host.h"

PngSeries::~PngSeries() { Fail(); }

namespace {

// Whether `name` is one of the series' own: frame-NNNNNN.png.
bool IsFrameName(const std::string& name) {
  constexpr size_t kLength = sizeof "frame-000000.png" - 1;
  if (name.size() < kLength || name.rfind("frame-", 0) != 0) return false;
  // For frame-000123.png, 16 characters less 10 leave 6 digits, so the first non-digit must be at
  // 12, the dot. Longer numbers pass too, as %06u widens beyond 999999.
  const size_t digits = name.size() - 6 - 4;
  if (name.compare(name.size() - 4, 4, ".png") != 0) return false;
  return name.find_first_not_of("0123456789", 6) == 6 + digits;
}

}  // namespace

void PngSeries::NoteEarlierFrames() const {
  std::error_code error;
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_, error)) {
    if (IsFrameName(entry.path().filename().string())) ++count;
  }
  if (count == 0) return;
  std::fprintf(stderr,
               "novaris-capture: %s already holds %zu frame-*.png from another run: this run's "
               "frames replace those of the same number, the others stay\n",
               dir_.c_str(), count);
}

bool PngSeries::Open() {
  std::error_code error;
  // The folders this run makes, the deepest first: a run that names no
  // picture takes them away again.
  made_.clear();
  for (std::filesystem::path folder = dir_;
       !folder.empty() && !std::filesystem::exists(folder, error); folder = folder.parent_path()) {
    made_.push_back(folder);
    if (folder == folder.parent_path()) break;
  }
  std::filesystem::create_directories(dir_, error);
  if (!error && !std::filesystem::is_directory(dir_, error)) {
    error = std::make_error_code(std::errc::not_a_directory);
  }
  if (error) {
    ReportWriteFailure(dir_, error.message());
    return false;
  }
  NoteEarlierFrames();
  const unsigned workers = OrderedWork::DefaultWorkers(16);
  work_ = std::make_unique<OrderedWork>(workers, 4 * workers);
  return true;
}

bool PngSeries::Finish(const RunEnd& /*end*/) {
  work_.reset();  // every picture encoded, written and named
  made_.clear();  // the folder stays, whatever it holds
  return !CaptureFailed();
}

void PngSeries::Fail() {
  abandoned_->store(true);
  work_.reset();
  // Only what is still empty goes: the pictures named before stay.
  for (const std::filesystem::path& folder : made_) {
    std::error_code error;
    if (!std::filesystem::is_empty(folder, error) || error) break;
    std::filesystem::remove(folder, error);
  }
  made_.clear();
}

void PngSeries::AddFrame(const CapturedFrame& captured) {
  const uint32_t frame = captured.number;
  if (work_ == nullptr || frame % every_ != 0) return;
  struct Picture {
    std::shared_ptr<DisplayRecord> frame;
    OutputFile file;
    bool written = false;
    std::string failure;  // why it was not written, reported in frame order
  };
  auto picture = std::make_shared<Picture>();
  // Copied before Submit, because the worker runs later, when the display may already show another
  // frame.
  picture->frame = frames_.CopyOfDisplay();
  picture->file.HoldFailures(&picture->failure);
  char name[32];
  std::snprintf(name, sizeof name, "/frame-%06u.png", frame);
  std::string path = dir_ + name;
  const Size size = size_;
  work_->Submit(
      // Encoded and written on a worker, under the temporary name...
      [picture, size, path, abandoned = abandoned_] {
        if (CaptureFailed() || abandoned->load()) return;
        std::vector<uint8_t> png;
        if (size.width == 0) {
          png = EncodeFramePng(picture->frame->video, picture->frame->palette);
        } else {
          std::vector<uint32_t> pixels(static_cast<size_t>(size.width) *
                                       static_cast<size_t>(size.height));
          SharpScaledDisplay(picture->frame->video, picture->frame->palette, size.width,
                             size.height, pixels.data());
          png = EncodeRgbPng(pixels.data(), size.width, size.height);
        }
        // Released before the write, as the picture itself lives on until its turn to be named
        // comes.
        picture->frame.reset();  // back to the pool
        if (png.empty()) {
          picture->failure = "the PNG could not be encoded";
          return;
        }
        picture->written = picture->file.Open(path) && picture->file.Write(png.data(), png.size());
      },
      // ...and named in frame order: a failure is reported here, so that
      // the frame it names is the first not written, every one before it
      // being on disk.
      [picture, path, abandoned = abandoned_] {
        // A job skipped by its first half has written false and no failure text, so it passes
        // through here without a report.
        if (!CaptureFailed() && !abandoned->load()) {
          if (picture->written && !picture->file.Commit()) picture->written = false;
          if (!picture->written && !picture->failure.empty()) {
            ReportWriteFailure(path, picture->failure);
          }
        }
        // After a successful Commit this changes nothing; otherwise it closes the file and removes
        // what was written.
        picture->file.Abandon();
      });
}
