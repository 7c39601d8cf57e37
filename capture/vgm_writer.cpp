#include "capture/vgm_writer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>

#include "capture/card_log.h"
#include "capture/dro_writer.h"
#include "capture/failure.h"
#include "capture/vgm_tag.h"
#include "platform/host.h"

namespace {

// The header of version 1.51, the first with the YM3812: 128 bytes, the
// fields this log uses at their offsets, every other chip's clock 0.
constexpr uint32_t kVersion = 0x151;
constexpr size_t kHeaderBytes = 0x80;
constexpr size_t kEofAt = 0x04;  // each offset field counts from its own place
constexpr size_t kVersionAt = 0x08;
constexpr size_t kGd3At = 0x14;
constexpr size_t kSamplesAt = 0x18;
constexpr size_t kLoopAt = 0x1C;
constexpr size_t kLoopSamplesAt = 0x20;
constexpr size_t kDataAt = 0x34;
constexpr size_t kYm3812ClockAt = 0x50;
constexpr uint32_t kYm3812Clock = 3'579'545;  // the AdLib's crystal, in Hz
constexpr int kVgmSampleRate = 44'100;
static_assert(kMusicSampleRate == kVgmSampleRate, "the card's clock is the format's");

// Commands.
constexpr uint8_t kWriteYm3812 = 0x5A;  // register, value
constexpr uint8_t kWait = 0x61;         // 16-bit count of samples
constexpr uint8_t kWaitFew = 0x70;      // + n - 1: 1 to 16 samples
constexpr uint8_t kEndOfData = 0x66;
constexpr uint64_t kLongestWait = 0xFFFF;
constexpr uint64_t kFewestSamples = 16;

constexpr uint32_t kGd3Version = 0x100;
constexpr size_t kFlushBytes = 1 << 16;
// The most that goes into the pending bytes past a flush's worth: a later
// start's opening (three bytes a register), a write and a wait.
constexpr size_t kEndRoom = 4096;

// The bytes of the waits that cover `gap` samples, as WaitTo writes them.
uint64_t WaitBytes(uint64_t gap) {
  const uint64_t rest = gap % kLongestWait;
  return gap / kLongestWait * 3 + (rest == 0 ? 0 : rest <= kFewestSamples ? 1 : 3);
}

void Put32(uint8_t* at, uint64_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

void Append32(std::vector<uint8_t>& bytes, uint64_t value) {
  uint8_t four[4];
  Put32(four, value);
  bytes.insert(bytes.end(), four, four + 4);
}

// "Gd3 ", its version, the texts' length, then each text in UTF-16LE
// with a 0 after it.
std::vector<uint8_t> Gd3Tag() {
  std::vector<uint8_t> texts;
  for (const std::u16string& field : VgmTagFields()) {
    for (char16_t c : field) {
      texts.push_back(static_cast<uint8_t>(c));
      texts.push_back(static_cast<uint8_t>(c >> 8));
    }
    texts.insert(texts.end(), {0, 0});
  }
  std::vector<uint8_t> tag{'G', 'd', '3', ' '};
  Append32(tag, kGd3Version);
  Append32(tag, texts.size());
  tag.insert(tag.end(), texts.begin(), texts.end());
  return tag;
}

}  // namespace

VgmWriter::~VgmWriter() { StopObserving(); }

void VgmWriter::StopObserving() {
  if (observing_) StopListeningToCard(&log_);
  observing_ = false;
}

bool VgmWriter::Open() {
  if (!file_.Open(path_)) return false;
  for (uint8_t reg : DroWriter::Registers()) logged_[reg] = true;
  hold_ = !file_.Seekable();
  tag_ = Gd3Tag();
  // Room for a flush's worth and what the end adds, so that the end, which
  // comes after other outputs may have taken their names, allocates nothing.
  pending_.reserve(kFlushBytes + kEndRoom);
  // The header as it will be, its fields zero for now; Commit fills them
  // in. A file held to the end gets its first bytes now all the same, so
  // that one that takes nothing fails before the run.
  std::array<uint8_t, kHeaderBytes> header{'V', 'g', 'm', ' '};
  if (!file_.Write(header.data(), hold_ ? 4 : header.size())) return false;
  log_.write = [this](uint64_t clock, uint8_t reg, uint8_t value) { Add(clock, reg, value); };
  log_.passBegins = [this](uint64_t clock) { PassBegins(clock); };
  ListenToCard(&log_);
  observing_ = true;
  return true;
}

bool VgmWriter::Finish(const RunEnd& /*end*/) {
  // The run has ended whole, so the card's state is there to ask.
  return Commit(FmCardSampleClock());
}

void VgmWriter::Fail() {
  StopObserving();
  file_.Abandon();
}

void VgmWriter::WaitTo(uint64_t sample) {
  while (sample > sample_) {
    if (!hold_ && pending_.size() >= kFlushBytes) Flush();
    const uint64_t gap = std::min(sample - sample_, kLongestWait);
    if (gap <= kFewestSamples) {
      Put(static_cast<uint8_t>(kWaitFew + gap - 1));
    } else {
      Put(kWait);
      Put(static_cast<uint8_t>(gap));
      Put(static_cast<uint8_t>(gap >> 8));
    }
    sample_ += gap;
  }
}

uint64_t VgmWriter::OpeningBytes() const {
  if (!opening_) return 0;
  return 3 * static_cast<uint64_t>(std::count(std::begin(held_), std::end(held_), true));
}

// The card's state at a later start, in register order, at sample 0.
void VgmWriter::WriteOpening() {
  if (!opening_) return;
  for (int reg = 0; reg < 256; ++reg) {
    if (!held_[reg]) continue;
    Put(kWriteYm3812);
    Put(static_cast<uint8_t>(reg));
    Put(value_[reg]);
  }
  opening_ = false;
}

// The log brought to `clock`: what comes at that moment starts here, unless
// something came at it already.
void VgmWriter::At(uint64_t clock) {
  WriteOpening();
  if (timed_ && clock == lastClock_) return;
  WaitTo(clock - startClock_);
  timed_ = true;
  lastClock_ = clock;
  lastOffset_ = DataBytes();
}

void VgmWriter::Begin(const RecordingStart& start) {
  begun_ = true;
  startClock_ = start.soundClock;
  opening_ = start.frame > 1;
}

void VgmWriter::Add(uint64_t clock, uint8_t reg, uint8_t value) {
  if (failed_ || !logged_[reg]) return;
  if (!begun_ || clock < startClock_) {
    held_[reg] = true;
    value_[reg] = value;
    return;
  }
  At(clock);
  Put(kWriteYm3812);
  Put(reg);
  Put(value);
  if (!hold_ && pending_.size() >= kFlushBytes) Flush();
}

void VgmWriter::PassBegins(uint64_t clock) {
  if (failed_ || !begun_ || clock < startClock_ || passCount_ == 2) return;
  // The writes of the pass's first moment have come already: it starts
  // before them.
  At(clock);
  passes_[passCount_++] = {clock - startClock_, lastOffset_};
}

bool VgmWriter::Flush() {
  if (!failed_ && !pending_.empty() && !file_.Write(pending_.data(), pending_.size())) {
    failed_ = true;
  }
  written_ += pending_.size();
  pending_.clear();
  return !failed_;
}

bool VgmWriter::Commit(uint64_t endClock) {
  StopObserving();
  if (failed_) return false;
  // What is still to come, the opening if no write came, the wait to the
  // end and the end itself, counted first: a log held to the end writes
  // its header before them.
  const uint64_t samples = endClock - std::min(endClock, startClock_);
  const uint64_t gd3 = kHeaderBytes + DataBytes() + OpeningBytes() +
                       WaitBytes(samples - std::min(samples, sample_)) + 1;
  const uint64_t size = gd3 + tag_.size();
  if (size > 0xFFFFFFFFu || samples > 0xFFFFFFFFu) {
    ReportWriteFailure(file_.path(), "the log outgrows the VGM format's counts");
    return false;
  }
  std::array<uint8_t, kHeaderBytes> header{'V', 'g', 'm', ' '};
  Put32(&header[kEofAt], size - kEofAt);
  Put32(&header[kVersionAt], kVersion);
  Put32(&header[kGd3At], gd3 - kGd3At);
  Put32(&header[kSamplesAt], samples);
  // The loop: the first pass that begins in the recording and ends in it.
  if (passCount_ == 2) {
    Put32(&header[kLoopAt], kHeaderBytes + passes_[0].offset - kLoopAt);
    Put32(&header[kLoopSamplesAt], samples - passes_[0].sample);
  }
  Put32(&header[kDataAt], kHeaderBytes - kDataAt);
  Put32(&header[kYm3812ClockAt], kYm3812Clock);
  if (hold_) {
    // The header, then what was held; from here on it goes as it comes.
    if (!file_.Write(header.data() + 4, header.size() - 4) || !Flush()) return false;
    hold_ = false;
  }
  WriteOpening();
  WaitTo(samples);
  Put(kEndOfData);
  if (!Flush() || !file_.Write(tag_.data(), tag_.size())) return false;
  if (file_.Seekable() && !file_.WriteAt(header.data(), header.size(), 0)) return false;
  return file_.Commit();
}
