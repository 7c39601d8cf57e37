// The screensaver's command line: which window it draws into, given each
// way, and what it refuses.
#include "hosts/screensaver/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One command line with its environment and the expected outcome. When error is set, root, window
// and sound are not compared.
struct Case {
  std::vector<std::string> args;
  // Passed straight to the parser as an argument, so the test never touches the real environment.
  const char* saverWindow;  // $XSCREENSAVER_WINDOW, or null
  // Expected only when --root is given and neither an option nor the environment names a window;
  // window is then 0.
  bool root;
  unsigned long window;
  bool sound;
  const char* error;  // a part of the message, or null
};

// Ids are accepted in hexadecimal or decimal: 31457287 is 0x1e00007 written in decimal. Zero,
// trailing letters and a following option in place of the number are refused, as is 0x1ffffffff,
// which needs 33 bits. An empty variable counts as unset, while one holding other text is an
// error.
const Case kCases[] = {
    // xscreensaver: --root and its own window in the environment, which wins.
    {{"--root"}, "0x1e00007", false, 0x1e00007, false, nullptr},
    {{"-root", "-sound"}, "31457287", false, 31457287, true, nullptr},
    {{"--root"}, nullptr, true, 0, false, nullptr},
    {{"--root"}, "", true, 0, false, nullptr},
    // --window-id wins over both.
    {{"--window-id", "0x400001", "--root"}, "0x1e00007", false, 0x400001, false, nullptr},
    {{"-window-id", "77"}, nullptr, false, 77, false, nullptr},
    {{"--sound", "--window-id", "0xABC"}, nullptr, false, 0xABC, true, nullptr},
    // Without any window: no window of its own, so an error.
    {{}, nullptr, false, 0, false, "no window to draw into"},
    {{"--sound"}, nullptr, false, 0, false, "no window to draw into"},
    // The environment alone is enough.
    {{}, "0x1e00007", false, 0x1e00007, false, nullptr},
    {{"--window-id"}, nullptr, false, 0, false, "needs a window id"},
    {{"--window-id", "0"}, nullptr, false, 0, false, "needs a window id"},
    {{"--window-id", "0x12zz"}, nullptr, false, 0, false, "needs a window id"},
    {{"--window-id", "--root"}, nullptr, false, 0, false, "needs a window id"},
    {{"--window-id", "0x1ffffffff"}, nullptr, false, 0, false, "needs a window id"},
    {{"--root"}, "window", false, 0, false, "XSCREENSAVER_WINDOW is not a window id"},
    {{"--fullscreen"}, nullptr, false, 0, false, "unknown option --fullscreen"},
    {{"-"}, nullptr, false, 0, false, "unknown option -"},
};

// Runs each row through the parser with a fresh SaverOptions, so no result carries over from the
// row before.
TEST(SaverOptions, ChoosesTheWindowAsXscreensaverDoes) {
  for (const Case& c : kCases) {
    std::vector<std::string> words = {"novaris-screensaver"};
    words.insert(words.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    // The pointers refer into the strings of words, which must therefore not grow or change from
    // here until the parser returns.
    for (std::string& word : words) argv.push_back(word.data());
    SaverOptions options;
    const std::string error =
        ParseSaverOptions(static_cast<int>(argv.size()), argv.data(), c.saverWindow, &options);
    // Labels a failure with its row's input, for example "-root -sound
    // $XSCREENSAVER_WINDOW=31457287".
    std::string what;
    for (const std::string& arg : c.args) what += arg + " ";
    what += c.saverWindow != nullptr ? std::string("$XSCREENSAVER_WINDOW=") + c.saverWindow : "";
    if (c.error != nullptr) {
      // Only a part of the message is matched, so its wording may change around that part.
      EXPECT_NE(error.find(c.error), std::string::npos) << what << ": '" << error << "'";
      continue;
    }
    EXPECT_EQ(error, "") << what;
    EXPECT_EQ(options.root, c.root) << what;
    EXPECT_EQ(options.window, c.window) << what;
    EXPECT_EQ(options.sound, c.sound) << what;
  }
}

// The same null window without these options gives the "no window to draw into" error, so an empty
// error shows that they lift that demand.
TEST(SaverOptions, HelpAndVersionNeedNoWindow) {
  for (const char* option : {"--help", "-h", "--version", "-version"}) {
    std::string word = option;
    // An array rather than a literal, because argv takes pointers to writable characters.
    char name[] = "novaris-screensaver";
    char* argv[] = {name, word.data()};
    SaverOptions options;
    EXPECT_EQ(ParseSaverOptions(2, argv, nullptr, &options), "") << option;
    // Either flag satisfies this, so it does not tell help from version.
    EXPECT_TRUE(options.help || options.version) << option;
  }
}

}  // namespace
