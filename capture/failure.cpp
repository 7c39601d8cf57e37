/*
 * Latches the process's first failure in one flag: reports from several threads queue on a lock,
 * the first prints its line to stderr, and CaptureFailed reads the flag without the lock.
 */
#include "capture/failure.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

namespace {

std::atomic<bool> failed{false};
std::mutex reportLock;

}  // namespace

void ReportWriteFailure(const std::string& path, const std::string& reason) {
  std::lock_guard<std::mutex> hold(reportLock);
  if (failed.load()) return;
  std::fprintf(stderr, "novaris-capture: writing %s failed: %s\n", path.c_str(), reason.c_str());
  // Set after the line is printed and still under the lock, so a report waiting there finds it set
  // and stays quiet.
  failed.store(true);
}

void ReportWriteFailureErrno(const std::string& path) {
  ReportWriteFailure(path, std::strerror(errno));
}

void ReportUnexpected(const std::exception_ptr& error) noexcept {
  std::lock_guard<std::mutex> hold(reportLock);
  if (failed.load()) return;
  failed.store(true);
  try {
    std::rethrow_exception(error);
  } catch (const std::bad_alloc&) {
    std::fputs("novaris-capture: out of memory\n", stderr);
  } catch (const std::exception& unexpected) {
    std::fprintf(stderr, "novaris-capture: %s\n", unexpected.what());
  } catch (...) {
    std::fputs("novaris-capture: an unexpected failure\n", stderr);
  }
}

bool CaptureFailed() { return failed.load(); }
