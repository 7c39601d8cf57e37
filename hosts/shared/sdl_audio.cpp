#include "hosts/shared/sdl_audio.h"

#include <SDL.h>

#ifndef _WIN32
#include <dlfcn.h>
#endif

#include <atomic>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

#include "platform/host.h"

namespace {

#ifndef _WIN32
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}
#endif

// SDL loads ALSA itself; loading it first and giving it a silent error
// handler leaves SDL's one line as the only word about missing sound (ALSA
// writes eight lines on a machine without a sound card). The library stays
// loaded: SDL uses this same copy. Windows has nothing to quiet.
void QuietSoundErrors() {
#ifndef _WIN32
  void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
  if (alsa == nullptr) return;  // no ALSA: nothing to quiet
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
  if (set != nullptr) set(IgnoreAlsaError);
#endif
}

SDL_AudioDeviceID device = 0;

// What went wrong on the audio thread, written there once before `failed`
// is set and read on the main thread after it.
std::atomic<bool> failed{false};
char failure[160];

// Runs on SDL's audio thread: the card makes the samples and runs the ticks
// that fall inside them. Nothing may leave this thread as an exception (it
// would abort the program): a failure silences the sound from then on and
// is left for the main thread to report.
void FillBuffer(void*, Uint8* stream, int bytes) {
  constexpr int kFrameBytes = kMusicChannels * static_cast<int>(sizeof(int16_t));
  if (!failed.load(std::memory_order_acquire)) {
    try {
      MusicRender(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(bytes / kFrameBytes));
      return;
    } catch (const std::bad_alloc&) {
      std::snprintf(failure, sizeof failure, "out of memory while making the sound");
    } catch (const std::exception& error) {
      std::snprintf(failure, sizeof failure, "the sound failed: %s", error.what());
    } catch (...) {
      std::snprintf(failure, sizeof failure, "the sound failed");
    }
    failed.store(true, std::memory_order_release);
  }
  std::memset(stream, 0, static_cast<size_t>(bytes));  // silence in signed 16-bit
}

}  // namespace

bool SdlAudioOpen() {
  if (device != 0) return true;
  // The one line below is then the only word about missing sound.
  QuietSoundErrors();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    std::fprintf(stderr, "novaris: no sound output (%s); running without music\n", SDL_GetError());
    return false;
  }
  SDL_AudioSpec wanted{};
  wanted.freq = kMusicSampleRate;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = kMusicChannels;
  wanted.samples = kSdlAudioFrames;
  wanted.callback = FillBuffer;
  SDL_AudioSpec obtained{};
  // No changes allowed: SDL converts to whatever the device wants, so the
  // card's clock always runs at kMusicSampleRate.
  device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  if (device == 0) {
    std::fprintf(stderr, "novaris: no sound output (%s); running without music\n", SDL_GetError());
    // The audio subsystem stays up until SDL_Quit: shutting it down after a
    // failed open stalls some 100 ms, here on the way to the first picture.
    return false;
  }
  FmCardSetPresent(true);
  SDL_PauseAudioDevice(device, 0);
  return true;
}

void SdlAudioClose() {
  MusicStop();
  if (device == 0) return;
  SDL_PauseAudioDevice(device, 1);
  SDL_CloseAudioDevice(device);  // returns after the audio thread has ended
  device = 0;
  FmCardSetPresent(false);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudioHold(bool held) {
  if (device != 0) SDL_PauseAudioDevice(device, held ? 1 : 0);
}

const char* SdlAudioFailure() { return failed.load(std::memory_order_acquire) ? failure : nullptr; }
