/*
 * Turns a copied frame into a PNG on a background thread. ScreenshotSave copies the pixels and
 * reads the clock on the caller's thread, then starts Save, which finds the folder and calls
 * WriteScreenshot. The threads stay in one mutex-guarded list until ScreenshotFinish joins them. A
 * failure comes back as an empty path with its reason in errno, so the cleanup steps have to
 * preserve errno.
 */
#include "hosts/window/screenshot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "hosts/shared/png_file.h"
#include "hosts/shared/scaled_frame.h"
#include "hosts/window/system.h"
#include "platform/platform.h"

namespace {

// More tries than pictures anyone takes in one second.
constexpr int kMaxNameTries = 1000;

// The threads saving pictures; joined by ScreenshotFinish, and at the
// latest when the program ends.
struct Savers {
  std::mutex lock;
  std::vector<std::thread> threads;
  // This body runs before the members are destroyed, so the lock and list still work; a thread
  // destroyed unjoined would call std::terminate.
  ~Savers() { ScreenshotFinish(); }
};
Savers savers;

#ifndef O_BINARY
constexpr int O_BINARY = 0;  // Unix makes no difference
#endif

// A file made anew, or null (errno EEXIST) when the name is taken.
std::FILE* CreateNew(const std::string& path) {
  // O_EXCL makes testing the name and creating the file one step, so two savers in the same second
  // cannot get the same file.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_BINARY, 0666);
  if (fd < 0) return nullptr;
  std::FILE* file = fdopen(fd, "wb");
  if (file == nullptr) {
    // close and remove may change errno, which WriteScreenshot reads to tell a taken name from a
    // real failure.
    const int error = errno;
    close(fd);
    std::remove(path.c_str());
    errno = error;
  }
  return file;
}

void Save(std::vector<uint32_t> frame, int width, int height, std::tm when) {
  const std::string folder = ScreenshotFolder(SystemPicturesFolder());
  const std::string path = WriteScreenshot(frame.data(), folder, when, width, height);
  if (path.empty()) {
    std::fprintf(stderr, "novaris: cannot save the picture in %s: %s\n", folder.c_str(),
                 std::strerror(errno));
  } else {
    std::fprintf(stderr, "novaris: saved the picture as %s\n", path.c_str());
  }
}

}  // namespace

std::string ScreenshotFolder(const std::string& xdgUserDirOutput) {
  // Without a newline, find gives npos and substr keeps the whole string.
  const std::string folder = xdgUserDirOutput.substr(0, xdgUserDirOutput.find('\n'));
  struct stat info;
  if (folder.empty() || stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return ".";
  return folder;
}

std::string ScreenshotName(const std::tm& when, int n) {
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &when);
  char name[64];
  if (n > 1) {
    std::snprintf(name, sizeof name, "novaris-%s-%d.png", stamp, n);
  } else {
    std::snprintf(name, sizeof name, "novaris-%s.png", stamp);
  }
  return name;
}

std::string WriteScreenshot(const uint32_t* framePixels, const std::string& folder,
                            const std::tm& when, int width, int height) {
  std::vector<uint32_t> scaled(size_t{kScreenshotWidth} * kScreenshotHeight);
  SharpScaledPicture(framePixels, width, height, kScreenshotWidth, kScreenshotHeight,
                     scaled.data());
  const std::vector<uint8_t> rgb = RgbTriples(scaled.data(), scaled.size());
  PngPicture picture;
  picture.width = kScreenshotWidth;
  picture.height = kScreenshotHeight;
  picture.pixels = rgb.data();
  // Bytes per row, three per pixel without padding: 960 * 3 = 2880.
  picture.stride = size_t{kScreenshotWidth} * 3;

  for (int n = 1; n <= kMaxNameTries; ++n) {
    const std::string path = folder + "/" + ScreenshotName(when, n);
    std::FILE* file = CreateNew(path);
    if (file == nullptr) {
      if (errno == EEXIST) continue;
      return "";
    }
    const bool written = WritePng(file, picture);
    // fclose writes out what is still buffered, so a full disk may show only here; both results
    // must be good.
    const bool closed = std::fclose(file) == 0;
    if (written && closed) return path;
    const int error = errno != 0 ? errno : EIO;
    std::remove(path.c_str());
    errno = error;
    return "";
  }
  errno = EEXIST;
  return "";
}

void ScreenshotSave(const uint32_t* framePixels, int width, int height) {
  std::vector<uint32_t> frame(
      framePixels, framePixels + static_cast<size_t>(width) * static_cast<size_t>(height));
  const std::time_t now = std::time(nullptr);
  const std::tm when = SystemLocalTime(now);
  std::lock_guard<std::mutex> hold(savers.lock);
  savers.threads.emplace_back(Save, std::move(frame), width, height, when);
}

void ScreenshotFinish() {
  std::vector<std::thread> threads;
  {
    // Held only for the swap: the joins below can take long and must not block ScreenshotSave. A
    // second call finds an empty list.
    std::lock_guard<std::mutex> hold(savers.lock);
    threads.swap(savers.threads);
  }
  for (std::thread& thread : threads) thread.join();
}
