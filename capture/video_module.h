// The --video writers (FFmpeg's .mkv, .mp4 and .webm, the .gif and .webp
// previews) live in a module of their own, novaris-capture-video.so, loaded
// only when a --video output is asked for: FFmpeg's libraries are a hundred
// and more shared objects, and a run that does not need them starts
// without loading them.
//
// The module takes everything else it uses (the machine, the failure
// report, the work pool) from the program, which exports it, and hands
// back its writer through one factory function.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "capture/options.h"
#include "capture/output.h"
#include "capture/video_kinds.h"

// The module's file name.
constexpr char kVideoModuleFile[] = "novaris-capture-video.so";

// What the factory is asked for: the arguments of the writers' constructors
// (the previews take the path and the size).
struct VideoWriterRequest {
  std::string path;
  VideoKind kind;
  Size size;
  VideoQuality quality;
};

// The factory, which the module defines and the program looks up by name:
// a new writer, owned by the caller.
#define NOVARIS_VIDEO_FACTORY NovarisCaptureNewVideoWriter
extern "C" CaptureOutput* NOVARIS_VIDEO_FACTORY(const VideoWriterRequest& request);
using VideoWriterFactory = decltype(&NOVARIS_VIDEO_FACTORY);
#define NOVARIS_VIDEO_NAME_OF(name) #name
#define NOVARIS_VIDEO_NAME(name) NOVARIS_VIDEO_NAME_OF(name)
constexpr char kVideoFactorySymbol[] = NOVARIS_VIDEO_NAME(NOVARIS_VIDEO_FACTORY);

// The module or its libraries could not be loaded; what() is the one line
// the program reports.
class VideoModuleMissing : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The folder the running program's file is in: from `selfLink` (the
// kernel's link to it), or when that cannot be read, from the path it was
// started by, resolved. Empty when neither can be had.
std::string ProgramDirectory(const char* selfLink = "/proc/self/exe");

// Where the module is looked for, in order, for a program in `programDir`:
// the install's library folder beside the program's (`libDir`, relative to
// the prefix, or absolute), then the program's own folder (the build tree).
std::vector<std::string> VideoModuleCandidates(const std::string& programDir,
                                               const std::string& libDir);

// The writer for `request`, from the module (loaded on first use,
// kept loaded). Throws VideoModuleMissing when it cannot be loaded.
std::unique_ptr<CaptureOutput> NewVideoWriter(const VideoWriterRequest& request);
