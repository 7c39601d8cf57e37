// F12's picture, step by step: the folder it goes to, its name, and the file
// itself (960 x 720, the frame through the sharp scaler, never over an
// existing file); then the whole way from a key press, on its own thread.
#include "hosts/window/screenshot.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/platform.h"

namespace {

// A folder of its own for each test, removed with what is in it.
class TempFolder {
 public:
  TempFolder() {
    char name[] = "/tmp/novaris-screenshot-XXXXXX";
    path_ = mkdtemp(name) != nullptr ? name : "";
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::tm Time(int year, int month, int day, int hour, int minute, int second) {
  std::tm when{};
  when.tm_year = year - 1900;
  when.tm_mon = month - 1;
  when.tm_mday = day;
  when.tm_hour = hour;
  when.tm_min = minute;
  when.tm_sec = second;
  return when;
}

// A frame in which every pixel differs from its neighbours.
std::vector<uint32_t> PatternFrame(uint32_t salt) {
  std::vector<uint32_t> frame(kScreenBytes);
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      const uint32_t r = static_cast<uint32_t>(x * 7 + y) & 0xFF;
      const uint32_t g = static_cast<uint32_t>(y * 5 + x * 3) & 0xFF;
      const uint32_t b = (static_cast<uint32_t>(x ^ y) + salt) & 0xFF;
      frame[static_cast<size_t>(y * kScreenWidth + x)] = 0xFF000000u | r << 16 | g << 8 | b;
    }
  }
  return frame;
}

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
};

Picture ReadPng(const std::string& path) {
  Picture picture;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return picture;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) return picture;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.rgb = std::move(rgb);
  return picture;
}

// Every intro pixel's centre in the 960 x 720 picture holds that pixel's
// colour: 3 columns and 3.6 rows an intro pixel, so the centre's screen
// pixel is covered by it alone. Returns how many differ.
int CentresDiffering(const Picture& picture, const std::vector<uint32_t>& frame) {
  int differing = 0;
  for (int y = 0; y < kScreenHeight; ++y) {
    const int row = (36 * y + 18) / 10;
    for (int x = 0; x < kScreenWidth; ++x) {
      const uint8_t* got =
          &picture.rgb[static_cast<size_t>((row * kScreenshotWidth + 3 * x + 1) * 3)];
      const uint32_t want = frame[static_cast<size_t>(y * kScreenWidth + x)];
      if (got[0] != ((want >> 16) & 0xFF) || got[1] != ((want >> 8) & 0xFF) ||
          got[2] != (want & 0xFF)) {
        ++differing;
      }
    }
  }
  return differing;
}

TEST(ScreenshotName, IsTheDateAndTimeThenATryNumber) {
  const struct {
    std::tm when;
    int n;
    const char* name;
  } kCases[] = {
      {Time(2026, 12, 18, 15, 4, 5), 1, "novaris-20261218-150405.png"},
      {Time(2026, 12, 18, 15, 4, 5), 2, "novaris-20261218-150405-2.png"},
      {Time(2027, 1, 2, 0, 0, 0), 1, "novaris-20270102-000000.png"},
      {Time(1999, 10, 31, 23, 59, 59), 12, "novaris-19991031-235959-12.png"},
  };
  for (const auto& c : kCases) EXPECT_EQ(ScreenshotName(c.when, c.n), c.name);
}

TEST(ScreenshotFolder, IsThePicturesFolderWhenThereElseTheCurrentOne) {
  TempFolder pictures;
  ASSERT_FALSE(pictures.path().empty());
  const std::string file = pictures.path() + "/not-a-folder";
  std::ofstream(file) << "x";
  const struct {
    std::string output;
    std::string folder;
  } kCases[] = {
      {pictures.path() + "\n", pictures.path()},
      {pictures.path(), pictures.path()},
      {pictures.path() + "\nsecond line\n", pictures.path()},
      {"", "."},
      {"\n", "."},
      {pictures.path() + "/missing\n", "."},
      {file + "\n", "."},
  };
  for (const auto& c : kCases) EXPECT_EQ(ScreenshotFolder(c.output), c.folder) << c.output;
}

