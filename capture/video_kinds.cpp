#include "capture/video_kinds.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iterator>

namespace {

constexpr const char* kQualityNames[kVideoQualities] = {"archive", "share", "small"};

// The table. Each lossy row's qualities, measured on frames 5-354 at
// 1440 x 1080 against the exact frames (the README gives the figures):
// archive is what the first versions wrote, or finer; share about a third
// smaller at the same PSNR; small about 8 Mbit/s.
constexpr VideoKindTraits kKinds[] = {
    {VideoKind::kMatroska,
     ".mkv",
     VideoWriterKind::kFfmpeg,
     true,
     "matroska",
     // FFV1 version 3, every frame a key frame that stands alone, so that
     // frames can be encoded apart and still form one stream; each slice
     // with its CRC, as archives ask, so that damage is found and kept to
     // the slice.
     "ffv1",
     true,
     {{{"level", "3"}, {"slicecrc", "1"}},
      {{"level", "3"}, {"slicecrc", "1"}},
      {{"level", "3"}, {"slicecrc", "1"}}},
     1,
     false,
     1,
     16,
     // The card's own samples, losslessly.
     "flac",
     0,
     false,
     0,
     {},
     {}},
    {VideoKind::kMp4,
     ".mp4",
     VideoWriterKind::kFfmpeg,
     true,
     "mp4",
     "libx264",
     false,
     {{{"preset", "superfast"}, {"crf", "16"}},
      // Tuned for PSNR: the texture's noise is all detail, and the
      // psychovisual tools spend bits on it that the eye does not miss.
      {{"preset", "faster"}, {"tune", "psnr"}, {"crf", "19"}},
      {{"preset", "faster"}, {"tune", "psnr"}, {"crf", "33"}}},
     0,
     false,
     280,
     6,
     "aac",
     0,
     true,
     192000,
     // The index first: written at the end, then moved before the media.
     {{"movflags", "+faststart"}},
     // MP4 in fragments, which needs no going back, the index first too.
     {{"movflags", "frag_keyframe+empty_moov+default_base_moof"}}},
    {VideoKind::kWebm,
     ".webm",
     VideoWriterKind::kFfmpeg,
     true,
     "webm",
     "libvpx-vp9",
     false,
     {{{"deadline", "good"},
       {"cpu-used", "4"},
       {"row-mt", "1"},
       {"tile-columns", "2"},
       {"crf", "24"}},
      {{"deadline", "good"},
       {"cpu-used", "4"},
       {"row-mt", "1"},
       {"tile-columns", "2"},
       {"crf", "30"}},
      {{"deadline", "good"},
       {"cpu-used", "4"},
       {"row-mt", "1"},
       {"tile-columns", "2"},
       {"crf", "52"}}},
     -1,
     true,
     280,
     6,
     // Opus runs at 48 kHz only.
     "libopus",
     48000,
     false,
     160000,
     {},
     {}},
    // The previews: their own writers, without sound.
    {VideoKind::kGif,
     ".gif",
     VideoWriterKind::kGif,
     false,
     nullptr,
     nullptr,
     false,
     {},
     0,
     false,
     0,
     0,
     nullptr,
     0,
     false,
     0,
     {},
     {}},
    {VideoKind::kWebp,
     ".webp",
     VideoWriterKind::kWebp,
     false,
     nullptr,
     nullptr,
     false,
     {},
     0,
     false,
     0,
     0,
     nullptr,
     0,
     false,
     0,
     {},
     {}},
};

}  // namespace

bool VideoQualityOfName(const std::string& name, VideoQuality* quality) {
  for (int i = 0; i < kVideoQualities; ++i) {
    if (name == kQualityNames[i]) {
      *quality = static_cast<VideoQuality>(i);
      return true;
    }
  }
  return false;
}

const char* VideoQualityName(VideoQuality quality) {
  return kQualityNames[static_cast<int>(quality)];
}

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
