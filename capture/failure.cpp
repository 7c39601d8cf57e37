#include "capture/failure.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

std::atomic<bool> failed{false};
std::mutex reportLock;

}  // namespace

void ReportWriteFailure(const std::string& path, const std::string& reason) {
  std::lock_guard<std::mutex> hold(reportLock);
  if (failed.load()) return;
  std::fprintf(stderr, "novaris-capture: writing %s failed: %s\n", path.c_str(), reason.c_str());
  failed.store(true);
}

void ReportWriteFailureErrno(const std::string& path) {
  ReportWriteFailure(path, std::strerror(errno));
}

bool CaptureFailed() { return failed.load(); }
