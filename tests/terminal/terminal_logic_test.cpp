// The terminal host's logic without a terminal: keys from input bytes, the
// answers to the start-up queries, the picture's place, the options.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/terminal/capabilities.h"
#include "hosts/terminal/control_state.h"
#include "hosts/terminal/key_decoder.h"
#include "hosts/terminal/placement.h"

namespace {

// Checks the decoder, the capability parsing, the placement and the control state by handing them
// bytes, sizes and times as arguments, so no test opens a terminal or waits on a clock. Times are
// plain nanosecond counts chosen by the test, which lets it stand exactly on a deadline or one
// nanosecond before it. The decoder gives codes in two ways, when bytes arrive and when time
// passes, and the two helpers below collect each kind. Tables hold most of the cases, and their
// loops build fresh state for each row, so that nothing carries over.
constexpr int64_t kMs = 1'000'000;

// Returns the codes of this call alone, since the vector starts empty. The decoder keeps its state
// between calls, so a sequence may be spread over several of them.
std::vector<uint8_t> Feed(KeyDecoder& decoder, const std::string& bytes, int64_t nowNs) {
  std::vector<uint8_t> codes;
  decoder.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), nowNs, codes);
  return codes;
}

// Moves time on without input, which is how timed releases and a lone Esc come out.
std::vector<uint8_t> Advance(KeyDecoder& decoder, int64_t nowNs) {
  std::vector<uint8_t> codes;
  decoder.Advance(nowNs, codes);
  return codes;
}

using Codes = std::vector<uint8_t>;

// A shifted or modified character gives only its key's code: "A" is 0x1E like "a", Ctrl+A (0x01)
// too, and ESC x is just the X key, 0x2D. No code for Shift, Ctrl or Alt is added.
TEST(KeyDecoder, MapsCharactersAndSequencesToMakeCodes) {
  const struct {
    const char* bytes;
    uint8_t make;
  } kCases[] = {
      {"a", 0x1E},        {"A", 0x1E},         {"1", 0x02},       {"!", 0x02},
      {" ", 0x39},        {"\r", 0x1C},        {"\t", 0x0F},      {"\x7f", 0x0E},
      {"/", 0x35},        {"?", 0x35},         {"\x01", 0x1E},    {"\x1b[A", 0x48},
      {"\x1b[B", 0x50},   {"\x1b[C", 0x4D},    {"\x1b[D", 0x4B},  {"\x1bOA", 0x48},
      {"\x1b[H", 0x47},   {"\x1b[F", 0x4F},    {"\x1b[2~", 0x52}, {"\x1b[3~", 0x53},
      {"\x1b[5~", 0x49},  {"\x1b[6~", 0x51},   {"\x1bOP", 0x3B},  {"\x1b[15~", 0x3F},
      {"\x1b[24~", 0x58}, {"\x1b[1;5A", 0x48}, {"\x1bx", 0x2D},   {"\x1bOM", 0x1C},
  };
  for (const auto& c : kCases) {
    KeyDecoder decoder;
    EXPECT_EQ(Feed(decoder, c.bytes, 0), Codes{c.make}) << c.bytes;
    // Its release follows when it does not repeat.
    EXPECT_EQ(Advance(decoder, KeyDecoder::kFirstReleaseNs),
              Codes{static_cast<uint8_t>(c.make | 0x80)})
        << c.bytes;
  }
}

TEST(KeyDecoder, EscAloneIsEscOnlyOnceTheTimeoutPasses) {
  KeyDecoder decoder;
  EXPECT_TRUE(Feed(decoder, "\x1b", 0).empty());
  // The deadline is a point in time, not a wait; it equals the constant only because the byte came
  // at time 0.
  EXPECT_EQ(decoder.NextDeadlineNs(), KeyDecoder::kEscAloneNs);
  EXPECT_TRUE(Advance(decoder, KeyDecoder::kEscAloneNs - 1).empty());
  EXPECT_EQ(Advance(decoder, KeyDecoder::kEscAloneNs), Codes{0x01});
  // The release wait runs from the moment the press was reported, not from when the byte arrived.
  EXPECT_EQ(Advance(decoder, KeyDecoder::kEscAloneNs + KeyDecoder::kFirstReleaseNs), Codes{0x81});
}

TEST(KeyDecoder, AnArrowSplitAcrossReadsIsNotEsc) {
  KeyDecoder decoder;
  EXPECT_TRUE(Feed(decoder, "\x1b", 0).empty());
  EXPECT_TRUE(Feed(decoder, "[", 10 * kMs).empty());
  EXPECT_EQ(Feed(decoder, "A", 20 * kMs), Codes{0x48});
}

