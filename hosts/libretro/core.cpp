// The libretro core: the intro as a core a libretro frontend (RetroArch)
// runs without content. Each retro_run is one frame of the VGA's refresh:
// the intro runs up to its next frame on a stack of its own
// (hosts/shared/driven.h), the frame goes out as 320 x 200 XRGB8888 pixels
// and the card's sound made meanwhile through the audio batch callback at
// the card's own 44,100 Hz. Keys come from the keyboard callback, and the
// pad's Start is Esc. After the end the core shows the farewell text screen
// at 720 x 400 (a geometry change) until a key, then asks the frontend to
// shut down. It keeps no save states: the intro's state lives on its own
// stack, which cannot be written out.
#include <libretro.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "hosts/libretro/retro_keys.h"
#include "hosts/shared/driven.h"
#include "hosts/shared/frame_pixels.h"
#include "hosts/shared/scan_codes.h"
#include "hosts/shared/text_font.h"
#include "hosts/shared/text_screen.h"
#include "platform/host.h"

namespace {

enum class Stage { kNone, kIntro, kTextScreen, kShutDown };

retro_environment_t environment = nullptr;
retro_video_refresh_t videoRefresh = nullptr;
retro_audio_sample_batch_t audioBatch = nullptr;
retro_input_poll_t inputPoll = nullptr;
retro_input_state_t inputState = nullptr;
retro_log_printf_t logPrintf = nullptr;

Stage stage = Stage::kNone;
bool runDone = false;  // the intro has been started in this load
bool startHeld = false;
bool keyPressed = false;  // a key went down since the text screen came up
uint64_t framesRun = 0;   // since the game was loaded: the core's clock
uint64_t samplesSent = 0;
uint64_t textFrames = 0;  // since the text screen came up

uint32_t pixels[kTextScreenPixels];
int16_t silence[2 * 1024];
TextScreen textScreen;
char programName[] = "novaris";
char* programArgv[] = {programName, nullptr};

void Log(retro_log_level level, const char* format, ...) {
  char line[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (logPrintf != nullptr) {
    logPrintf(level, "[novaris] %s\n", line);
  } else {
    std::fprintf(stderr, "[novaris] %s\n", line);
  }
}

void WatchStdout(const uint8_t* bytes, size_t count) { textScreen.Write(bytes, count); }

void OnKeyboard(bool down, unsigned keycode, uint32_t /*character*/, uint16_t /*modifiers*/) {
  if (stage == Stage::kIntro) {
    DrivenPushKey(PcScanCodeForUsage(UsageForRetroKey(keycode), down));
  } else if (stage == Stage::kTextScreen && down) {
    keyPressed = true;
  }
}

void SendAudio(const int16_t* stereo, size_t frames) {
  samplesSent += frames;
  while (frames > 0 && audioBatch != nullptr) {
    const size_t taken = audioBatch(stereo, frames);
    if (taken == 0) break;  // a frontend that takes none: drop the rest
    stereo += taken * 2;
    frames -= taken;
  }
}

// The sound of one frame when the intro makes none: silence at the same
// rate, so that a frontend paced by sound keeps its pace.
void SendSilenceUpTo(uint64_t frame) {
  const uint64_t due = frame * kMusicSampleRate * 1000 / kVgaFramesPerKilosecond;
  while (samplesSent < due) {
    const auto frames = static_cast<size_t>(
        due - samplesSent < sizeof silence / 4 ? due - samplesSent : sizeof silence / 4);
    SendAudio(silence, frames);
  }
}

void SetGeometry(unsigned width, unsigned height) {
  retro_game_geometry geometry = {};
  geometry.base_width = width;
  geometry.base_height = height;
  geometry.max_width = kTextScreenWidth;
  geometry.max_height = kTextScreenHeight;
  geometry.aspect_ratio = 4.0f / 3.0f;
  environment(RETRO_ENVIRONMENT_SET_GEOMETRY, &geometry);
}

void ShowTextScreen() {
  textScreen.Render(TextFont8x16(), CursorShownInFrame(textFrames), pixels);
  videoRefresh(pixels, kTextScreenWidth, kTextScreenHeight, kTextScreenWidth * sizeof(uint32_t));
  ++textFrames;
}

void StartRun() {
  textScreen.Clear();
  MachineWatchStdout(WatchStdout);
  DrivenRun run;
  run.card = true;
  run.sound = true;
  stage = DrivenStart(run, 1, programArgv) ? Stage::kIntro : Stage::kNone;
  startHeld = false;
  keyPressed = false;
  framesRun = 0;
  samplesSent = 0;
  textFrames = 0;
}

void EndRun() {
  DrivenStop();
  MachineWatchStdout(nullptr);
  stage = Stage::kNone;
}

void PollPad() {
  const bool start = inputState(0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_START) != 0;
  if (start != startHeld) {
    startHeld = start;
    if (stage == Stage::kIntro) {
      DrivenPushKey(PcScanCodeForUsage(UsageForCodeName("Escape"), start));
    } else if (stage == Stage::kTextScreen && start) {
      keyPressed = true;
    }
  }
  if (stage == Stage::kTextScreen) {
    // Any of the pad's buttons leaves the text screen, as a key does.
    for (unsigned id = 0; id <= RETRO_DEVICE_ID_JOYPAD_R3; ++id) {
      if (id != RETRO_DEVICE_ID_JOYPAD_START && inputState(0, RETRO_DEVICE_JOYPAD, 0, id) != 0) {
        keyPressed = true;
      }
    }
  }
}

}  // namespace

extern "C" {

RETRO_API unsigned retro_api_version() { return RETRO_API_VERSION; }

RETRO_API void retro_set_environment(retro_environment_t callback) {
  environment = callback;
  bool noGame = true;
  callback(RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME, &noGame);
}
RETRO_API void retro_set_video_refresh(retro_video_refresh_t callback) { videoRefresh = callback; }
RETRO_API void retro_set_audio_sample(retro_audio_sample_t) {}
RETRO_API void retro_set_audio_sample_batch(retro_audio_sample_batch_t callback) {
  audioBatch = callback;
}
RETRO_API void retro_set_input_poll(retro_input_poll_t callback) { inputPoll = callback; }
RETRO_API void retro_set_input_state(retro_input_state_t callback) { inputState = callback; }

RETRO_API void retro_init() {
  retro_log_callback log = {};
  logPrintf = environment != nullptr && environment(RETRO_ENVIRONMENT_GET_LOG_INTERFACE, &log)
                  ? log.log
                  : nullptr;
}

RETRO_API void retro_deinit() {
  EndRun();
  logPrintf = nullptr;
}

RETRO_API void retro_get_system_info(retro_system_info* info) {
  std::memset(info, 0, sizeof *info);
  info->library_name = "novaris";
  info->library_version = NOVARIS_VERSION;
  info->valid_extensions = "";
  info->need_fullpath = false;
  info->block_extract = false;
}

RETRO_API void retro_get_system_av_info(retro_system_av_info* info) {
  std::memset(info, 0, sizeof *info);
  const bool text = stage == Stage::kTextScreen || stage == Stage::kShutDown;
  info->geometry.base_width = text ? kTextScreenWidth : kScreenWidth;
  info->geometry.base_height = text ? kTextScreenHeight : kScreenHeight;
  info->geometry.max_width = kTextScreenWidth;
  info->geometry.max_height = kTextScreenHeight;
  info->geometry.aspect_ratio = 4.0f / 3.0f;
  info->timing.fps = kVgaRefreshHz;
  info->timing.sample_rate = kMusicSampleRate;
}

RETRO_API void retro_set_controller_port_device(unsigned, unsigned) {}

// The intro runs once for each load of the core, as the program ran once
// for each time DOS loaded it: a reset cannot start it again.
RETRO_API void retro_reset() {
  Log(RETRO_LOG_WARN, "the intro cannot be restarted; load the core again to see it again");
}

RETRO_API bool retro_load_game(const retro_game_info* /*game*/) {
  // One run for each load of the core (see retro_reset).
  if (stage != Stage::kNone || DrivenRunning() || runDone) {
    Log(RETRO_LOG_ERROR, "the intro has run in this load of the core; load the core again");
    return false;
  }
  retro_pixel_format format = RETRO_PIXEL_FORMAT_XRGB8888;
  if (!environment(RETRO_ENVIRONMENT_SET_PIXEL_FORMAT, &format)) {
    Log(RETRO_LOG_ERROR, "the frontend does not take XRGB8888 pixels");
    return false;
  }
  retro_keyboard_callback keyboard = {OnKeyboard};
  environment(RETRO_ENVIRONMENT_SET_KEYBOARD_CALLBACK, &keyboard);
  static const retro_input_descriptor kDescriptors[] = {
      {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_START, "Esc (leave the intro)"},
      {0, 0, 0, 0, nullptr},
  };
  environment(RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS,
              const_cast<retro_input_descriptor*>(kDescriptors));
  StartRun();
  if (stage == Stage::kNone) {
    Log(RETRO_LOG_ERROR, "no memory for the intro's stack");
    return false;
  }
  runDone = true;
  return true;
}

RETRO_API bool retro_load_game_special(unsigned, const retro_game_info*, size_t) { return false; }

RETRO_API void retro_unload_game() { EndRun(); }

RETRO_API void retro_run() {
  inputPoll();
  PollPad();
  ++framesRun;
  if (stage == Stage::kIntro) {
    const DrivenStatus status = DrivenRunFrame();
    // The sound of the step, and at the end what the last wait made.
    size_t frames = 0;
    const int16_t* sound = DrivenSound(&frames);
    SendAudio(sound, frames);
    if (status == DrivenStatus::kFrame) {
      if (machineVideoMode == kTextMode) {
        ShowTextScreen();
      } else {
        static DisplayRecord display;
        MachineRecordDisplay(&display);
        FramePixels(display.video, display.palette, pixels);
        videoRefresh(pixels, kScreenWidth, kScreenHeight, kScreenWidth * sizeof(uint32_t));
      }
      return;
    }
    // The end: the text screen the intro wrote, until a key.
    Log(RETRO_LOG_INFO, "the intro ended (exit code %d)", DrivenExitCode());
    MachineWatchStdout(nullptr);
    stage = Stage::kTextScreen;
    keyPressed = false;
    SetGeometry(kTextScreenWidth, kTextScreenHeight);
  }
  if (stage == Stage::kTextScreen && keyPressed) {
    stage = Stage::kShutDown;
    environment(RETRO_ENVIRONMENT_SHUTDOWN, nullptr);
  }
  if (stage == Stage::kNone) {
    videoRefresh(nullptr, kScreenWidth, kScreenHeight, 0);  // no game: a dupe
  } else {
    ShowTextScreen();
  }
  SendSilenceUpTo(framesRun);
}

// No save states: see the top of this file.
RETRO_API size_t retro_serialize_size() { return 0; }
RETRO_API bool retro_serialize(void*, size_t) { return false; }
RETRO_API bool retro_unserialize(const void*, size_t) { return false; }
RETRO_API void retro_cheat_reset() {}
RETRO_API void retro_cheat_set(unsigned, bool, const char*) {}
RETRO_API unsigned retro_get_region() { return RETRO_REGION_NTSC; }
RETRO_API void* retro_get_memory_data(unsigned) { return nullptr; }
RETRO_API size_t retro_get_memory_size(unsigned) { return 0; }

}  // extern "C"
