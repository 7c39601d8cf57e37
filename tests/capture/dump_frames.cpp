// Turns the records of a capture dump into raw RGB24 pictures on standard
// output, as a video of the same run should show them: 320 x 200 with the
// palette's 6-bit values widened, or with a size, scaled to it the way the
// capture scales its .mp4 and .webm pictures.
//
// Usage: dump_frames DUMP [WIDTHxHEIGHT]
//        dump_frames --png DUMP DIR   (DIR/frame-NNNNNN.png, one thread,
//                                      one frame after the other)
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "capture/png_writer.h"
#include "hosts/shared/frame_pixels.h"
#include "hosts/shared/scaled_frame.h"
#include "platform/host.h"

namespace {

int WritePngs(const char* dumpPath, const std::string& dir) {
  FILE* dump = std::fopen(dumpPath, "rb");
  if (dump == nullptr) return 1;
  DisplayRecord record;
  for (unsigned frame = 1; std::fread(&record, 1, kDisplayRecordBytes, dump) == kDisplayRecordBytes;
       ++frame) {
    const std::vector<uint8_t> png = EncodeFramePng(record.video, record.palette);
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%06u.png", frame);
    FILE* out = std::fopen((dir + name).c_str(), "wb");
    if (out == nullptr || std::fwrite(png.data(), 1, png.size(), out) != png.size()) return 1;
    std::fclose(out);
  }
  std::fclose(dump);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--png") return WritePngs(argv[2], argv[3]);
  if (argc < 2 || argc > 3) {
    std::fputs("usage: dump_frames DUMP [WIDTHxHEIGHT]\n", stderr);
    return 2;
  }
  int width = kScreenWidth, height = kScreenHeight;
  const bool scaled = argc == 3;
  if (scaled && std::sscanf(argv[2], "%dx%d", &width, &height) != 2) return 2;
  FILE* dump = std::fopen(argv[1], "rb");
  if (dump == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  DisplayRecord record;
  const size_t pixelsCount = static_cast<size_t>(width) * static_cast<size_t>(height);
  std::vector<uint32_t> pixels(pixelsCount);
  std::vector<uint8_t> rgb(3 * pixelsCount);
  while (std::fread(&record, 1, kDisplayRecordBytes, dump) == kDisplayRecordBytes) {
    if (scaled) {
      SharpScaledDisplay(record.video, record.palette, width, height, pixels.data());
    } else {
      FramePixels(record.video, record.palette, pixels.data());
    }
    for (size_t i = 0; i < pixelsCount; ++i) {
      rgb[3 * i] = static_cast<uint8_t>(pixels[i] >> 16);
      rgb[3 * i + 1] = static_cast<uint8_t>(pixels[i] >> 8);
      rgb[3 * i + 2] = static_cast<uint8_t>(pixels[i]);
    }
    if (std::fwrite(rgb.data(), 1, rgb.size(), stdout) != rgb.size()) return 1;
  }
  std::fclose(dump);
  return 0;
}
