#include "capture/link_target.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The links open() follows before it gives up with ELOOP.
constexpr int kMaxLinks = 40;

}  // namespace

std::string FollowLinks(const std::string& path) {
  std::string name = path;
  for (int i = 0; i < kMaxLinks; ++i) {
    // A name that leads somewhere is left to the system, which follows
    // its links (the kernel's own in /proc among them) as open() does.
    struct stat info;
    if (stat(name.c_str(), &info) == 0) return name;
    if (lstat(name.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return name;
    char target[PATH_MAX];
    const ssize_t length = readlink(name.c_str(), target, sizeof target - 1);
    if (length <= 0) return name;
    target[length] = '\0';
    if (target[0] == '/') {
      name = target;
      continue;
    }
    const size_t slash = name.rfind('/');
    name = slash == std::string::npos ? std::string(target) : name.substr(0, slash + 1) + target;
  }
  return path;
}
