// The --vgm output: the card's register writes as a VGM 1.51 log for one
// YM3812 (the AdLib's OPL2), each at its sample on the card's own clock of
// 44,100 Hz, which is the format's, so every wait is exact. A GD3 tag
// names the track, the intro, the system and the makers (vgm_tag.h).
//
// It holds the same writes as the --dro log: from the recording's start
// (an opening wait before the song's first write, so that it lines up with
// the WAV; a later start opens with the registers as the card holds them
// then), without the timer registers, whose writes belong to the search
// for the card.
//
// The loop point: the song plays its pass over and over, and a pass begins
// at MusicStart and in the tick whose row sends play back in the order list
// (the machine tells, music_inspect.h). The log loops from the first pass
// that starts in the recording and ends in it too, before that tick's
// writes; a player then plays the song for ever. A recording that holds no
// whole pass has no loop point.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "capture/card_log.h"
#include "capture/output.h"
#include "capture/output_file.h"

class VgmWriter : public CaptureOutput {
 public:
  explicit VgmWriter(std::string path) : path_(std::move(path)) {}
  ~VgmWriter() override;
  VgmWriter(const VgmWriter&) = delete;
  VgmWriter& operator=(const VgmWriter&) = delete;

  // Makes the file and starts recording the machine's card. False
  // (reported) on failure.
  bool Open() override;
  // From here on the writes are logged, timed from `start`.
  void Begin(const RecordingStart& start) override;
  // Ends the log at the card's clock now, the run's end.
  bool Finish(const RunEnd& end) override;
  void Fail() override;

  // One write at the card's clock (samples since power-on); called under
  // the card's lock, so it only records. Before the recording starts it is
  // only kept as the register's value.
  void Add(uint64_t clock, uint8_t reg, uint8_t value);
  // A pass of the song begins at `clock`, after that moment's writes.
  void PassBegins(uint64_t clock);
  // Stops recording the card, ends the log at `endClock`, adds the tag,
  // fills in the header and gives the file its name.
  bool Commit(uint64_t endClock);

 private:
  struct Pass {
    uint64_t sample;  // from the recording's start
    uint64_t offset;  // of its first command, in the data
  };

  void At(uint64_t clock);
  void WaitTo(uint64_t sample);
  void WriteOpening();
  uint64_t OpeningBytes() const;
  void Put(uint8_t byte) { pending_.push_back(byte); }
  uint64_t DataBytes() const { return written_ + pending_.size(); }
  bool Flush();
  void StopObserving();

  std::string path_;
  OutputFile file_;
  CardLog log_;
  bool observing_ = false;
  // A file that cannot seek (a pipe) gets its header only at the end, so
  // the whole log waits in memory until then (a few MB an hour).
  bool hold_ = false;
  std::vector<uint8_t> tag_;  // made as the file opens: the end allocates nothing
  bool logged_[256] = {};
  std::vector<uint8_t> pending_;
  uint64_t written_ = 0;  // data bytes already in the file
  uint64_t sample_ = 0;   // the time the log has reached
  bool failed_ = false;
  // The moment of the latest write, and where its commands start.
  bool timed_ = false;
  uint64_t lastClock_ = 0;
  uint64_t lastOffset_ = 0;
  // The first two passes that begin in the recording.
  Pass passes_[2] = {};
  int passCount_ = 0;
  // Before the recording starts: the registers written and their values.
  bool begun_ = false;
  bool opening_ = false;  // the kept registers are still to be written
  uint64_t startClock_ = 0;
  bool held_[256] = {};
  uint8_t value_[256] = {};
};
