#include "capture/card_log.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "machine/music_inspect.h"
#include "machine/sound.h"

namespace {

using Logs = std::vector<std::pair<const void*, CardLog>>;

// The logs as the main thread changes them. The observers get a copy of
// their own, set under the sound's lock, so a change never meets a call
// under way.
Logs& TheLogs() {
  static Logs logs;
  return logs;
}

void InstallObservers() {
  const Logs& logs = TheLogs();
  if (logs.empty()) {
    FmCardSetWriteObserver(nullptr);
    MusicSetPassObserver(nullptr);
    return;
  }
  auto shared = std::make_shared<const Logs>(logs);
  FmCardSetWriteObserver([shared](uint64_t clock, uint8_t reg, uint8_t value) {
    for (const auto& [owner, log] : *shared) log.write(clock, reg, value);
  });
  MusicSetPassObserver([shared](uint64_t clock) {
    for (const auto& [owner, log] : *shared) {
      if (log.passBegins) log.passBegins(clock);
    }
  });
}

}  // namespace

void ListenToCard(const void* owner, CardLog log) {
  StopListeningToCard(owner);
  TheLogs().emplace_back(owner, std::move(log));
  InstallObservers();
}

void StopListeningToCard(const void* owner) {
  Logs& logs = TheLogs();
  const auto gone = std::remove_if(logs.begin(), logs.end(),
                                   [owner](const auto& entry) { return entry.first == owner; });
  if (gone == logs.end()) return;
  logs.erase(gone, logs.end());
  InstallObservers();
}
