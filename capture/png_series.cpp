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

bool PngSeries::Open(const std::string& dir, uint32_t every, Size size, OrderedWork* work) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (!error && !std::filesystem::is_directory(dir, error)) {
    error = std::make_error_code(std::errc::not_a_directory);
  }
  if (error) {
    ReportWriteFailure(dir, error.message());
    return false;
  }
  dir_ = dir;
  every_ = every;
  size_ = size;
  work_ = work;
  return true;
}

void PngSeries::Add(uint32_t frame) {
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
      [picture, size, path] {
        if (CaptureFailed()) return;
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
      [picture] {
        if (picture->written && !CaptureFailed()) picture->file.Commit();
        picture->file.Abandon();
      });
}
