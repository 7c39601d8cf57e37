#include "hosts/window/presenter.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "hosts/shared/frame_pixels.h"
#include "hosts/shared/picture_layout.h"
#include "hosts/shared/sharp_scale.h"
#include "hosts/window/renderer.h"
#include "platform/platform.h"

namespace {

struct Presenter {
  SDL_Window* window = nullptr;
  // Drawing with the GPU.
  SDL_Renderer* renderer = nullptr;  // null when drawing on the CPU
  SDL_Texture* frame = nullptr;      // 320 x 200, drawn with nearest sampling
  SDL_Texture* prescaled = nullptr;  // the frame at whole multiples, drawn smoothly
  int prescaledWidth = 0;
  int prescaledHeight = 0;
  bool prescaledCurrent = false;  // whether `prescaled` holds the frame in `frame`
  bool canUseTargets = false;
  int maxTextureWidth = 0;  // 0: no limit
  int maxTextureHeight = 0;
  // Drawing on the CPU.
  std::unique_ptr<SharpScaler> scaler;
  std::vector<uint32_t> converted;  // the picture, for a surface of another pixel format
  bool skipping = false;            // pictures are not shown at the window's size
};

Presenter presenter;
uint32_t framePixels[kScreenBytes];  // the last frame, in kWindowTextureFormat

[[noreturn]] void FailWindow(const char* what) {
  std::fprintf(stderr, "novaris: cannot %s: %s\n", what, SDL_GetError());
  EndProgram(1);
}

SDL_Rect ToSdl(const PictureRect& rect) { return {rect.x, rect.y, rect.w, rect.h}; }

// Hands framePixels to the GPU: once per frame, and again when the renderer
// lost its textures. (On the CPU, the picture is made from framePixels as it
// is shown.)
void UploadFrame() {
  if (presenter.frame == nullptr) return;
  SDL_UpdateTexture(presenter.frame, nullptr, framePixels, kScreenWidth * sizeof(uint32_t));
  presenter.prescaledCurrent = false;
}

void DestroyTextures() {
  if (presenter.frame != nullptr) SDL_DestroyTexture(presenter.frame);
  if (presenter.prescaled != nullptr) SDL_DestroyTexture(presenter.prescaled);
  presenter.frame = nullptr;
  presenter.prescaled = nullptr;
  presenter.prescaledWidth = 0;
  presenter.prescaledHeight = 0;
  presenter.prescaledCurrent = false;
}

SDL_Texture* CreateTexture(int access, int width, int height, SDL_ScaleMode scaleMode) {
  SDL_Texture* texture =
      SDL_CreateTexture(presenter.renderer, kWindowTextureFormat, access, width, height);
  if (texture != nullptr) {
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(texture, scaleMode);
  }
  return texture;
}

void CreateFrameTexture() {
  presenter.frame =
      CreateTexture(SDL_TEXTUREACCESS_STREAMING, kScreenWidth, kScreenHeight, SDL_ScaleModeNearest);
  if (presenter.frame == nullptr) FailWindow("make the window's picture");
  UploadFrame();
}

// The last frame as the GPU scales it: straight from the frame texture with
// nearest sampling when the picture is whole multiples of 320 x 200, else
// the prescaled texture, which is drawn again only when the frame or the size
// changed.
SDL_Texture* GpuScaledFrame(const PictureRect& picture) {
  if ((picture.w % kScreenWidth == 0 && picture.h % kScreenHeight == 0) ||
      !presenter.canUseTargets) {
    return presenter.frame;
  }
  const int width =
      kScreenWidth * PrescaleFactor(picture.w, kScreenWidth, presenter.maxTextureWidth);
  const int height =
      kScreenHeight * PrescaleFactor(picture.h, kScreenHeight, presenter.maxTextureHeight);
  if (presenter.prescaled == nullptr || presenter.prescaledWidth != width ||
      presenter.prescaledHeight != height) {
    if (presenter.prescaled != nullptr) SDL_DestroyTexture(presenter.prescaled);
    presenter.prescaled =
        CreateTexture(SDL_TEXTUREACCESS_TARGET, width, height, SDL_ScaleModeLinear);
    presenter.prescaledWidth = width;
    presenter.prescaledHeight = height;
    presenter.prescaledCurrent = false;
  }
  if (presenter.prescaled == nullptr) return presenter.frame;
  if (!presenter.prescaledCurrent) {
    SDL_SetRenderTarget(presenter.renderer, presenter.prescaled);
    SDL_RenderCopy(presenter.renderer, presenter.frame, nullptr, nullptr);
    SDL_SetRenderTarget(presenter.renderer, nullptr);
    presenter.prescaledCurrent = true;
  }
  return presenter.prescaled;
}

void ShowWithGpu() {
  int outputWidth = 0;
  int outputHeight = 0;
  if (SDL_GetRendererOutputSize(presenter.renderer, &outputWidth, &outputHeight) != 0) return;
  if (outputWidth <= 0 || outputHeight <= 0) return;
  const PictureRect picture = FitPicture(outputWidth, outputHeight);
  SDL_Texture* source = GpuScaledFrame(picture);
  PictureRect bars[2];
  BarRects(outputWidth, outputHeight, picture, bars);
  SDL_SetRenderDrawColor(presenter.renderer, 0, 0, 0, 255);
  for (const PictureRect& bar : bars) {
    const SDL_Rect rect = ToSdl(bar);
    if (bar.w > 0 && bar.h > 0) SDL_RenderFillRect(presenter.renderer, &rect);
  }
  const SDL_Rect target = ToSdl(picture);
  SDL_RenderCopy(presenter.renderer, source, nullptr, &target);
  SDL_RenderPresent(presenter.renderer);
}

// Says once, until a picture is shown again, that pictures cannot be drawn
// at the window's size; the intro goes on meanwhile.
void SkipPicture(const char* reason) {
  if (presenter.skipping) return;
  presenter.skipping = true;
  int width = 0;
  int height = 0;
  SDL_GetWindowSize(presenter.window, &width, &height);
  std::fprintf(stderr,
               "novaris: cannot draw the window at %d x %d (%s); not shown until it changes\n",
               width, height, reason);
}

// The picture at its final size on the CPU: the surface SDL keeps for the
// window, and the scaler's tables for that size. Either may be too large to
// be had; that picture is then not shown.
bool ShowWithCpu() {
  SDL_Surface* surface = SDL_GetWindowSurface(presenter.window);
  if (surface == nullptr) {
    SkipPicture(SDL_GetError());
    return false;
  }
  if (surface->w <= 0 || surface->h <= 0) return false;
  // SDL reaches into the surface with offsets of int size: a larger one
  // is not drawn into at all.
  if (!ScaledPictureFits(surface->w, surface->h, surface->pitch)) {
    SkipPicture("larger than can be drawn");
    return false;
  }
  const PictureRect picture = FitPicture(surface->w, surface->h);
  const Uint32 format = surface->format->format;
  // Scaled straight into the surface when it has the frame's pixel format.
  const bool direct = (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) &&
                      surface->pitch % static_cast<int>(sizeof(uint32_t)) == 0;
  try {
    if (presenter.scaler == nullptr || presenter.scaler->targetWidth() != picture.w ||
        presenter.scaler->targetHeight() != picture.h) {
      presenter.scaler.reset();
      presenter.scaler =
          std::make_unique<SharpScaler>(kScreenWidth, kScreenHeight, picture.w, picture.h);
    }
    if (!direct) {
      presenter.converted.resize(static_cast<size_t>(picture.w) * static_cast<size_t>(picture.h));
    }
  } catch (const std::bad_alloc&) {
    presenter.scaler.reset();
    presenter.converted = {};
    SkipPicture("out of memory");
    return false;
  }
  PictureRect bars[2];
  BarRects(surface->w, surface->h, picture, bars);
  for (const PictureRect& bar : bars) {
    const SDL_Rect rect = ToSdl(bar);
    if (bar.w > 0 && bar.h > 0) SDL_FillRect(surface, &rect, SDL_MapRGB(surface->format, 0, 0, 0));
  }
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
    SkipPicture(SDL_GetError());
    return false;
  }
  auto* corner = static_cast<uint8_t*>(surface->pixels) + picture.y * surface->pitch +
                 picture.x * surface->format->BytesPerPixel;
  if (direct) {
    presenter.scaler->Scale(framePixels, reinterpret_cast<uint32_t*>(corner),
                            surface->pitch / static_cast<int>(sizeof(uint32_t)));
  } else {
    presenter.scaler->Scale(framePixels, presenter.converted.data(), picture.w);
    SDL_ConvertPixels(picture.w, picture.h, kWindowTextureFormat, presenter.converted.data(),
                      picture.w * static_cast<int>(sizeof(uint32_t)), format, corner,
                      surface->pitch);
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  SDL_UpdateWindowSurface(presenter.window);
  return true;
}

}  // namespace

void PresenterOpen(SDL_Window* window) {
  presenter.window = window;
  MachineFramePixels(framePixels);
  presenter.renderer = CreateGpuRenderer(window);
  if (presenter.renderer != nullptr) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(presenter.renderer, &info) == 0) {
      presenter.canUseTargets = (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0;
      presenter.maxTextureWidth = info.max_texture_width;
      presenter.maxTextureHeight = info.max_texture_height;
    }
    CreateFrameTexture();
  }
}

void PresenterClose() {
  DestroyTextures();
  if (presenter.renderer != nullptr) SDL_DestroyRenderer(presenter.renderer);
  presenter = Presenter{};
}

void PresenterTakeFrame() {
  MachineFramePixels(framePixels);
  UploadFrame();
}

const uint32_t* PresenterFrame() { return framePixels; }

void PresenterShow() {
  if (presenter.window == nullptr) return;
  if (presenter.renderer != nullptr) {
    ShowWithGpu();
  } else if (ShowWithCpu()) {
    presenter.skipping = false;
  }
}

void PresenterTargetsReset() { presenter.prescaledCurrent = false; }

void PresenterDeviceReset() {
  if (presenter.renderer == nullptr) return;
  DestroyTextures();
  CreateFrameTexture();
}
