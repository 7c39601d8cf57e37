// novaris-capture: the intro on the virtual backend, frame-exact and as
// fast as the machine allows, for archiving its pictures and for tests.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "capture/png_writer.h"
#include "hosts/virtual/virtual.h"
#include "machine/machine.h"
#include "machine/music_inspect.h"
#include "music/song.h"

namespace {

// One dump record: 64,000 bytes of display memory and 256 x 3 palette bytes. The static_assert in
// main holds the sum to the 64,768 that the usage text promises.
constexpr size_t kRecordBytes = kScreenBytes + 768;

const char kUsage[] =
    "usage: novaris-capture [options] [-- intro arguments]\n"
    "  --frames N        stop after frame N (frames count from 1)\n"
    "  --key FRAME:CODE  the keyboard port holds CODE from the start of FRAME on\n"
    "  --esc-at FRAME    the same as --key FRAME:1\n"
    "  --port-init V     the keyboard port before any key (default 156)\n"
    "  --dump FILE       one 64,768-byte record per frame: display memory, then\n"
    "                    the palette as 256 x (red, green, blue), 6-bit values\n"
    "  --png DIR         write DIR/frame-NNNNNN.png\n"
    "  --every K         with --png: every K-th frame only (default 1)\n"
    "  --wav FILE        the FM card's sound over the whole run: 16-bit stereo PCM\n"
    "  --no-card         no FM card answers: the intro runs silent\n"
    "  --song FILE       write the built-in song module to FILE and exit\n"
    "  --version         print the version and exit\n";

// What the command line asks for. introArgs begins with the program name because it becomes the
// intro's argv, and every must stay above zero because frame numbers are divided by it.
struct Options {
  VirtualRun run;
  std::string dumpPath, pngDir, songPath, wavPath;
  uint32_t every = 1;
  std::vector<std::string> introArgs{"novaris"};
};

// Exit status 2 marks a wrong command line; Fatal and a failed capture end with 1.
[[noreturn]] void BadOption(const std::string& message) {
  std::fprintf(stderr, "novaris-capture: %s\n%s", message.c_str(), kUsage);
  std::exit(2);
}

// Takes decimal digits only, so signs and blanks are refused. The length test comes before stoull:
// ten digits fit 64 bits, so it can't throw, and 4294967296 is then caught by the comparison with
// max.
uint32_t ParseNumber(const std::string& text, uint32_t max, const char* what) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
      text.size() > 10 || std::stoull(text) > max) {
    BadOption(std::string("bad ") + what + ": '" + text + "'");
  }
  return static_cast<uint32_t>(std::stoull(text));
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--") {
      // Everything after "--" goes to the intro unread, even if it looks like an option of this
      // tool.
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
    if (arg == "--no-card") {
      options.run.card = false;
      continue;
    }
    // Options without a value have been dealt with above; from here on each one consumes the next
    // argument.
    if (i + 1 >= argc) BadOption("unknown option or missing value: " + arg);
    std::string value = argv[++i];
    if (arg == "--frames") {
      options.run.stopAfterFrame = ParseNumber(value, 0xFFFFFFFFu, "frame count");
      // Progress takes a total of 0 to mean that no end is known, so 0 can't also be a real frame
      // count.
      if (options.run.stopAfterFrame == 0) BadOption("--frames needs at least 1");
    } else if (arg == "--key") {
      size_t colon = value.find(':');
      if (colon == std::string::npos) BadOption("--key wants FRAME:CODE, got '" + value + "'");
      options.run.keys.push_back(
          {ParseNumber(value.substr(0, colon), 0xFFFFFFFFu, "frame"),
           static_cast<uint8_t>(ParseNumber(value.substr(colon + 1), 255, "scan code"))});
    } else if (arg == "--esc-at") {
      options.run.keys.push_back({ParseNumber(value, 0xFFFFFFFFu, "frame"), 1});
    } else if (arg == "--port-init") {
      options.run.portInit = static_cast<uint8_t>(ParseNumber(value, 255, "port value"));
    } else if (arg == "--dump") {
      options.dumpPath = value;
    } else if (arg == "--png") {
      options.pngDir = value;
    } else if (arg == "--every") {
      options.every = ParseNumber(value, 0xFFFFFFFFu, "--every");
      if (options.every == 0) BadOption("--every needs at least 1");
    } else if (arg == "--wav") {
      options.wavPath = value;
    } else if (arg == "--song") {
      options.songPath = value;
    } else {
      BadOption("unknown option: " + arg);
    }
  }
  return options;
}