TEST(WriteScreenshot, Writes960By720WithEachPixelOfTheFrame) {
  TempFolder folder;
  const std::vector<uint32_t> frame = PatternFrame(0);
  const std::tm when = Time(2026, 12, 18, 15, 4, 5);
  const std::string path = WriteScreenshot(frame.data(), folder.path(), when);
  ASSERT_EQ(path, folder.path() + "/novaris-20261218-150405.png");
  const Picture picture = ReadPng(path);
  ASSERT_EQ(picture.width, kScreenshotWidth);
  ASSERT_EQ(picture.height, kScreenshotHeight);
  EXPECT_EQ(CentresDiffering(picture, frame), 0);
  EXPECT_GT(CentresDiffering(picture, PatternFrame(1)), kScreenBytes / 2);
}

TEST(WriteScreenshot, NeverOverwritesAPictureTakenInTheSameSecond) {
  TempFolder folder;
  const std::tm when = Time(2026, 12, 18, 15, 4, 5);
  const std::string first = folder.path() + "/" + ScreenshotName(when, 1);
  std::ofstream(first) << "kept";
  const std::vector<uint32_t> frame = PatternFrame(0);
  EXPECT_EQ(WriteScreenshot(frame.data(), folder.path(), when),
            folder.path() + "/" + ScreenshotName(when, 2));
  EXPECT_EQ(WriteScreenshot(frame.data(), folder.path(), when),
            folder.path() + "/" + ScreenshotName(when, 3));
  std::ifstream in(first);
  std::string kept;
  in >> kept;
  EXPECT_EQ(kept, "kept");
}

TEST(WriteScreenshot, FailsWithTheReasonWhenTheFolderCannotBeWritten) {
  TempFolder folder;
  const std::vector<uint32_t> frame = PatternFrame(0);
  errno = 0;
  EXPECT_EQ(WriteScreenshot(frame.data(), folder.path() + "/missing", Time(2026, 1, 1, 0, 0, 0)),
            "");
  EXPECT_EQ(errno, ENOENT);
}

// The way F12 takes: the frame is copied at once (changing it afterwards
// changes nothing), the folder comes from xdg-user-dir, and
// ScreenshotFinish waits for the file.
TEST(ScreenshotSave, SavesACopyOfTheFrameInTheUsersPicturesFolder) {
  TempFolder home;
  const std::string pictures = home.path() + "/Shots";
  ASSERT_EQ(mkdir(pictures.c_str(), 0755), 0);
  std::ofstream(home.path() + "/user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Shots\"\n";
  setenv("HOME", home.path().c_str(), 1);
  setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);

  std::vector<uint32_t> frame = PatternFrame(0);
  const std::vector<uint32_t> original = frame;
  ScreenshotSave(frame.data());
  frame = PatternFrame(1);
  ScreenshotFinish();

  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(pictures)) {
    names.push_back(entry.path().filename().string());
  }
  ASSERT_EQ(names.size(), 1u) << "xdg-user-dir (xdg-user-dirs) is needed";
  const std::string& name = names[0];
  EXPECT_EQ(name.rfind("novaris-", 0), 0u) << name;
  const Picture picture = ReadPng(pictures + "/" + name);
  ASSERT_EQ(picture.width, kScreenshotWidth);
  EXPECT_EQ(CentresDiffering(picture, original), 0);
  EXPECT_FALSE(std::filesystem::exists(name)) << "also written in the current folder";
}

// The frames' thread never waits for a picture: with an xdg-user-dir that
// answers only when the test lets it, ScreenshotSave has returned, and the
// folder is still empty, before the test lets it answer. (Saving on the
// calling thread would return only after writing the file.)
TEST(ScreenshotSave, ReturnsBeforeThePictureIsWritten) {
  TempFolder folder;
  const std::string pictures = folder.path() + "/Shots";
  const std::string gate = folder.path() + "/gate";
  const std::string bin = folder.path() + "/bin";
  ASSERT_EQ(mkdir(pictures.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
  {
    std::ofstream script(bin + "/xdg-user-dir");
    script << "#!/bin/sh\ntimeout 20 cat '" << gate << "' >/dev/null\necho '" << pictures << "'\n";
  }
  ASSERT_EQ(chmod((bin + "/xdg-user-dir").c_str(), 0755), 0);
  setenv("PATH", (bin + ":" + std::getenv("PATH")).c_str(), 1);

  const std::vector<uint32_t> frame = PatternFrame(0);
  ScreenshotSave(frame.data());
  EXPECT_TRUE(std::filesystem::is_empty(pictures)) << "written before ScreenshotSave returned";
  std::ofstream(gate) << "go\n";  // opens once the script reads, then lets it answer
  ScreenshotFinish();
  EXPECT_FALSE(std::filesystem::is_empty(pictures)) << "not written at all";
}

}  // namespace
