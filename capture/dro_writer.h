// The --dro output: every register write the card receives, timed on its
// sample clock, as a DOSBox Raw OPL 2.0 file for one OPL2, which OPL
// players (Debian's adplay among them) play.
//
// The file starts at the recording's start, so that it lines up with the
// WAV: the time before the song's first write is an opening delay. A
// recording that starts later (--from) opens with the registers as the
// card holds them then. Writes to
// the timer registers (2-4) belong to the search for the card and make no
// sound; they are left out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "capture/card_log.h"
#include "capture/output.h"
#include "capture/output_file.h"

class DroWriter : public CaptureOutput {
 public:
  explicit DroWriter(std::string path) : path_(std::move(path)) {}
  ~DroWriter() override;
  DroWriter(const DroWriter&) = delete;
  DroWriter& operator=(const DroWriter&) = delete;

  // Makes the file and starts recording the machine's card. False
  // (reported) on failure.
  bool Open() override;
  // From here on the writes are logged, timed from `start`.
  void Begin(const RecordingStart& start) override;
  // Ends the log at the card's clock now, the run's end.
  bool Finish(const RunEnd& end) override;
  void Fail() override;

  // One write at the card's clock (samples since the run began); called
  // under the card's lock, so it only records. Before the recording starts
  // it is only kept as the register's value.
  void Add(uint64_t clock, uint8_t reg, uint8_t value);
  // Stops recording the card, ends the log at `endClock` (the run's length
  // in samples), fills in the header and gives the file its name.
  bool Commit(uint64_t endClock);

  // The registers of one OPL2 that hold something, in the file's code map.
  static const std::vector<uint8_t>& Registers();

 private:
  void DelayTo(uint64_t ms);
  void WriteOpening();
  void Put(uint8_t code, uint8_t value);
  bool Flush();

  void StopObserving();

  std::string path_;
  OutputFile file_;
  CardLog log_;
  bool observing_ = false;
  uint8_t codeOf_[256] = {};  // the code map's index of each register, 0xFF: none
  std::vector<uint8_t> pending_;
  uint64_t pairs_ = 0;
  uint64_t ms_ = 0;  // the time the log has reached
  bool failed_ = false;
  // Before the recording starts: the registers written and their values.
  bool begun_ = false;
  bool opening_ = false;  // the kept registers are still to be written
  uint64_t startClock_ = 0;
  bool held_[256] = {};
  uint8_t value_[256] = {};
};
