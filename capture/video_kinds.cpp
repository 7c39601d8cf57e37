#include "capture/video_kinds.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iterator>

namespace {

constexpr VideoKindTraits kKinds[] = {
    {VideoKind::kMatroska,
     ".mkv",
     "matroska",
     // FFV1 version 3, every frame a key frame that stands alone, so that
     // frames can be encoded apart and still form one stream.
     "ffv1",
     true,
     {{"level", "3"}},
     1,
     false,
     1,
     16,
     false,
     // The card's own samples, losslessly.
     "flac",
     0,
     false,
     0,
     {}},
    {VideoKind::kMp4,
     ".mp4",
     "mp4",
     // Fast enough for twice real time at 1440 x 1080 with room to spare,
     // and fine enough for the texture's noise (about 42 dB).
     "libx264",
     false,
     {{"preset", "superfast"}, {"crf", "16"}},
     0,
     false,
     280,
     6,
     true,
     "aac",
     0,
     true,
     192000,
     // MP4 in fragments, which needs no going back.
     {{"movflags", "frag_keyframe+empty_moov+default_base_moof"}}},
    {VideoKind::kWebm,
     ".webm",
     "webm",
     "libvpx-vp9",
     false,
     {{"deadline", "realtime"},
      {"cpu-used", "8"},
      {"row-mt", "1"},
      {"tile-columns", "2"},
      {"crf", "30"}},
     -1,
     true,
     280,
     6,
     false,
     // Opus runs at 48 kHz only.
     "libopus",
     48000,
     false,
     160000,
     {}},
};

}  // namespace

const VideoKindTraits* VideoKindOfName(const std::string& path) {
  std::string lower = path;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const VideoKindTraits& traits : kKinds) {
    const std::string ending = traits.ending;
    if (lower.size() >= ending.size() &&
        lower.compare(lower.size() - ending.size(), ending.size(), ending) == 0) {
      return &traits;
    }
  }
  return nullptr;
}

const VideoKindTraits& TraitsOf(VideoKind kind) {
  const auto* traits = std::find_if(std::begin(kKinds), std::end(kKinds),
                                    [kind](const VideoKindTraits& t) { return t.kind == kind; });
  if (traits == std::end(kKinds)) std::abort();  // kNone is never written
  return *traits;
}

std::string VideoEndings() {
  std::string endings;
  for (const VideoKindTraits& traits : kKinds) {
    if (!endings.empty()) endings += ", ";
    endings += traits.ending;
  }
  return endings;
}
