// The --dump output: one display record per frame, display memory then
// the palette, exactly as the machine holds them.
#pragma once

#include <string>

#include "capture/output.h"
#include "capture/output_file.h"
#include "platform/display_record.h"

class RecordDump : public CaptureOutput {
 public:
  explicit RecordDump(std::string path) : path_(std::move(path)) {}

  bool Open() override { return file_.Open(path_); }
  void AddFrame(const CapturedFrame& frame) override;
  bool Finish(const RunEnd& end) override;
  void Fail() override { file_.Abandon(); }

 private:
  std::string path_;
  OutputFile file_;
  DisplayRecord record_;
};
