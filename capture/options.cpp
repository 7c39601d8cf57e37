/*
 * Turns the command line into an Options value in two stages. ParseOptions walks the arguments
 * once, left to right, and the small parsers check each value on its own as it is stored. Rules
 * that join several options wait until the walk is over, because options may come in any order. A
 * refused option ends the process with code 2 instead of returning an error, so a returned Options
 * has passed every check here.
 */
#include "capture/options.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <map>
#include <set>

#include "capture/link_target.h"

namespace {

// Goes to standard error after a bad option and to standard output for --help. The defaults named
// in the text are written out by hand, so a changed initial value in Options has to be changed
// here too; only the record size is checked at compile time.
const char kUsage[] =
    "usage: novaris-capture [options] [-- intro arguments]\n"
    "  --frames N        stop after frame N (frames count from 1)\n"
    "  --key FRAME:CODE  the keyboard port holds CODE from the start of FRAME on\n"
    "  --esc-at FRAME    the same as --key FRAME:1\n"
    "  --port-init V     the keyboard port before any key (default 156)\n"
    "  --dump FILE       one 64,768-byte record per frame: display memory, then\n"
    "                    the palette as 256 x (red, green, blue), 6-bit values\n"
    "  --png DIR         write DIR/frame-NNNNNN.png (DIR is created)\n"
    "  --every K         with --png: every K-th frame only (default 1)\n"
    "  --png-size WxH    with --png: scaled to WxH with crisp pixels, 4:3 inside\n"
    "  --wav FILE        the FM card's sound over the whole run: 16-bit stereo\n"
    "                    PCM (FLAC when FILE ends in .flac)\n"
    "  --video FILE      picture and sound: .mkv lossless (FFV1, FLAC, 320 x 200\n"
    "                    shown at 4:3), .mp4 (H.264, AAC) or .webm (VP9, Opus);\n"
    "                    an animated preview without sound: .gif (every second\n"
    "                    frame, exact colours) or .webp (lossy, 4:3; needs an end)\n"
    "  --video-size WxH  the size of .mp4 and .webm (even; default 1440x1080),\n"
    "                    .gif (default 320x200) or .webp (default 640x480)\n"
    "  --video-quality Q .mp4 and .webm: archive, share (default) or small\n"
    "  --loudness LUFS   one gain for the run's sound to that loudness (-50 to -5),\n"
    "                    true peak at most -1 dBTP; the gain goes to stderr\n"
    "  --from FRAME      every output starts at that frame (the intro still runs\n"
    "                    from frame 1)\n"
    "  --dro FILE        the card's register writes as a DOSBox Raw OPL 2.0 file\n"
    "  --vgm FILE        the same as a VGM 1.51 log with a GD3 tag and the song's\n"
    "                    loop point\n"
    "  --no-card         no FM card answers: the intro runs silent\n"
    "  --song FILE       write the built-in song module to FILE and exit\n"
    "  --version         print the version and exit\n";

// The usage names the size of a record.
static_assert(kDisplayRecordBytes == 64'768, "the --dump text gives the record's size");

// Applies to each side separately and keeps ParseNumber's unsigned result well inside an int for
// the casts in ParseSize.
constexpr int kMaxSide = 8192;

// Needed because Options starts out with kShare: the stored quality alone cannot tell a given
// "share" from the default. ParseRecordingOption sets it and CheckRecordingOptions reads it.
bool qualityGiven = false;

// Callers count on this not returning and go straight on to use what they just tested. The message
// can hold text from the command line, so it is printed through %s, where a percent sign in it
// stays plain text.
[[noreturn]] void BadOption(const std::string& message) {
  std::fprintf(stderr, "novaris-capture: %s\n%s", message.c_str(), kUsage);
  std::exit(2);
}

// A decimal number up to `max`; leading zeros are fine.
uint32_t ParseNumber(const std::string& text, uint64_t max, const char* what) {
  // Leading zeros are dropped so that the length test below counts only digits that matter:
  // "000000000007" becomes "7". Text of zeros alone has no such digit and becomes "0"; so does
  // empty text, which is why emptiness is tested on the original.
  const size_t first = text.find_first_not_of('0');
  const std::string digits = first == std::string::npos ? "0" : text.substr(first);
  // The order matters: stoull runs only on one to ten plain digits, so it can neither throw nor
  // overflow. "4294967296" has ten digits and passes the length test, then fails against a max of
  // 0xFFFFFFFF. Signs and spaces are refused as non-digits.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
      digits.size() > 10 || std::stoull(digits) > max) {
    BadOption(std::string("bad ") + what + ": '" + text + "' (a whole number, at most " +
              std::to_string(max) + ")");
  }
  // The cast loses nothing as long as callers pass a max of 0xFFFFFFFF or less.
  return static_cast<uint32_t>(std::stoull(digits));
}

uint32_t ParseFrame(const std::string& text, const std::string& option) {
  const uint32_t frame = ParseNumber(text, 0xFFFFFFFFu, "frame");
  // Zero must not get through: KnownLastFrame uses 0 to say that no end is known.
  if (frame == 0) BadOption(option + ": frames count from 1, got '" + text + "'");
  return frame;
}

Size ParseSize(const std::string& text, const std::string& option, bool even) {
  // Splits at the first 'x' and leaves the rest to ParseNumber: "640x480x2" fails because its
  // height would be "480x2", and "x480" because its width is empty.
  const size_t x = text.find('x');
  if (x == std::string::npos) BadOption(option + " wants WIDTHxHEIGHT, got '" + text + "'");
  Size size{static_cast<int>(ParseNumber(text.substr(0, x), kMaxSide, "width")),
            static_cast<int>(ParseNumber(text.substr(x + 1), kMaxSide, "height"))};
  if (size.width < 2 || size.height < 2) BadOption(option + ": '" + text + "' is too small");
  if (even && (size.width % 2 != 0 || size.height % 2 != 0)) {
    BadOption(option + ": both sides must be even, got '" + text + "'");
  }
  return size;
}

// A decimal number with an optional sign and fraction, in [low, high].
double ParseDecimal(const std::string& text, double low, double high, const std::string& option) {
  size_t used = 0;
  double value = 0;
  // Limits the text to signs, point and digits, which shuts out other forms stod would accept,
  // such as "inf", "0x10", "1e1" or leading spaces.
  const bool plain = !text.empty() && text.find_first_not_of("+-.0123456789") == std::string::npos;
  try {
    // stod throws on text without a number, such as "-" or ".", and otherwise stops at the first
    // character it cannot use. For "1-2" it reads 1 and sets used to 1, which the length
    // comparison below then refuses.
    if (plain) value = std::stod(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (!plain || used != text.size() || !(value >= low && value <= high)) {
    BadOption(option + " wants a number from " + std::to_string(static_cast<int>(low)) + " to " +
              std::to_string(static_cast<int>(high)) + ", got '" + text + "'");
  }
  return value;
}

// The options of what a recording keeps and how; false for any other.
bool ParseRecordingOption(const std::string& arg, const std::string& value, Options* options) {
  if (arg == "--video-quality") {
    if (!VideoQualityOfName(value, &options->videoQuality)) {
      BadOption("--video-quality wants archive, share or small, got '" + value + "'");
    }
    qualityGiven = true;
  } else if (arg == "--loudness") {
    options->loudness = ParseDecimal(value, -50, -5, arg);
    options->loudnessGiven = true;
  } else if (arg == "--from") {
    options->fromFrame = ParseFrame(value, arg);
  } else {
    // Tells ParseOptions that the name is not known here either, so that it reports the unknown
    // option.
    return false;
  }
  return true;
}

// What the recording options need of the others.
void CheckRecordingOptions(const Options& options) {
  // kNone is ruled out first, so TraitsOf is asked only about a kind that was chosen.
  const bool lossy = options.videoKind != VideoKind::kNone &&
                     TraitsOf(options.videoKind).writer == VideoWriterKind::kFfmpeg &&
                     !TraitsOf(options.videoKind).lossless;
  if (qualityGiven && !lossy) BadOption("--video-quality needs --video with a .mp4 or .webm name");
  const bool videoSound =
      options.videoKind != VideoKind::kNone && TraitsOf(options.videoKind).hasSound;
  if (options.loudnessGiven && !videoSound && options.wavPath.empty()) {
    BadOption("--loudness needs --wav or --video with sound");
  }
  // 0 here means the options fix no end, so the --from test below is skipped. With --esc-at 150,
  // --from 150 passes and --from 151 is refused.
  const uint32_t last = KnownLastFrame(options);
  // The .webp preview is put together whole at the end.
  if (options.videoKind == VideoKind::kWebp && last == 0) {
    BadOption("--video with a .webp name needs an end: --frames or --esc-at");
  }
  if (last != 0 && options.fromFrame > last) {
    BadOption("--from " + std::to_string(options.fromFrame) + " is after the run's last frame, " +
              std::to_string(last));
  }
}

VideoKind KindOfName(const std::string& path) {
  const VideoKindTraits* traits = VideoKindOfName(path);
  // A null result means no known ending matched; BadOption does not return, so the line below has
  // a real entry to read.
  if (traits == nullptr) BadOption("--video: '" + path + "' ends in none of " + VideoEndings());
  return traits->kind;
}

// An option given a second time is refused, not last-wins: only --key adds
// to a list.
void RefuseRepeat(const std::string& option, std::set<std::string>& given) {
  // Words that do not start with "--" pass through and are reported later as unknown options, not
  // as repeats.
  if (option == "--key" || option.rfind("--", 0) != 0) return;
  if (!given.insert(option).second) BadOption(option + " is given twice");
}

// Where a name leads: through its symbolic links (dangling ones too) to
// the file they point to, or for a name not there yet, its folder resolved
// and the last part of the name.
std::string Resolved(const std::string& name) {
  // realpath needs the whole path to exist, so a file still to be made is resolved by its folder,
  // with the last part put back. If /tmp/out exists, "/tmp/out/../a.wav" and "/tmp/a.wav" both
  // give "/tmp/a.wav". When the folder is missing too, the followed name is returned as it is.
  const std::string path = FollowLinks(name);
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) != nullptr) return resolved;
  const size_t slash = path.rfind('/');
  // Keeping the slash makes the folder of "/a.wav" come out as "/" and not as an empty string.
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (realpath(dir.c_str(), resolved) == nullptr) return path;
  return std::string(resolved) + "/" + base;
}

// Two outputs naming one file would overwrite each other: the same name
// once resolved, or the same file under two names (a hard link). Devices
// (/dev/null, a terminal) take any number of writers and lose nothing.
void RefuseSharedFiles(const Options& options) {
  struct Named {
    const char* option;
    // Points into the caller's Options, so an entry can be recognised by its address, as the
    // standard output test does for --song.
    const std::string* path;
  };
  const Named named[] = {{"--dump", &options.dumpPath}, {"--png", &options.pngDir},
                         {"--wav", &options.wavPath},   {"--video", &options.videoPath},
                         {"--dro", &options.droPath},   {"--vgm", &options.vgmPath},
                         {"--song", &options.songPath}};
  for (size_t i = 0; i < std::size(named); ++i) {
    for (size_t j = i + 1; j < std::size(named); ++j) {
      const std::string& a = *named[i].path;
      const std::string& b = *named[j].path;
      if (a.empty() || b.empty()) continue;
      struct stat sa, sb;
      // The second stat is skipped when the first fails, so sa and sb may be read only when
      // bothThere is true.
      const bool bothThere = stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0;
      if (bothThere && S_ISCHR(sa.st_mode)) continue;
      // Device and inode numbers also match hard links, which no comparison of names would find.
      // They exist only for files already there; otherwise the resolved names have to decide.
      const bool same =
          bothThere ? sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino : Resolved(a) == Resolved(b);
      if (same) {
        std::fprintf(stderr, "novaris-capture: %s %s and %s %s name the same file\n",
                     named[i].option, a.c_str(), named[j].option, b.c_str());
        std::exit(2);
      }
    }
  }
  // Standard output carries the intro's own bytes (the farewell), which
  // would land inside an output on the same file. --song runs no intro.
  struct stat out;
  // A closed standard output, a terminal or /dev/null leaves nothing to protect.
  if (fstat(STDOUT_FILENO, &out) != 0 || S_ISCHR(out.st_mode)) return;
  for (const Named& output : named) {
    struct stat at;
    if (output.path->empty() || output.path == &options.songPath) continue;
    // Names need no resolving here: a file that standard output is open on under this name already
    // exists, so stat finds it.
    if (stat(output.path->c_str(), &at) == 0 && at.st_dev == out.st_dev &&
        at.st_ino == out.st_ino) {
      std::fprintf(stderr, "novaris-capture: %s %s and standard output name the same file\n",
                   output.option, output.path->c_str());
      std::exit(2);
    }
  }
}

}  // namespace

