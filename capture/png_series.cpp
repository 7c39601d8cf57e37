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
#include "machine/machine.h"

PngSeries::~PngSeries() { Fail(); }

bool PngSeries::Open() {
  std::error_code error;
  std::filesystem::create_directories(dir_, error);
  if (!error && !std::filesystem::is_directory(dir_, error)) {
    error = std::make_error_code(std::errc::not_a_directory);
  }
  if (error) {
    ReportWriteFailure(dir_, error.message());
    return false;
  }
  const unsigned workers = OrderedWork::DefaultWorkers(16);
  work_ = std::make_unique<OrderedWork>(workers, 4 * workers);
  return true;
}

bool PngSeries::Finish(const RunEnd& /*end*/) {
  work_.reset();  // every picture encoded, written and named
  return !CaptureFailed();
}

void PngSeries::Fail() {
  abandoned_->store(true);
  work_.reset();
}

void PngSeries::AddFrame(const CapturedFrame& captured) {
  const uint32_t frame = captured.number;
  if (work_ == nullptr || frame % every_ != 0) return;
  struct Picture {
    std::shared_ptr<DisplayRecord> frame;
    OutputFile file;
    bool written = false;
  };
  auto picture = std::make_shared<Picture>();
  picture->frame = frames_.CopyOfDisplay();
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
        if (png.empty()) {
          ReportWriteFailure(path, "the PNG could not be encoded");
          return;
        }
        picture->written = picture->file.Open(path) && picture->file.Write(png.data(), png.size());
        picture->frame.reset();  // back to the pool
      },
      // ...and named in frame order.
      [picture, abandoned = abandoned_] {
        if (picture->written && !CaptureFailed() && !abandoned->load()) picture->file.Commit();
        picture->file.Abandon();
      });
}
