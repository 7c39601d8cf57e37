#include "capture/video_module.h"

#include <dlfcn.h>
#include <limits.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

std::string DirectoryOf(const std::string& file) {
  const size_t slash = file.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? std::string("/") : file.substr(0, slash);
}

bool IsFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string Joined(const std::vector<std::string>& folders) {
  std::string text;
  for (size_t i = 0; i < folders.size(); ++i) {
    if (i != 0) text += i + 1 == folders.size() ? " nor " : ", ";
    text += DirectoryOf(folders[i]);
  }
  return text;
}

// The factory from the module, loaded on the first call; throws when it
// cannot be had.
VideoWriterFactory LoadFactory() {
  static VideoWriterFactory factory = nullptr;
  if (factory != nullptr) return factory;
  const std::string programDir = ProgramDirectory();
  if (programDir.empty()) {
    throw VideoModuleMissing("cannot find the video module: the program's own path is unknown");
  }
  const std::vector<std::string> candidates =
      VideoModuleCandidates(programDir, NOVARIS_CAPTURE_MODULE_DIR);
  for (const std::string& candidate : candidates) {
    if (!IsFile(candidate)) continue;
    // Kept loaded to the end: the writer's code and threads live in it.
    void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      const char* reason = dlerror();
      throw VideoModuleMissing(std::string("--video cannot load its libraries: ") +
                               (reason != nullptr ? reason : candidate.c_str()));
    }
    factory = reinterpret_cast<VideoWriterFactory>(dlsym(module, kVideoFactorySymbol));
    if (factory == nullptr) {
      throw VideoModuleMissing(candidate + " is not the video module of this novaris-capture");
    }
    return factory;
  }
  throw VideoModuleMissing(std::string("the video module ") + kVideoModuleFile +
                           " (for --video) is in neither " + Joined(candidates));
}

}  // namespace

std::string ProgramDirectory(const char* selfLink) {
  char path[PATH_MAX];
  const ssize_t length = readlink(selfLink, path, sizeof path - 1);
  if (length > 0) {
    path[length] = '\0';
    return DirectoryOf(path);
  }
  // Without /proc: the path the program was started by, which holds until
  // the program changes its folder (it does not).
  const char* started = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
  if (started == nullptr || realpath(started, path) == nullptr) return {};
  return DirectoryOf(path);
}

std::vector<std::string> VideoModuleCandidates(const std::string& programDir,
                                               const std::string& libDir) {
  // The program's folder has no links in it (it is the kernel's or
  // realpath's), so ".." can go lexically.
  const std::filesystem::path installed = !libDir.empty() && libDir.front() == '/'
                                              ? std::filesystem::path(libDir)
                                              : std::filesystem::path(programDir) / ".." / libDir;
  return {(installed / kVideoModuleFile).lexically_normal().string(),
          programDir + "/" + kVideoModuleFile};
}

std::unique_ptr<CaptureOutput> NewVideoWriter(const VideoWriterRequest& request) {
  return std::unique_ptr<CaptureOutput>(LoadFactory()(request));
}

namespace {

// A run that writes a video loads the module, and FFmpeg's libraries with
// it, before main, as when the program was linked with them: their own
// start-up (some of which, GLib's and libnuma's, ends the program when it
// cannot allocate) is over before the program's begins. A failure here is
// reported by the first NewVideoWriter, which tries again.
__attribute__((constructor)) void LoadVideoModuleEarly(int argc, char** argv, char**) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) return;
    if (std::strcmp(argv[i], "--video") != 0) continue;
    try {
      LoadFactory();
    } catch (...) {
    }
    return;
  }
}

}  // namespace
