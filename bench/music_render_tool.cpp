// novaris-music-render: plays an HSC module on the emulated card the way
// the sound output does (512-frame buffers at kMusicSampleRate, ticks
// inside) and writes the sound as raw 16-bit stereo. For measuring against
// other players and for listening.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "machine/fm_card.h"
#include "machine/music_inspect.h"
#include "tests/support/music_fixture.h"

namespace {

const char kUsage[] =
    "usage: novaris-music-render [--module FILE] [--frames N] [--out FILE]\n"
    "       novaris-music-render --write-demo FILE\n"
    "  --module FILE      the HSC module to play (default: a built-in demo song)\n"
    "  --frames N         how many frames to make (default: 60 s worth)\n"
    "  --out FILE         write them there as raw 16-bit stereo (default: nowhere)\n"
    "  --write-demo FILE  write the demo song's module to FILE and exit\n";

// Messages that quote errno are built by the caller, before anything here can change it.
[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "novaris-music-render: %s\n", message.c_str());
  std::exit(1);
}

std::vector<uint8_t> ReadModule(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) Fail(path + ": " + std::strerror(errno));
  std::vector<uint8_t> bytes;
  int c;
  while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
  std::fclose(f);
  return bytes;
}

void WriteFile(const std::string& path, const void* data, size_t bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  // The order counts: the file is closed here only after a full write, and the result of fclose
  // matters because buffered bytes may reach the disk only then.
  if (f == nullptr || std::fwrite(data, 1, bytes, f) != bytes || std::fclose(f) != 0) {
    Fail(path + ": " + std::strerror(errno));
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<uint8_t> module = music_test::DemoModule().Bytes();
  uint64_t frames = uint64_t{kMusicSampleRate} * 60;
  std::string outPath;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    // Only the help options stand alone. The others take a value, so a last argument without one
    // ends here, known or not.
    if (i + 1 >= argc) Fail("unknown option or missing value: " + arg + "\n" + kUsage);
    const std::string value = argv[++i];
    if (arg == "--module") {
      module = ReadModule(value);
    } else if (arg == "--frames") {
      char* end = nullptr;
      frames = std::strtoull(value.c_str(), &end, 10);
      // strtoull leaves end at the first character it can't use, so "12x" stops at the x and is
      // refused.
      if (value.empty() || *end != '\0') Fail("--frames needs a number: " + value);
    } else if (arg == "--out") {
      outPath = value;
    } else if (arg == "--write-demo") {
      WriteFile(value, module.data(), module.size());
      return 0;
    } else {
      Fail("unknown option: " + arg + "\n" + kUsage);
    }
  }

  FILE* out = nullptr;
  if (!outPath.empty()) {
    out = std::fopen(outPath.c_str(), "wb");
    if (out == nullptr) Fail(outPath + ": " + std::strerror(errno));
  }
  FmCardSetPresent(true);
  MusicStartModule(module.data(), module.size());
  // MusicStartModule's outcome is read from the player's state: anything but kPlaying means that
  // the module was not accepted.
  if (MusicCurrentState() != MusicState::kPlaying) Fail("not an HSC module");

  constexpr size_t kBuffer = 512;
  std::vector<int16_t> buffer(kBuffer * kMusicChannels);
  // done may step past frames in the last round, but n is cut to what is left: 1000 frames are
  // made as 512 and then 488.
  for (uint64_t done = 0; done < frames; done += kBuffer) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(kBuffer, frames - done));
    MusicRender(buffer.data(), n);
    // One item is a whole stereo frame, so fwrite's count compares directly with n.
    if (out != nullptr &&
        std::fwrite(buffer.data(), sizeof(int16_t) * kMusicChannels, n, out) != n) {
      Fail(outPath + ": " + std::strerror(errno));
    }
  }
  MusicStop();
  // Closing flushes the last buffered frames, so a full disk may show only here.
  if (out != nullptr && std::fclose(out) != 0) Fail(outPath + ": " + std::strerror(errno));
  return 0;
}