TEST(KeyDecoder, TwoEscsAreTwoPresses) {
  KeyDecoder decoder;
  // The second ESC settles the first, whose press comes at once, without the timeout.
  EXPECT_EQ(Feed(decoder, "\x1b\x1b", 0), Codes{0x01});
  // The second is held already: a repeat, nothing new.
  EXPECT_TRUE(Advance(decoder, KeyDecoder::kEscAloneNs).empty());
}

TEST(KeyDecoder, AHeldKeyIsOnePressAndOneReleaseAfterItsLastRepeat) {
  KeyDecoder decoder;
  EXPECT_EQ(Feed(decoder, "a", 0), Codes{0x1E});
  // The terminal's first repeat after its delay, then one every 33 ms.
  int64_t t = 500 * kMs;
  for (int i = 0; i < 30; ++i, t += 33 * kMs) {
    // Time moves before the repeat is fed, so a release falling due in the gap would show here.
    // The first gap is 500 ms, which the first release wait must outlast; the later ones are 33
    // ms.
    EXPECT_TRUE(Advance(decoder, t).empty()) << i;
    EXPECT_TRUE(Feed(decoder, "a", t).empty()) << i;
  }
  // The loop steps t once past the last repeat: that one came at 500 + 29 * 33 = 1457 ms, while t
  // is now 1490 ms.
  const int64_t last = t - 33 * kMs;
  EXPECT_TRUE(Advance(decoder, last + KeyDecoder::kRepeatReleaseNs - 1).empty());
  EXPECT_EQ(Advance(decoder, last + KeyDecoder::kRepeatReleaseNs), Codes{0x9E});
}

TEST(KeyDecoder, AnotherKeyReleasesTheOneHeld) {
  KeyDecoder decoder;
  // The old key's release must come before the new key's press. The extra parentheses keep the
  // macro from splitting the braces at their commas.
  EXPECT_EQ(Feed(decoder, "ab", 0), (Codes{0x1E, 0x9E, 0x30}));
}

TEST(KeyDecoder, CtrlCStopsAndIsNoKey) {
  KeyDecoder decoder;
  // Ctrl+C yields no code, so a caller learns of it only by asking Stopped().
  EXPECT_TRUE(Feed(decoder, "\x03", 0).empty());
  EXPECT_TRUE(decoder.Stopped());
}

TEST(KeyDecoder, LateQueryAnswersAreNoKeys) {
  KeyDecoder decoder;
  // Each answer has to be swallowed whole; otherwise its digits and letters would come out as
  // typed keys.
  EXPECT_TRUE(Feed(decoder, "\x1b[?62;22c\x1b[?0u\x1b[?2026;2$y", 0).empty());
  EXPECT_FALSE(decoder.Stopped());
}

// In these sequences the number after the colon is the event: 1 press, 2 repeat, 3 release, and
// press when it is left out. So A pressed, repeated twice and released gives just 0x1E, 0x9E.
TEST(KeyDecoder, KittyProtocolGivesTrueReleases) {
  const struct {
    const char* bytes;
    Codes codes;
  } kCases[] = {
      {"\x1b[27u", {0x01}},
      {"\x1b[27;1:3u", {0x81}},
      {"\x1b[97;1:1u\x1b[97;1:2u\x1b[97;1:2u\x1b[97;1:3u", {0x1E, 0x9E}},
      {"\x1b[97;2u", {0x1E}},  // Shift+A: the A key
      {"\x1b[57441u\x1b[57441;2:3u", {0x2A, 0xAA}},
      {"\x1b[1;1:1A\x1b[1;1:3A", {0x48, 0xC8}},
      {"\x1b[5;1:1~", {0x49}},
      {"\x1b[57399u", {0x52}},
      {"\x1b[13u", {0x1C}},
  };
  for (const auto& c : kCases) {
    KeyDecoder decoder;
    decoder.SetKittyProtocol(true);
    // The message skips the leading ESC, so that printing a failure does not send the terminal a
    // live sequence.
    EXPECT_EQ(Feed(decoder, c.bytes, 0), c.codes) << c.bytes + 1;
    // Nothing is made up.
    EXPECT_TRUE(Advance(decoder, 10 * KeyDecoder::kFirstReleaseNs).empty()) << c.bytes + 1;
  }
  KeyDecoder decoder;
  decoder.SetKittyProtocol(true);
  // Ctrl+C arrives in this protocol as key 99 ("c") with modifiers 5, which is 1 plus 4 for Ctrl,
  // and must stop the host just as byte 3 does.
  EXPECT_TRUE(Feed(decoder, "\x1b[99;5u", 0).empty());
  EXPECT_TRUE(decoder.Stopped());
}

