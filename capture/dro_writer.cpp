/*
 * Turns the card's register writes into a DRO file of two-byte pairs, each a register or delay
 * code and its value. Open writes a provisional header and starts listening; until the start given
 * to Begin, writes only update a picture of the card's registers. Later ones are appended with the
 * delays between them, through a buffer that is flushed as it fills. Finish adds the last delay
 * and fills in the header's counts, while Fail drops the file.
 */
#include "capture/dro_writer.h"

#include <algorithm>
#include <cstring>

#include "capture/card_log.h"
#include "capture/failure.h"
#include "platform/card_observer.h"
#include "platform/host.h"

namespace {

// Header: "DBRAWOPL", version 2.0, pairs, milliseconds, hardware 0 (OPL2),
// format 0 (interleaved), compression 0, the two delay codes, the code map.
constexpr size_t kFixedHeaderBytes = 26;
constexpr size_t kFlushBytes = 1 << 16;

// Rounds to the nearest millisecond. Callers convert the whole time since the start, not each gap,
// so rounding errors do not add up.
uint64_t SamplesToMs(uint64_t samples) {
  return (samples * 1000 + kMusicSampleRate / 2) / kMusicSampleRate;
}

void Put32(uint8_t* at, uint64_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

// A register's place in this list is its code in the file, so the same order serves codeOf_ and
// the header's map. Codes must stay below 0xFF, which marks a register without one.
const std::vector<uint8_t>& DroWriter::Registers() {
  static const std::vector<uint8_t> registers = [] {
    std::vector<uint8_t> list{kOplWaveformEnable, kOplNoteSelect};
    for (uint8_t base : kOplOperatorGroups) {
      for (int offset = 0; offset < kOplOperatorOffsets; ++offset) {
        if (OplOperatorExists(offset)) list.push_back(static_cast<uint8_t>(base + offset));
      }
    }
    for (uint8_t base : kOplChannelGroups) {
      for (int channel = 0; channel < kOplChannels; ++channel) {
        list.push_back(static_cast<uint8_t>(base + channel));
      }
    }
    list.push_back(kOplRhythm);
    return list;
  }();
  return registers;
}

// The card's observers hold a pointer to log_, so listening must end before it is destroyed.
DroWriter::~DroWriter() { StopObserving(); }

void DroWriter::StopObserving() {
  if (observing_) StopListeningToCard(&log_);
  observing_ = false;
}

bool DroWriter::Open() {
  if (!file_.Open(path_)) return false;
  const std::vector<uint8_t>& registers = Registers();
  std::memset(codeOf_, 0xFF, sizeof codeOf_);
  for (size_t i = 0; i < registers.size(); ++i) codeOf_[registers[i]] = static_cast<uint8_t>(i);
  // The header as it will be, counts zero for now; Commit fills them in.
  std::vector<uint8_t> header(kFixedHeaderBytes + registers.size());
  std::memcpy(header.data(), "DBRAWOPL", 8);
  header[8] = 2;   // version 2.0: major and minor, 16 bits each
  header[20] = 0;  // one OPL2
  header[23] = static_cast<uint8_t>(registers.size());      // short delay code
  header[24] = static_cast<uint8_t>(registers.size() + 1);  // long delay code
  header[25] = static_cast<uint8_t>(registers.size());
  std::memcpy(header.data() + kFixedHeaderBytes, registers.data(), registers.size());
  if (!file_.Write(header.data(), header.size())) return false;
  // Set only once the code map and header are done, as Add may run as soon as listening starts. It
  // captures this, so the writer must stay at its address while observing.
  log_.write = [this](uint64_t clock, uint8_t reg, uint8_t value) { Add(clock, reg, value); };
  ListenToCard(&log_);
  observing_ = true;
  return true;
}

bool DroWriter::Finish(const RunEnd& /*end*/) {
  // The run has ended whole, so the card's state is there to ask.
  return Commit(FmCardSampleClock());
}

void DroWriter::Fail() {
  // Listening ends first, so that no late write is flushed into an abandoned file.
  StopObserving();
  file_.Abandon();
}

void DroWriter::Put(uint8_t code, uint8_t value) {
  pending_.push_back(code);
  pending_.push_back(value);
  ++pairs_;
}

// Delays in whole milliseconds: short ones of 1-256 ms, long ones of
// 256-65,536 ms in steps of 256.
void DroWriter::DelayTo(uint64_t ms) {
  const auto shortCode = static_cast<uint8_t>(Registers().size());
  while (ms > ms_) {
    const uint64_t gap = ms - ms_;
    if (gap >= 256) {
      // A gap of 700 ms becomes a long delay of 2 steps (value 1, 512 ms) and then a short one of
      // 188 ms (value 187). The cap of 256 steps keeps the value within a byte.
      const uint64_t steps = std::min<uint64_t>(gap / 256, 256);
      Put(static_cast<uint8_t>(shortCode + 1), static_cast<uint8_t>(steps - 1));
      ms_ += steps * 256;
    } else {
      Put(shortCode, static_cast<uint8_t>(gap - 1));
      ms_ += gap;
    }
  }
}

// The card's state at a later start, in register order.
void DroWriter::WriteOpening() {
  if (!opening_) return;
  for (int reg = 0; reg < 256; ++reg) {
    if (held_[reg]) Put(codeOf_[reg], value_[reg]);
  }
  opening_ = false;
}

void DroWriter::Begin(const RecordingStart& start) {
  begun_ = true;
  startClock_ = start.soundClock;
  // A recording from the first frame needs no opening state.
  opening_ = start.frame > 1;
}

void DroWriter::Add(uint64_t clock, uint8_t reg, uint8_t value) {
  if (failed_ || codeOf_[reg] == 0xFF) return;
  // Only the last value of each register before the start is kept.
  if (!begun_ || clock < startClock_) {
    held_[reg] = true;
    value_[reg] = value;
    return;
  }
  // The held state goes before the first delay, so it applies at time zero.
  WriteOpening();
  DelayTo(SamplesToMs(clock - startClock_));
  Put(codeOf_[reg], value);
  if (pending_.size() >= kFlushBytes) Flush();
}

bool DroWriter::Flush() {
  if (!failed_ && !pending_.empty() && !file_.Write(pending_.data(), pending_.size())) {
    failed_ = true;
  }
  // Emptied after a failure too; failed_ then stays set and Add ignores further writes.
  pending_.clear();
  return !failed_;
}

bool DroWriter::Commit(uint64_t endClock) {
  StopObserving();
  // Still needed here when no write came after the start.
  WriteOpening();
  // The min makes an end before the start a zero delay instead of an unsigned wrap.
  DelayTo(SamplesToMs(endClock - std::min(endClock, startClock_)));
  if (!Flush()) return false;
  if (pairs_ > 0xFFFFFFFFu || ms_ > 0xFFFFFFFFu) {
    ReportWriteFailure(file_.path(), "the log outgrows the DRO format's counts");
    return false;
  }
  uint8_t counts[8];
  Put32(counts, pairs_);
  Put32(counts + 4, ms_);
  // The pair count sits at byte 12, after the signature and version, and the length in
  // milliseconds at 16. Output that cannot seek keeps the zeros from Open.
  if (file_.Seekable() && !file_.WriteAt(counts, sizeof counts, 12)) return false;
  return file_.Commit();
}
