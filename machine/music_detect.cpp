// The player's start-up line and the search for a card: the AdLib timer
// test at each port a card may sit at.
#include <cstring>
#include <iterator>

#include "machine/music_inspect.h"
#include "machine/opl_registers.h"
#include "machine/sound.h"
#include "platform/platform.h"

namespace {

constexpr uint16_t kSearchPorts[] = {0x388, 0x218, 0x228, 0x238, 0x248, 0x258, 0x268, 0x288, 0x338};

// Timer 1 loaded with 255 runs out after one count of 80 us. The first wait
// allows a little more, as a program on real hardware would.
constexpr uint32_t kTimer1RunOutUs = 80;
constexpr uint32_t kFirstWaitUs = 100;
// The card's clock only moves when its samples are made. With a sound
// thread that happens in bursts, so after the first wait the test keeps
// waiting in short steps until the clock has covered the run-out time. A
// chip that is there but whose clock does not move within kMaxCardWaitUs
// does not answer.
constexpr uint32_t kPollWaitUs = 1000;
constexpr uint32_t kMaxCardWaitUs = 500'000;

// Waits until the card's clock has covered `microseconds`, and in all at
// least kMusicDetectPortUs, the time the test takes on the PC.
void WaitForCardTime(uint32_t microseconds) {
  const uint64_t start = FmCardSampleClock();
  const uint64_t needed =
      (uint64_t{microseconds} * kFmSampleRate + 999'999) / 1'000'000;  // whole samples
  BiosWait(kFirstWaitUs);
  uint32_t waited = kFirstWaitUs;
  while (FmCardSampleClock() - start < needed && waited < kMaxCardWaitUs) {
    BiosWait(kPollWaitUs);
    waited += kPollWaitUs;
  }
  if (waited < kMusicDetectPortUs) BiosWait(kMusicDetectPortUs - waited);
}

// The status bits the test reads: the interrupt and the two timer flags.
constexpr uint8_t kTimerStatus = kOplStatusIrq | kOplStatusTimer1 | kOplStatusTimer2;

bool CardAnswersAt(uint16_t port) {
  // Both timers stopped and masked, then the flags cleared.
  FmCardWritePair(port, kOplTimerControl, kOplMaskTimer1 | kOplMaskTimer2);
  FmCardWritePair(port, kOplTimerControl, kOplIrqReset);
  if ((FmCardIn(port) & kTimerStatus) != 0x00) {
    // No chip here; the test takes its time all the same.
    BiosWait(kMusicDetectPortUs);
    return false;
  }
  FmCardWritePair(port, kOplTimer1, 0xFF);  // one count to go
  FmCardWritePair(port, kOplTimerControl, kOplStartTimer1 | kOplMaskTimer2);
  WaitForCardTime(kTimer1RunOutUs);
  const uint8_t status = FmCardIn(port) & kTimerStatus;
  FmCardWritePair(port, kOplTimerControl, kOplMaskTimer1 | kOplMaskTimer2);
  FmCardWritePair(port, kOplTimerControl, kOplIrqReset);
  return status == (kOplStatusIrq | kOplStatusTimer1);
}

}  // namespace

void MusicPlayerStartup(int argc, char** argv) {
  static_assert(sizeof kMusicPlayerIdent - 1 <= 20, "the identification is at most 20 characters");
  if (argc <= 1 || argv[argc - 1] == nullptr || std::strcmp(argv[argc - 1], "/#") != 0) return;
  char line[sizeof kMusicPlayerIdent + 4] = "- ";
  std::strcat(line, kMusicPlayerIdent);
  std::strcat(line, "\r\n");
  WriteStdout(line, std::strlen(line));
}

uint16_t MusicDetect(uint16_t port) {
  const uint16_t* first = kSearchPorts;
  const uint16_t* last = std::end(kSearchPorts);
  if (port != kMusicSearchAllPorts) {
    first = &port;
    last = first + 1;
  }
  for (const uint16_t* candidate = first; candidate != last; ++candidate) {
    if (!CardAnswersAt(*candidate)) continue;
    MusicSetPort(*candidate);
    return *candidate;
  }
  return kMusicNoCard;
}