// The result turns true only with the attributes answer, the one ending in "c". Sixels come from a
// 4 in its list. A report of 2026;2 means the mode is known but off, so it counts as supported,
// while 2026;0 does not. The cell size is sent height first: 6;20;10 is 10 wide and 20 high.
TEST(Capabilities, ReadsTheAnswers) {
  const struct {
    const char* replies;
    bool answered, sixels, kittyGraphics, kittyKeyboard, synchronized;
    int cellWidth, cellHeight;
  } kCases[] = {
      // xterm -ti vt340
      {"\x1b[?63;1;2;4;6;9;15;16;22;28;29c", true, true, false, false, false, 0, 0},
      // kitty
      {"\x1b_Gi=31;OK\x1b\\\x1b[?0u\x1b[?2026;2$y\x1b[6;20;10t\x1b[?62;c", true, false, true, true,
       true, 10, 20},
      // tmux: no graphics, synchronized output reset
      {"\x1b[?2026;2$y\x1b[?1;2c", true, false, false, false, true, 0, 0},
      {"\x1b[?2026;0$y\x1b[?1;2c", true, false, false, false, false, 0, 0},
      // a graphics error, and no answer to the attributes yet
      {"\x1b_Gi=31;ENOTSUPPORTED:x\x1b\\", false, false, false, false, false, 0, 0},
      {"", false, false, false, false, false, 0, 0},
  };
  for (const auto& c : kCases) {
    Capabilities caps;
    std::string rest;
    EXPECT_EQ(ParseReplies(c.replies, caps, rest), c.answered) << c.replies + 1;
    EXPECT_EQ(caps.sixels, c.sixels) << c.replies + 1;
    EXPECT_EQ(caps.kittyGraphics, c.kittyGraphics) << c.replies + 1;
    EXPECT_EQ(caps.kittyKeyboard, c.kittyKeyboard) << c.replies + 1;
    EXPECT_EQ(caps.synchronized, c.synchronized) << c.replies + 1;
    EXPECT_EQ(caps.cellWidth, c.cellWidth) << c.replies + 1;
    EXPECT_EQ(caps.cellHeight, c.cellHeight) << c.replies + 1;
    EXPECT_TRUE(rest.empty()) << c.replies + 1;
  }
}

TEST(Capabilities, KeepsKeysTypedAmongTheAnswers) {
  Capabilities caps;
  std::string rest;
  EXPECT_TRUE(ParseReplies("a\x1b[A\x1b[?62c", caps, rest));
  // The arrow is kept although it starts like an answer, and the order of typing stays.
  EXPECT_EQ(rest, "a\x1b[A");
}

TEST(Capabilities, ChoosesTheBestModeAndTmuxGetsSymbols) {
  Capabilities caps;
  EXPECT_EQ(ChooseMode(caps, false), OutputMode::kSymbols);
  caps.sixels = true;
  EXPECT_EQ(ChooseMode(caps, false), OutputMode::kSixels);
  caps.kittyGraphics = true;
  EXPECT_EQ(ChooseMode(caps, false), OutputMode::kKitty);
  // Under tmux both graphics modes are passed over, although the capabilities still claim them.
  EXPECT_EQ(ChooseMode(caps, true), OutputMode::kSymbols);
  ReadEnvironment(caps, "xterm-256color", "truecolor");
  EXPECT_TRUE(caps.truecolor);
  // Each call sets truecolor afresh, so the true from the call before must not survive.
  ReadEnvironment(caps, "xterm-256color", nullptr);
  EXPECT_FALSE(caps.truecolor);
  ReadEnvironment(caps, "xterm-kitty", nullptr);
  EXPECT_TRUE(caps.truecolor);
  OutputMode mode{};
  EXPECT_TRUE(ParseMode("sixels", mode));
  EXPECT_EQ(mode, OutputMode::kSixels);
  EXPECT_FALSE(ParseMode("ascii", mode));
}