[[noreturn]] void Fatal(const std::string& what) {
  std::fprintf(stderr, "novaris-capture: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

// A WAV file of 16-bit stereo PCM, its sizes filled in when it is closed.
class WavWriter {
 public:
  // The first header carries zero sizes and holds the place for the final one. The stream uses
  // buffer_ until it is closed, so this object must outlive the open file.
  bool Open(const std::string& path) {
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) return false;
    std::setvbuf(file_, buffer_.data(), _IOFBF, buffer_.size());
    WriteHeader();
    return true;
  }
  void Write(const int16_t* stereo, size_t frames) {
    // Samples go out low byte first, as WAV wants, whatever the byte order of the machine.
    for (size_t i = 0; i < 2 * frames; ++i) {
      uint16_t v = static_cast<uint16_t>(stereo[i]);
      uint8_t bytes[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
      std::fwrite(bytes, 1, 2, file_);
    }
    dataBytes_ += 4 * frames;
  }
  // Without an open file this reports success, so main can call it whether or not --wav was given.
  // The header is written again over the first one, now with the real sizes.
  bool Close() {
    if (file_ == nullptr) return true;
    bool ok = std::fseek(file_, 0, SEEK_SET) == 0;
    if (ok) WriteHeader();
    // fclose stands first so that the file is closed even when the seek failed.
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    return ok;
  }

 private:
  void Put32(uint32_t v) {
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    std::fwrite(b, 1, 4, file_);
  }
  void Put16(uint16_t v) {
    uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    std::fwrite(b, 1, 2, file_);
  }
  void WriteHeader() {
    const uint32_t rate = kMusicSampleRate, channels = 2, bytesPerFrame = 2 * channels;
    std::fwrite("RIFF", 1, 4, file_);
    // This size leaves out the first 8 bytes of the 44-byte header, hence 36: 100 frames give 400
    // data bytes and 436 here.
    Put32(static_cast<uint32_t>(36 + dataBytes_));
    std::fwrite("WAVEfmt ", 1, 8, file_);
    Put32(16);
    Put16(1);  // PCM
    Put16(channels);
    Put32(rate);
    Put32(rate * bytesPerFrame);
    Put16(bytesPerFrame);
    Put16(16);
    std::fwrite("data", 1, 4, file_);
    Put32(static_cast<uint32_t>(dataBytes_));
  }

  FILE* file_ = nullptr;
  uint64_t dataBytes_ = 0;
  std::vector<char> buffer_ = std::vector<char>(1 << 20);
};

// A one-line bar on standard error, redrawn now and then, only when a
// person is watching.
class Progress {
 public:
  explicit Progress(uint32_t total) : total_(total), shown_(isatty(STDERR_FILENO) != 0) {}
  void Update(uint32_t frame) {
    if (!shown_ || frame % 32 != 0) return;
    if (total_ != 0) {
      // The product is taken in 64 bits because frame * 40 outgrows 32 bits from frame 107,374,183
      // on. Frame 160 of 320 fills 20 of the 40 places.
      int width = 40, filled = static_cast<int>(static_cast<uint64_t>(frame) * width / total_);
      std::fprintf(stderr, "\r[%.*s%*s] frame %u of %u", filled,
                   "########################################", width - filled, "", frame, total_);
    } else {
      std::fprintf(stderr, "\rframe %u", frame);
    }
  }
  void Finish() {
    // Returns to the start of the line and erases it, so later messages begin on a clean line.
    if (shown_) std::fputs("\r\033[K", stderr);
  }

 private:
  uint32_t total_;
  bool shown_;
};

}  // namespace

int main(int argc, char** argv) {
  Options options = ParseOptions(argc, argv);

  // Writing the song ends the program before any capture file is opened or the intro runs.
  if (!options.songPath.empty()) {
    FILE* song = std::fopen(options.songPath.c_str(), "wb");
    if (song == nullptr) Fatal(options.songPath);
    if (std::fwrite(Song, 1, kSongBytes, song) != kSongBytes || std::fclose(song) != 0) {
      Fatal(options.songPath);
    }
    return 0;
  }

  FILE* dump = nullptr;
  // Declared out here because the stream keeps using this memory until the fclose near the end of
  // main.
  std::vector<char> dumpBuffer(1 << 20);
  if (!options.dumpPath.empty()) {
    dump = std::fopen(options.dumpPath.c_str(), "wb");
    if (dump == nullptr) Fatal(options.dumpPath);
    std::setvbuf(dump, dumpBuffer.data(), _IOFBF, dumpBuffer.size());
  }

  WavWriter wav;
  if (!options.wavPath.empty()) {
    if (!wav.Open(options.wavPath)) Fatal(options.wavPath);
    options.run.onSound = [&](const int16_t* stereo, size_t frames) { wav.Write(stereo, frames); };
  }

  // Set by the first failed write and never cleared. Later frames are then skipped, but the run
  // goes on to its end and main reports the failure.
  bool failed = false;
  auto record = [&](uint32_t frame) {
    if (dump != nullptr && !failed &&
        (std::fwrite(machineVideo, 1, kScreenBytes, dump) != kScreenBytes ||
         std::fwrite(machinePalette, 1, 768, dump) != 768)) {
      failed = true;
    }
    if (!options.pngDir.empty() && !failed && frame % options.every == 0) {
      // The longest name takes 22 bytes: 7 before the number, 10 digits, 4 for the ending and the
      // closing zero.
      char name[32];
      std::snprintf(name, sizeof name, "/frame-%06u.png", frame);
      if (!WriteFramePng(options.pngDir + name, machineVideo, machinePalette)) failed = true;
    }
  };
  static_assert(kRecordBytes == 64768);

  Progress progress(options.run.stopAfterFrame);
  options.run.onFrame = [&](uint32_t frame) {
    record(frame);
    progress.Update(frame);
  };
  // Text-mode pictures are recorded like frames but don't move the progress line.
  options.run.onTextMode = record;

  // The pointers refer to the strings in options.introArgs, which must not change during the run.
  // The closing null is part of argv but not of the count.
  std::vector<char*> introArgv;
  for (std::string& arg : options.introArgs) introArgv.push_back(arg.data());
  introArgv.push_back(nullptr);
  int code = RunVirtual(options.run, static_cast<int>(introArgv.size() - 1), introArgv.data());
  progress.Finish();

  // Both files are closed even after a failure, and a failed flush here also spoils the capture.
  if (dump != nullptr && std::fclose(dump) != 0) failed = true;
  if (!wav.Close()) failed = true;
  if (failed) {
    std::fprintf(stderr, "novaris-capture: writing the capture failed: %s\n", std::strerror(errno));
    return 1;
  }
  return code;
}
