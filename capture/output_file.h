// An output file written all or nothing. A file is written beside its
// real name, without a name of its own (O_TMPFILE, named at the end through
// /proc) or, where the file system cannot do that or there is no /proc,
// under a hidden temporary one made as it opens, so that a folder that
// takes no file fails before the run. It takes its real name only once it
// is complete, so a full disk, a failed run, a signal or a crash never
// leave a file under the real name that looks whole. A file that was there
// keeps its mode (its hard links do not follow the new one). A symbolic
// link is followed as the shell's `>` follows it: the file it leads to is
// replaced, or made where it is not there yet, and the link stays. A path that
// names something other than a regular file (a device such as /dev/null, a
// pipe, a terminal) is written directly; one that names the file standard
// output or standard error already writes to is written through that same
// descriptor, so that what both write comes out in order.
#pragma once

#include <cstddef>
#include <string>

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile() { Abandon(); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Opens the output; on failure reports it (naming the file and the
  // reason) and gives false.
  bool Open(const std::string& path);

  // From now on a failure is not reported but its reason kept in `reason`,
  // for the caller to report (or not) when it chooses.
  void HoldFailures(std::string* reason) { heldFailure_ = reason; }

  bool IsOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  // Whether the descriptor can seek (a regular file).
  bool Seekable() const { return seekable_; }

  // Writes every byte, or reports the failure and gives false.
  bool Write(const void* bytes, size_t count);
  // Writes at an offset without moving the file position.
  bool WriteAt(const void* bytes, size_t count, long long offset);

  // Closes the file and gives it its real name. False (reported) when the
  // close or the rename fails; the temporary file is then removed.
  bool Commit();

  // Closes the file and removes the temporary one; nothing appears under
  // the real name. Does nothing when the file is not open.
  void Abandon();

 private:
  bool WriteAll(const void* bytes, size_t count, long long* offset);
  bool LinkAnonymous();
  void Forget();
  void ReportFailure();  // the failure errno gives, reported or held

  int fd_ = -1;
  int slot_ = -1;  // the signal handler's record of the temporary name
  bool seekable_ = false;
  std::string path_;        // the real name
  std::string temporary_;   // empty when written directly
  std::string realTarget_;  // where the temporary file is renamed to
  std::string* heldFailure_ = nullptr;
};

// Makes Ctrl+C, SIGTERM, SIGHUP and SIGQUIT remove the temporary files of
// every open output before the program dies of the signal. Call once.
void RemoveTemporaryFilesOnSignals();