// Left-over cells are halved for the bars, rounding down. 160 columns less 80 leave 40 on the
// left. 37.5 rows become 38, so 40 rows leave 1 above, and the 39 usable with sixels leave 0.
TEST(Placement, KeepsFourToThreeWithinACellCentred) {
  const struct {
    int columns, rows, cellWidth, cellHeight;
    OutputMode mode;
    CellPlacement expected;
  } kCases[] = {
      // 1:2 cells: 80 x 30 is 80 x 60 "pixels", exactly 4:3.
      {80, 30, 1, 2, OutputMode::kSymbols, {0, 0, 80, 30, 1, 2}},
      // Wider than 4:3: bars left and right.
      {160, 30, 1, 2, OutputMode::kSymbols, {40, 0, 80, 30, 1, 2}},
      // Taller: bars above and below.
      {80, 60, 1, 2, OutputMode::kSymbols, {0, 15, 80, 30, 1, 2}},
      // 8 x 16 pixel cells, 100 x 40: 800 x 640, 4:3 is 800 x 600 = 37.5 rows.
      {100, 40, 8, 16, OutputMode::kSymbols, {0, 1, 100, 38, 8, 16}},
      // Sixels leave the last row: 100 x 39 usable rows.
      {100, 40, 8, 16, OutputMode::kSixels, {0, 0, 100, 38, 8, 16}},
  };
  for (const auto& c : kCases) {
    const CellPlacement p = PlacePicture(c.columns, c.rows, c.cellWidth, c.cellHeight, c.mode);
    EXPECT_EQ(p.column, c.expected.column) << c.columns << "x" << c.rows;
    EXPECT_EQ(p.row, c.expected.row) << c.columns << "x" << c.rows;
    EXPECT_EQ(p.columns, c.expected.columns) << c.columns << "x" << c.rows;
    EXPECT_EQ(p.rows, c.expected.rows) << c.columns << "x" << c.rows;
    // 4:3 within a cell.
    const double width = p.columns * c.cellWidth;
    const double height = p.rows * c.cellHeight;
    // Whole cells cannot always hit 4:3: 38 rows of 16 are 608 pixels where 600 would be exact, 8
    // off and within one cell.
    EXPECT_LE(std::abs(width * 3 / 4 - height), c.cellHeight) << c.columns << "x" << c.rows;
  }
}

TEST(Placement, CellSizeFromPixelsElseTheAnswerElseOneToTwo) {
  Capabilities caps;
  int w = 0;
  int h = 0;
  // 640 / 80 columns is 8 and 384 / 24 rows is 16. The later calls pass 0 pixels, meaning unknown,
  // and must overwrite what w and h still hold.
  CellSize(80, 24, 640, 384, caps, OutputMode::kSixels, w, h);
  EXPECT_EQ(w, 8);
  EXPECT_EQ(h, 16);
  caps.cellWidth = 9;
  caps.cellHeight = 18;
  CellSize(80, 24, 0, 0, caps, OutputMode::kSixels, w, h);
  EXPECT_EQ(w, 9);
  EXPECT_EQ(h, 18);
  CellSize(80, 24, 0, 0, Capabilities{}, OutputMode::kSymbols, w, h);
  EXPECT_EQ(w, 1);
  EXPECT_EQ(h, 2);
}

// An unfinished sequence is ended first, then the synchronized mode is switched off if it was left
// on. A cut CSI gets CAN; a string such as an image gets ESC and backslash, or only the backslash
// when its ESC is already out. Mode numbers must match in full, so 20261 does not count as 2026.
TEST(ControlState, ClosesOnlyWhatTheBytesLeftOpen) {
  const struct {
    const char* written;
    const char* closing;
  } kCases[] = {
      {"", ""},
      {"\x1b[?2026h\x1b[1;1Habc\x1b[0m\x1b[?2026l", ""},  // a whole frame
      {"\x1b[?2026h\x1b[1;1Habc", "\x1b[?2026l"},         // cut between sequences
      {"\x1b[?2026h\x1b[38;2;1", "\x18\x1b[?2026l"},      // inside a CSI
      {"\x1b[?2026h\x1b", "\x18\x1b[?2026l"},             // after a lone ESC
      {"\x1b_Ga=T,m=1;AAAA", "\x1b\\"},                   // inside a kitty image
      {"\x1b_Ga=T;AAAA\x1b", "\\"},                       // between its ESC and backslash
      {"\x1b_Ga=d\x1b\\", ""},                            // a whole one
      {"\x1bPq#0;2;0;0;0", "\x1b\\"},                     // inside a sixel image
      {"\x1b]0;title\x07", ""},                           // an OSC ended by BEL
      {"\x1b_G\x07more", "\x1b\\"},                       // BEL ends no APC
      {"\x1b[38;2\x18", ""},                              // CAN abandoned it already
      {"\x1b[?2026h\x1b[?2026l\x1b[?2026h", "\x1b[?2026l"},
      {"\x1b[?20261h", ""},  // another mode
      {"\x1b(B", ""},        // a designation
  };
  for (const auto& c : kCases) {
    // Whole, and a byte at a time: the writes may end anywhere.
    for (const bool bytewise : {false, true}) {
      ControlState state;
      const std::string written = c.written;
      if (bytewise) {
        for (char byte : written) ControlTrack(state, &byte, 1);
      } else {
        ControlTrack(state, written.data(), written.size());
      }
      char out[kControlClosingMax];
      // The closing is taken by the returned length, so the buffer needs no terminator. The
      // longest one here is 9 bytes: CAN and the 8 that end the mode.
      const std::string closing(out, ControlClosing(state, out));
      EXPECT_EQ(closing, c.closing) << testing::PrintToString(written) << " bytewise " << bytewise;
    }
  }
}

}  // namespace
