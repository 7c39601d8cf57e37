#include "capture/card_log.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/card_observer.h"

namespace {

// The logs listening, behind a lock of their own: the observers take it
// inside the sound's lock, the main thread to change the list (never with
// the sound's lock to take as well).
std::mutex& LogsLock() {
  static std::mutex lock;
  return lock;
}

std::vector<const CardLog*>& Logs() {
  static std::vector<const CardLog*> logs;
  return logs;
}

void OnWrite(uint64_t clock, uint8_t reg, uint8_t value) {
  std::lock_guard<std::mutex> hold(LogsLock());
  for (const CardLog* log : Logs()) log->write(clock, reg, value);
}

void OnPass(uint64_t clock) {
  std::lock_guard<std::mutex> hold(LogsLock());
  for (const CardLog* log : Logs()) {
    if (log->passBegins) log->passBegins(clock);
  }
}

bool NoneListening() {
  std::lock_guard<std::mutex> hold(LogsLock());
  return Logs().empty();
}

}  // namespace

void ListenToCard(const CardLog* log) {
  // The observers are plain functions, installed before the first log
  // joins: a list that cannot grow leaves them calling none.
  if (NoneListening()) {
    FmCardSetWriteObserver(OnWrite);
    MusicSetPassObserver(OnPass);
  }
  std::lock_guard<std::mutex> hold(LogsLock());
  Logs().push_back(log);
}

void StopListeningToCard(const CardLog* log) noexcept {
  {
    std::lock_guard<std::mutex> hold(LogsLock());
    std::vector<const CardLog*>& logs = Logs();
    logs.erase(std::remove(logs.begin(), logs.end(), log), logs.end());
    if (!logs.empty()) return;
  }
  FmCardSetWriteObserver(nullptr);
  MusicSetPassObserver(nullptr);
}
