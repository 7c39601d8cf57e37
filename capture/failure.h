// The capture's one failure: the first output that cannot be written stops
// the run. Any thread may report it; the run's own thread checks it after
// each frame and each piece of sound and ends the run at once.
#pragma once

#include <exception>
#include <string>

// Reports that writing `path` failed for `reason`: prints the message once
// (later reports are dropped) and marks the capture failed.
void ReportWriteFailure(const std::string& path, const std::string& reason);

// The same with the reason errno gives.
void ReportWriteFailureErrno(const std::string& path);

// Reports a failure of the capture's own that no caller could handle (out
// of memory, a thread that could not be started): one line, once, and the
// capture is failed. Allocates nothing for std::bad_alloc.
void ReportUnexpected(const std::exception_ptr& error) noexcept;

bool CaptureFailed();
