// The window host's own options, read before the intro's arguments.
#include "hosts/window/options.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using Action = HostOptions::Action;

// The cases fill this by position, so the order of the fields is the order of the values in each
// brace list.
struct OptionsCase {
  // The pointers are to string literals, which live as long as the program, so copying a case
  // leaves them valid.
  std::vector<const char*> args;  // after the program's name
  Action action;
  std::string error;  // for kBad: a part of the message
  // This and the three numbers below are compared only for kRun; other cases just fill them with
  // false and 0. For kRun, width and height 0 go with no --size given.
  bool fullscreen;
  int width;
  int height;
  // Counts the program's name as index 0, so 1 means no argument was taken as an option. A "--" is
  // passed over: in "--", "--anything", "/#" the intro starts at 2.
  int introFirst;  // argv index of the intro's first argument
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// OptionsCase. A failing case then shows as [--size][800], not as raw bytes.
void PrintTo(const OptionsCase& c, std::ostream* out) {
  for (const char* arg : c.args) *out << '[' << arg << ']';
}

class HostOptionsParse : public testing::TestWithParam<OptionsCase> {};

TEST_P(HostOptionsParse, ReadsTheOptionsBeforeTheIntrosArguments) {
  const OptionsCase& c = GetParam();
  std::vector<const char*> argv{"novaris"};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  const HostOptions options = ParseHostOptions(static_cast<int>(argv.size()), argv.data());
  EXPECT_EQ(options.action, c.action);
  if (c.action == Action::kBad) {
    // Only a part has to match, so the rest of the message may change without breaking the case.
    EXPECT_NE(options.error.find(c.error), std::string::npos) << options.error;
    EXPECT_EQ(options.error.find('\n'), std::string::npos) << "one line";
    return;
  }
  // Help and version leave nothing more to compare.
  if (c.action != Action::kRun) return;
  EXPECT_EQ(options.fullscreen, c.fullscreen);
  EXPECT_EQ(options.width, c.width);
  EXPECT_EQ(options.height, c.height);
  EXPECT_EQ(options.introFirst, c.introFirst);
}

// The size cases sit on the limits: 320x240 is taken, while 319 wide, 239 high and 16385 wide are
// refused. 99999999999 does not fit in 32 bits, so it catches a number that wraps. "--version"
// before "--bogus" shows that parsing stops at the first deciding option.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostOptionsParse,
    testing::Values(
        OptionsCase{{}, Action::kRun, "", false, 0, 0, 1},
        OptionsCase{{"/#"}, Action::kRun, "", false, 0, 0, 1},
        OptionsCase{{"--", "--anything", "/#"}, Action::kRun, "", false, 0, 0, 2},
        OptionsCase{
            {"--fullscreen", "--size", "800x600", "/#"}, Action::kRun, "", true, 800, 600, 4},
        OptionsCase{{"--size=1024x768"}, Action::kRun, "", false, 1024, 768, 2},
        OptionsCase{{"--size", "320x240", "--"}, Action::kRun, "", false, 320, 240, 4},
        // The first argument that is not an option ends the options.
        OptionsCase{{"x", "--help"}, Action::kRun, "", false, 0, 0, 1},
        OptionsCase{{"-h"}, Action::kRun, "", false, 0, 0, 1},
        OptionsCase{{"--help"}, Action::kHelp, "", false, 0, 0, 0},
        OptionsCase{{"--fullscreen", "--version", "--bogus"}, Action::kVersion, "", false, 0, 0, 0},
        OptionsCase{{"--bogus"}, Action::kBad, "unknown option --bogus", false, 0, 0, 0},
        OptionsCase{{"--help=1"}, Action::kBad, "unknown option --help=1", false, 0, 0, 0},
        OptionsCase{{"--size"}, Action::kBad, "--size wants a size", false, 0, 0, 0},
        OptionsCase{{"--size", "800"}, Action::kBad, "--size 800: not a size", false, 0, 0, 0},
        OptionsCase{{"--size", "319x240"}, Action::kBad, "not a size", false, 0, 0, 0},
        OptionsCase{{"--size", "800x239"}, Action::kBad, "not a size", false, 0, 0, 0},
        OptionsCase{{"--size", "16385x600"}, Action::kBad, "not a size", false, 0, 0, 0},
        OptionsCase{{"--size", "99999999999x600"}, Action::kBad, "not a size", false, 0, 0, 0},
        OptionsCase{{"--size", "-800x600"}, Action::kBad, "not a size", false, 0, 0, 0},
        OptionsCase{{"--size", "800x600x2"}, Action::kBad, "not a size", false, 0, 0, 0},
        OptionsCase{{"--size="}, Action::kBad, "not a size", false, 0, 0, 0}));

}  // namespace
