/*
 * Drives a libretro core through its exported C functions, looked up by name for each call. The
 * constructor registers the callbacks before anything else runs, then Start, any number of Run
 * calls and Stop follow in that order. During those calls the core calls back into the static
 * functions, which find their object through the file-wide pointer and append video, sound and
 * geometry changes to its vectors. These vectors grow over the whole session and are not cleared
 * between runs.
 */
#include "tests/libretro/frontend.h"

#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Libretro callbacks carry no user pointer, so this is how they reach their object. It is null
// outside a scope, and the callbacks that use it do so without a check.
Frontend* current = nullptr;

// Makes a frontend the current one for the length of a call into its core.
class Current {
 public:
  // The previous value is kept and put back, so scopes may nest.
  explicit Current(Frontend* frontend) : saved_(current) { current = frontend; }
  ~Current() { current = saved_; }
  Current(const Current&) = delete;
  Current& operator=(const Current&) = delete;

 private:
  Frontend* saved_;
};

}  // namespace

// The compiler cannot check F against the core's export, so each caller must spell out the exact
// signature.
template <typename F>
F Frontend::Symbol(const char* name) {
  return reinterpret_cast<F>(dlsym(handle_, name));
}

Frontend::Frontend(const std::string& corePath) {
  // RTLD_NOW makes a core with unresolved functions fail here rather than at a later call.
  // RTLD_NODELETE keeps it mapped after dlclose.
  handle_ = dlopen(corePath.c_str(), RTLD_NOW | RTLD_LOCAL | (kCoresUnload ? 0 : RTLD_NODELETE));
  if (handle_ == nullptr) {
    error_ = dlerror();
    return;
  }
  // Needed already here, since a core may issue environment commands from inside
  // retro_set_environment.
  Current scope(this);
  Symbol<void (*)(retro_environment_t)>("retro_set_environment")(Environment);
  Symbol<void (*)(retro_video_refresh_t)>("retro_set_video_refresh")(Video);
  Symbol<void (*)(retro_audio_sample_t)>("retro_set_audio_sample")(AudioSample);
  Symbol<void (*)(retro_audio_sample_batch_t)>("retro_set_audio_sample_batch")(AudioBatch);
  Symbol<void (*)(retro_input_poll_t)>("retro_set_input_poll")(InputPoll);
  Symbol<void (*)(retro_input_state_t)>("retro_set_input_state")(InputState);
}

Frontend::~Frontend() {
  if (handle_ != nullptr) dlclose(handle_);
}

bool Frontend::Start() {
  Current scope(this);
  Symbol<void (*)()>("retro_init")();
  return Symbol<bool (*)(const retro_game_info*)>("retro_load_game")(nullptr);
}

void Frontend::Stop() {
  Current scope(this);
  Symbol<void (*)()>("retro_unload_game")();
  Symbol<void (*)()>("retro_deinit")();
}

void Frontend::Run() {
  Current scope(this);
  Symbol<void (*)()>("retro_run")();
}

// Does nothing until the core has registered a keyboard callback. The two zeros are the character
// and the modifiers.
void Frontend::Key(bool down, unsigned retroKey) {
  Current scope(this);
  if (keyboard_ != nullptr) keyboard_(down, retroKey, 0, 0);
}

retro_system_av_info Frontend::AvInfo() {
  Current scope(this);
  retro_system_av_info info = {};
  Symbol<void (*)(retro_system_av_info*)>("retro_get_system_av_info")(&info);
  return info;
}

retro_system_info Frontend::SystemInfo() {
  Current scope(this);
  retro_system_info info = {};
  Symbol<void (*)(retro_system_info*)>("retro_get_system_info")(&info);
  return info;
}

unsigned Frontend::ApiVersion() { return Symbol<unsigned (*)()>("retro_api_version")(); }

bool Frontend::Environment(unsigned command, void* data) {
  Frontend& f = *current;
  switch (command) {
    case RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME:
      f.noGame_ = *static_cast<const bool*>(data);
      return true;
    case RETRO_ENVIRONMENT_SET_PIXEL_FORMAT:
      f.pixelFormat_ = *static_cast<const retro_pixel_format*>(data);
      return true;
    case RETRO_ENVIRONMENT_GET_LOG_INTERFACE:
      static_cast<retro_log_callback*>(data)->log = LogLine;
      return true;
    case RETRO_ENVIRONMENT_SET_KEYBOARD_CALLBACK:
      // Only the function pointer is kept, so the core's struct need not outlive the call.
      f.keyboard_ = static_cast<const retro_keyboard_callback*>(data)->callback;
      return true;
    case RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS:
      return true;
    case RETRO_ENVIRONMENT_SET_GEOMETRY: {
      const auto* g = static_cast<const retro_game_geometry*>(data);
      // frames_.size() counts the frames already received: a change sent during the third run
      // before its picture is stored with 2.
      f.geometries_.push_back({g->base_width, g->base_height, g->aspect_ratio, f.frames_.size()});
      return true;
    }
    case RETRO_ENVIRONMENT_SHUTDOWN:
      f.shutdown_ = true;
      return true;
    // False tells the core that the command is not supported.
    default:
      return false;
  }
}

void Frontend::Video(const void* data, unsigned width, unsigned height, size_t pitch) {
  CoreFrame frame;
  frame.width = width;
  frame.height = height;
  if (data != nullptr) {
    frame.pixels.resize(size_t{width} * height);
    for (unsigned y = 0; y < height; ++y) {
      // Pitch is in bytes and may exceed the row: with width 320 and pitch 2048, row 1 is read
      // from byte 2048 and stored from pixel 320.
      std::memcpy(&frame.pixels[size_t{y} * width], static_cast<const uint8_t*>(data) + y * pitch,
                  width * sizeof(uint32_t));
    }
  }
  current->frames_.push_back(std::move(frame));
}

size_t Frontend::AudioBatch(const int16_t* data, size_t frames) {
  // A frame is one left and right pair, so 512 frames append 1024 values.
  current->sound_.insert(current->sound_.end(), data, data + 2 * frames);
  return frames;
}

void Frontend::AudioSample(int16_t left, int16_t right) {
  current->sound_.push_back(left);
  current->sound_.push_back(right);
}

void Frontend::InputPoll() {}

int16_t Frontend::InputState(unsigned port, unsigned device, unsigned, unsigned id) {
  // The id check also keeps the index inside the 16 buttons.
  if (port != 0 || device != RETRO_DEVICE_JOYPAD || id >= 16) return 0;
  return current->buttons_[id] ? 1 : 0;
}

void Frontend::LogLine(retro_log_level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
}
