// Draws the text screen that the given bytes leave, as the window shows it:
// the 720 x 400 screen through the sharp scaler at WIDTH x HEIGHT (4:3, no
// bars), as two binary PPMs, PREFIX-on.ppm with the cursor shown and
// PREFIX-off.ppm without. The window tests compare screenshots with them.
//
// Usage: text_screen_picture BYTES_FILE WIDTH HEIGHT PREFIX
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hosts/shared/sharp_scale.h"
#include "hosts/shared/text_font.h"
#include "hosts/shared/text_screen.h"

namespace {

bool WritePpm(const std::string& path, const std::vector<uint32_t>& pixels, int width, int height) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  std::fprintf(file, "P6\n%d %d\n255\n", width, height);
  std::vector<uint8_t> rgb;
  rgb.reserve(pixels.size() * 3);
  for (uint32_t p : pixels) {
    rgb.push_back(static_cast<uint8_t>(p >> 16));
    rgb.push_back(static_cast<uint8_t>(p >> 8));
    rgb.push_back(static_cast<uint8_t>(p));
  }
  const bool written = std::fwrite(rgb.data(), 1, rgb.size(), file) == rgb.size();
  return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fputs("usage: text_screen_picture BYTES_FILE WIDTH HEIGHT PREFIX\n", stderr);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const int width = std::atoi(argv[2]);
  const int height = std::atoi(argv[3]);
  if (!in || width < 1 || height < 1) {
    std::fputs("text_screen_picture: bad input\n", stderr);
    return 2;
  }
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>()};
  TextScreen screen;
  screen.Write(bytes.data(), bytes.size());
  std::vector<uint32_t> text(kTextScreenPixels);
  std::vector<uint32_t> scaled(static_cast<size_t>(width) * static_cast<size_t>(height));
  SharpScaler scaler(kTextScreenWidth, kTextScreenHeight, width, height);
  for (const bool cursor : {true, false}) {
    screen.Render(TextFont8x16(), cursor, text.data());
    scaler.Scale(text.data(), scaled.data(), width);
    const std::string path = std::string(argv[4]) + (cursor ? "-on.ppm" : "-off.ppm");
    if (!WritePpm(path, scaled, width, height)) {
      std::fprintf(stderr, "text_screen_picture: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