Options ParseOptions(int argc, char** argv) {
  Options options;
  // The fields start with usable defaults, so these flags record that an option was really given.
  bool everyGiven = false, pngSizeGiven = false, videoSizeGiven = false;
  std::set<std::string> given;  // the options seen so far
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--") {
      // Everything after "--" is passed on unread, even "--help", and is added behind the
      // "novaris" entry that introArgs starts with.
      for (++i; i < argc; ++i) options.introArgs.push_back(argv[i]);
      break;
    }
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    }
    if (arg == "--version") {
      std::puts("novaris-capture " NOVARIS_VERSION);
      std::exit(0);
    }
    // Comes before --no-card is handled, so that a second --no-card is refused as well.
    RefuseRepeat(arg, given);
    if (arg == "--no-card") {
      options.run.card = false;
      continue;
    }
    // From here on every option takes a value. A last word without one may be misspelt or
    // incomplete, so the message names both.
    if (i + 1 >= argc) BadOption("unknown option or missing value: " + arg);
    // The next word is the value whatever it looks like: "--dump --png" dumps to a file called
    // "--png".
    std::string value = argv[++i];
    // Every option that names a file or a directory wants a name.
    auto path = [&](std::string& into) {
      // An empty path elsewhere means that the output was not asked for, so an empty name would
      // silently drop it.
      if (value.empty()) BadOption(arg + " wants a name, got an empty one");
      into = value;
    };
    if (arg == "--frames") {
      options.run.stopAfterFrame = ParseNumber(value, 0xFFFFFFFFu, "frame count");
      if (options.run.stopAfterFrame == 0) BadOption("--frames needs at least 1");
    } else if (arg == "--key") {
      size_t colon = value.find(':');
      if (colon == std::string::npos) BadOption("--key wants FRAME:CODE, got '" + value + "'");
      // Keys are kept in command-line order, which KnownLastFrame relies on. "120:28" gives frame
      // 120 and code 28; a second colon would end up in the code and be refused there.
      options.run.keys.push_back(
          {ParseFrame(value.substr(0, colon), "--key"),
           static_cast<uint8_t>(ParseNumber(value.substr(colon + 1), 255, "scan code"))});
    } else if (arg == "--esc-at") {
      options.run.keys.push_back({ParseFrame(value, "--esc-at"), 1});
    } else if (arg == "--port-init") {
      options.run.portInit = static_cast<uint8_t>(ParseNumber(value, 255, "port value"));
    } else if (arg == "--dump") {
      path(options.dumpPath);
    } else if (arg == "--png") {
      path(options.pngDir);
    } else if (arg == "--every") {
      options.every = ParseNumber(value, 0xFFFFFFFFu, "--every");
      if (options.every == 0) BadOption("--every needs at least 1");
      everyGiven = true;
    } else if (arg == "--png-size") {
      options.pngSize = ParseSize(value, arg, false);
      pngSizeGiven = true;
    } else if (arg == "--wav") {
      path(options.wavPath);
    } else if (arg == "--video") {
      path(options.videoPath);
      options.videoKind = KindOfName(value);
    } else if (arg == "--video-size") {
      options.videoSize = ParseSize(value, arg, true);
      videoSizeGiven = true;
    } else if (arg == "--dro") {
      path(options.droPath);
    } else if (arg == "--vgm") {
      path(options.vgmPath);
    } else if (arg == "--song") {
      path(options.songPath);
    } else if (!ParseRecordingOption(arg, value, &options)) {
      BadOption("unknown option: " + arg);
    }
  }
  // Tested after the loop because --every or --png-size may stand before --png.
  if (options.pngDir.empty() && (everyGiven || pngSizeGiven)) {
    BadOption(std::string(everyGiven ? "--every" : "--png-size") + " needs --png");
  }
  if (videoSizeGiven &&
      (options.videoKind == VideoKind::kNone || TraitsOf(options.videoKind).lossless)) {
    BadOption("--video-size needs --video with a .mp4, .webm, .gif or .webp name");
  }
  // Passed on because videoSize holds 1440x1080 either way, while the previews have default sizes
  // of their own.
  options.videoSizeGiven = videoSizeGiven;
  CheckRecordingOptions(options);
  RefuseSharedFiles(options);
  return options;
}

uint32_t KnownLastFrame(const Options& options) {
  // The port at a frame holds the last code given for it; Esc there ends
  // the run in that frame.
  std::map<uint32_t, uint8_t> codeAt;
  // A later key for the same frame replaces the earlier one: after --key 100:1 --key 100:30 frame
  // 100 holds 30, and the run does not end there.
  for (const VirtualKey& key : options.run.keys) codeAt[key.frame] = key.code;
  uint32_t last = options.run.stopAfterFrame;
  for (const auto& [frame, code] : codeAt) {
    // The earliest end wins: --frames 500 with --esc-at 300 gives 300, with --esc-at 600 it stays
    // 500. When last is 0 there is no limit yet, so the first Esc is taken whatever its frame.
    if (code == 1 && (last == 0 || frame < last)) last = frame;
  }
  return last;
}
