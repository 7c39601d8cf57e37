// A small libretro frontend for the tests: loads a core from a file,
// answers its environment calls and keeps what its callbacks give, and
// runs it a frame at a time. Its callbacks are static, so one frontend is
// the current one while a core's function runs.
#pragma once

#include <libretro.h>

#include <cstdint>
#include <string>
#include <vector>

struct CoreFrame {
  unsigned width = 0;
  unsigned height = 0;
  std::vector<uint32_t> pixels;  // width x height, rows packed; empty for a dupe
};

// Whether dlclose unloads a core. Under the sanitizers it does not: the
// machine keeps its sound and the intro's block for the life of the
// process, and once the core were gone the leak checker would find them
// unreachable.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kCoresUnload = false;
#else
inline constexpr bool kCoresUnload = true;
#endif

class Frontend {
 public:
  // Loads the core (dlopen) and sets its callbacks; Loaded() says whether
  // that worked, Error() why not.
  explicit Frontend(const std::string& corePath);
  ~Frontend();
  Frontend(const Frontend&) = delete;
  Frontend& operator=(const Frontend&) = delete;

  bool Loaded() const { return handle_ != nullptr; }
  const std::string& Error() const { return error_; }
  void* Handle() const { return handle_; }

  // retro_init and retro_load_game without content; retro_unload_game and
  // retro_deinit.
  bool Start();
  void Stop();

  // One retro_run; its frame is added to Frames().
  void Run();

  // A key event through the core's keyboard callback.
  void Key(bool down, unsigned retroKey);
  // The pad's buttons as the core reads them from now on.
  void HoldButton(unsigned id, bool held) { buttons_[id] = held; }

  retro_system_av_info AvInfo();
  retro_system_info SystemInfo();
  unsigned ApiVersion();

  const std::vector<CoreFrame>& Frames() const { return frames_; }
  const std::vector<int16_t>& Sound() const { return sound_; }  // interleaved stereo
  bool NoGameSupported() const { return noGame_; }
  int PixelFormat() const { return pixelFormat_; }
  bool ShutdownAsked() const { return shutdown_; }
  // The base sizes of each SET_GEOMETRY, and the frame count when it came.
  struct Geometry {
    unsigned width, height;
    float aspect;
    size_t atFrame;
  };
  const std::vector<Geometry>& Geometries() const { return geometries_; }

 private:
  static bool Environment(unsigned command, void* data);
  static void Video(const void* data, unsigned width, unsigned height, size_t pitch);
  static size_t AudioBatch(const int16_t* data, size_t frames);
  static void AudioSample(int16_t left, int16_t right);
  static void InputPoll();
  static int16_t InputState(unsigned port, unsigned device, unsigned index, unsigned id);
  static void LogLine(retro_log_level level, const char* format, ...);
  template <typename F>
  F Symbol(const char* name);

  void* handle_ = nullptr;
  std::string error_;
  std::vector<CoreFrame> frames_;
  std::vector<int16_t> sound_;
  bool buttons_[16] = {};
  bool noGame_ = false;
  int pixelFormat_ = -1;
  bool shutdown_ = false;
  std::vector<Geometry> geometries_;
  retro_keyboard_event_t keyboard_ = nullptr;
};
