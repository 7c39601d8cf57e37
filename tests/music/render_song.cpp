// Renders a song (an HSC module of the built-in song's size) on the card as the window's sound
// output does: six seconds, then the fade and two seconds more, written to a file as 16-bit stereo
// at 44,100 Hz. The same bytes wherever it runs.
//   render_song SONG.hsc OUT.raw
#include <cstdio>
#include <vector>

#include "platform/host.h"
#include "platform/music.h"

namespace {

bool Render(std::FILE* out, int seconds) {
  std::vector<int16_t> block(size_t{kMusicSampleRate} * kMusicChannels);
  for (int i = 0; i < seconds; ++i) {
    MusicRender(block.data(), kMusicSampleRate);
    if (std::fwrite(block.data(), sizeof block[0], block.size(), out) != block.size()) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: render_song SONG.hsc OUT.raw\n", stderr);
    return 2;
  }
  std::vector<uint8_t> song(kSongBytes + 1);
  std::FILE* in = std::fopen(argv[1], "rb");
  const size_t got = in != nullptr ? std::fread(song.data(), 1, song.size(), in) : 0;
  if (in != nullptr) std::fclose(in);
  if (got != kSongBytes) {
    std::fprintf(stderr, "render_song: %s is not a song of %zu bytes\n", argv[1], kSongBytes);
    return 1;
  }
  std::FILE* out = std::fopen(argv[2], "wb");
  if (out == nullptr) {
    std::perror(argv[2]);
    return 1;
  }
  FmCardSetPresent(true);
  MusicReset();
  MusicStart(song.data());
  const bool written = Render(out, 6) && (MusicFade(), Render(out, 2));
  MusicStop();
  if (std::fclose(out) != 0 || !written) {
    std::perror(argv[2]);
    return 1;
  }
  return 0;
}
