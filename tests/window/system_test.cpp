// The window's per-system functions (hosts/window/system.h), on whichever
// system the tests are built for.
#include "hosts/window/system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdint>

namespace {

int64_t SteadyNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// A sleep that returns at once would leave the window's wait spinning
// through the whole frame; one much too long would make frames late.
TEST(SystemSleep, SleepsUntilAboutTheTimeAsked) {
  SystemPreciseSleeps();
  for (const int64_t askedNs : {2'000'000, 20'000'000}) {
    const int64_t start = SteadyNs();
    SystemSleepUntil(start + askedNs, start);
    const int64_t slept = SteadyNs() - start;
    // Windows' plain timers wake up to a tick early, for the wait to finish.
    EXPECT_GE(slept, askedNs - 1'100'000) << "asked " << askedNs << " ns";
    EXPECT_LT(slept, askedNs + 200'000'000) << "asked " << askedNs << " ns";
  }
}

TEST(SystemLocalTime, IsTheCLibrarysLocalTime) {
  const std::time_t when = 1'800'000'000;  // 2027-01-15 08:00 UTC
  const std::tm local = SystemLocalTime(when);
  std::tm copy = local;
  EXPECT_EQ(std::mktime(&copy), when);
  EXPECT_EQ(local.tm_year, 127);
}

#if defined(_WIN32)
TEST(SystemPicturesFolder, IsAFolderThatIsThere) {
  const std::string folder = SystemPicturesFolder();
  struct stat info {};
  ASSERT_FALSE(folder.empty());
  ASSERT_EQ(stat(folder.c_str(), &info), 0) << folder;
  EXPECT_TRUE(S_ISDIR(info.st_mode)) << folder;
}
#endif

}  // namespace
