#include "capture/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "capture/failure.h"
#include "capture/link_target.h"

namespace {

// The temporary names a signal handler removes: fixed storage, so that the
// handler touches nothing but these bytes and unlink().
constexpr int kSlots = 64;
char slotNames[kSlots][PATH_MAX];
std::atomic<bool> slotUsed[kSlots];

// A slot is claimed, filled, then published: the handler looks only at
// published ones.
std::atomic<bool> slotClaimed[kSlots];

int TakeSlot(const std::string& name) {
  if (name.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kSlots; ++i) {
    bool expected = false;
    if (!slotClaimed[i].compare_exchange_strong(expected, true)) continue;
    std::memcpy(slotNames[i], name.c_str(), name.size() + 1);
    slotUsed[i].store(true);
    return i;
  }
  return -1;
}

void ReleaseSlot(int slot) {
  if (slot < 0) return;
  slotUsed[slot].store(false);
  slotClaimed[slot].store(false);
}

void OnSignal(int signal) {
  for (int i = 0; i < kSlots; ++i) {
    if (slotUsed[i].load()) unlink(slotNames[i]);
  }
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

mode_t CreationMode() {
  // The mode an ordinary open() would give, which mkstemp does not.
  static const mode_t mode = [] {
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

// A hidden name beside `target`: a mkstemp pattern, or with `serial`
// a name of its own for this process.
std::string TemporaryName(const std::string& target, unsigned serial = 0) {
  const size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  if (serial == 0) return dir + "." + base + ".part-XXXXXX";
  return dir + "." + base + ".part-" + std::to_string(getpid()) + "-" + std::to_string(serial);
}

// The name a file without one is given through, in /proc.
void ProcName(int fd, char (&name)[64]) {
  std::snprintf(name, sizeof name, "/proc/self/fd/%d", fd);
}

// Whether a file without a name can be given one: only through /proc.
bool CanLinkAnonymous(int fd) {
  char self[64];
  ProcName(fd, self);
  struct stat link;
  return lstat(self, &link) == 0;
}

bool SameFile(const struct stat& a, int fd) {
  struct stat b;
  return fstat(fd, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

bool OutputFile::Open(const std::string& path) {
  Abandon();
  path_ = path;
  // Through symbolic links, dangling ones too, to the name the last one
  // points to: what is not there yet is made there, as `> path` makes it.
  const std::string followed = FollowLinks(path);
  struct stat existing;
  const bool exists = stat(followed.c_str(), &existing) == 0;
  if (!exists && errno != ENOENT) {  // a loop of links, a file in the folder's place
    ReportFailure();
    return false;
  }
  if (exists && S_ISREG(existing.st_mode) &&
      (SameFile(existing, STDOUT_FILENO) || SameFile(existing, STDERR_FILENO))) {
    fd_ = dup(SameFile(existing, STDOUT_FILENO) ? STDOUT_FILENO : STDERR_FILENO);
    if (fd_ < 0) {
      ReportFailure();
      return false;
    }
    seekable_ = false;  // what went before belongs to someone else
    return true;
  }
  if (exists && !S_ISREG(existing.st_mode)) {
    fd_ = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) {
      ReportFailure();
      return false;
    }
    seekable_ = false;
    return true;
  }
  // A regular file, or none yet: write beside it. Through a symbolic link,
  // beside the file it points to, so the link stays.
  std::string target = followed;
  char resolved[PATH_MAX];
  if (exists && realpath(followed.c_str(), resolved) != nullptr) target = resolved;
  const size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  realTarget_ = target;
  seekable_ = true;
  // Best, a file without a name in that directory, which vanishes by
  // itself whatever ends the program; where the file system cannot do that,
  // a hidden temporary name. Readable too, so that a writer can read back
  // what it wrote (a video moving its index to the front). A file that is
  // already there keeps its mode.
  const mode_t mode = exists ? existing.st_mode & 07777 : CreationMode();
  fd_ = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd_ >= 0 && CanLinkAnonymous(fd_)) {
    if (exists && fchmod(fd_, mode) != 0) {
      ReportFailure();
      Abandon();
      return false;
    }
    return true;
  }
  if (fd_ >= 0) {
    // No /proc to give it its name through (a container, a chroot).
    close(fd_);
    fd_ = -1;
  } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    ReportFailure();
    return false;
  }
  std::string pattern = TemporaryName(target);
  fd_ = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd_ < 0) {
    ReportFailure();
    return false;
  }
  slot_ = TakeSlot(pattern);
  temporary_ = pattern;
  if (fchmod(fd_, mode) != 0) {
    ReportFailure();
    Abandon();
    return false;
  }
  return true;
}

// Writes all of the bytes, at the file's position or, with `offset` not
// null, at that offset (which moves on); a failure is reported with the
// file's name.
bool OutputFile::WriteAll(const void* bytes, size_t count, long long* offset) {
  auto* p = static_cast<const char*>(bytes);
  while (count > 0) {
    const ssize_t n = offset == nullptr ? ::write(fd_, p, count)
                                        : ::pwrite(fd_, p, count, static_cast<off_t>(*offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      ReportFailure();
      return false;
    }
    p += n;
    if (offset != nullptr) *offset += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

bool OutputFile::Write(const void* bytes, size_t count) { return WriteAll(bytes, count, nullptr); }

bool OutputFile::WriteAt(const void* bytes, size_t count, long long offset) {
  return WriteAll(bytes, count, &offset);
}

bool OutputFile::Commit() {
  if (fd_ < 0) return false;
  if (!realTarget_.empty() && temporary_.empty() && !LinkAnonymous()) return false;
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) {
    ReportFailure();
    Abandon();
    return false;
  }
  if (!temporary_.empty() && rename(temporary_.c_str(), realTarget_.c_str()) != 0) {
    ReportFailure();
    Abandon();
    return false;
  }
  Forget();
  return true;
}

// Gives the nameless file its name: linked in when the name is free,
// else linked under a temporary name and renamed over the old file, so
// that the name always holds a whole file.
bool OutputFile::LinkAnonymous() {
  char self[64];
  ProcName(fd_, self);
  if (linkat(AT_FDCWD, self, AT_FDCWD, realTarget_.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno == EEXIST) {
    static std::atomic<unsigned> counter{0};
    const std::string name = TemporaryName(realTarget_, ++counter);
    if (linkat(AT_FDCWD, self, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      if (rename(name.c_str(), realTarget_.c_str()) == 0) return true;
      const int error = errno;
      unlink(name.c_str());
      errno = error;
    }
  }
  ReportFailure();
  Abandon();
  return false;
}

void OutputFile::ReportFailure() {
  if (heldFailure_ != nullptr) {
    *heldFailure_ = std::strerror(errno);
  } else {
    ReportWriteFailureErrno(path_);
  }
}

void OutputFile::Abandon() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) unlink(temporary_.c_str());
  Forget();
}

void OutputFile::Forget() {
  realTarget_.clear();
  ReleaseSlot(slot_);
  slot_ = -1;
  temporary_.clear();
}

void RemoveTemporaryFilesOnSignals() {
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(signal, OnSignal);
}
