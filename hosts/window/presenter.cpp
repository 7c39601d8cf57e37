#include "hosts/window/presenter.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "hosts/shared/frame_pixels.h"
#include "hosts/shared/picture_layout.h"
#include "hosts/shared/sharp_scale.h"
#include "hosts/shared/text_screen.h"
#include "hosts/window/renderer.h"
#include "platform/host.h"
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
  SDL_Texture* scaled = nullptr;  // the picture at its size, scaled on the CPU
  bool scaledCurrent = false;     // whether `scaled` holds the last frame
  bool canUseTargets = false;
  int maxTextureWidth = 0;  // 0: no limit
  int maxTextureHeight = 0;
  // Drawing on the CPU.
  std::unique_ptr<SharpScaler> scaler;
  std::vector<uint32_t> converted;  // the picture, for a surface of another pixel format
  bool skipping = false;            // pictures are not shown at the window's size
};

Presenter presenter;
// The last frame: the 320 x 200 picture as display memory and the palette's
// colours, or the 720 x 400 text screen as pixels; and the pixels of either,
// in kWindowTextureFormat. On the CPU the picture is scaled from its colour
// indices, and its pixels are made only when asked for.
constexpr size_t kMostFramePixels =
    kTextScreenPixels > kScreenBytes ? kTextScreenPixels : kScreenBytes;
DisplayRecord frameRecord;
uint32_t frameColours[256];
uint32_t framePixels[kMostFramePixels];
bool framePixelsCurrent = false;
bool frameIndexed = true;  // the picture, not the text screen
int frameWidth = kScreenWidth;
int frameHeight = kScreenHeight;

void TakeFrame() {
  MachineRecordDisplay(&frameRecord);
  FrameColours(frameRecord.palette, frameColours);
  framePixelsCurrent = false;
}

// Scales the last frame with `scaler` (made for the frame's size).
void ScaleFrame(SharpScaler& scaler, uint32_t* target, int targetPitch) {
  if (frameIndexed) {
    scaler.ScaleIndexed(frameRecord.video, frameColours, target, targetPitch);
  } else {
    scaler.Scale(framePixels, target, targetPitch);
  }
}

const uint32_t* CurrentFramePixels() {
  if (!framePixelsCurrent && frameIndexed) {
    IndexedPixels(frameRecord.video, frameColours, framePixels);
    framePixelsCurrent = true;
  }
  return framePixels;
}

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
  SDL_UpdateTexture(presenter.frame, nullptr, CurrentFramePixels(),
                    frameWidth * static_cast<int>(sizeof(uint32_t)));
  presenter.prescaledCurrent = false;
  presenter.scaledCurrent = false;
}

void DestroyTextures() {
  if (presenter.frame != nullptr) SDL_DestroyTexture(presenter.frame);
  if (presenter.prescaled != nullptr) SDL_DestroyTexture(presenter.prescaled);
  if (presenter.scaled != nullptr) SDL_DestroyTexture(presenter.scaled);
  presenter.frame = nullptr;
  presenter.prescaled = nullptr;
  presenter.scaled = nullptr;
  presenter.scaledCurrent = false;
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
      CreateTexture(SDL_TEXTUREACCESS_STREAMING, frameWidth, frameHeight, SDL_ScaleModeNearest);
  if (presenter.frame == nullptr) FailWindow("make the window's picture");
  UploadFrame();
}

// The last frame scaled on the CPU into a streaming texture, which the GPU
// then draws with nearest sampling: one pass over the picture a frame, where
// two passes through a prescaled target would cost a GPU that runs on the
// CPU (Mesa's llvmpipe, asked for by name) twice the drawing. Along an axis
// where the picture is a whole multiple of the frame the texture keeps the
// frame's size and the GPU repeats its pixels; along the other it has the
// picture's size. Null when the renderer cannot have a texture that large
// or the scaler's tables cannot be had; the GPU then scales the frame itself.
SDL_Texture* CpuScaledFrame(const PictureRect& picture) {
  const int wantedWidth = picture.w % frameWidth == 0 ? frameWidth : picture.w;
  const int wantedHeight = picture.h % frameHeight == 0 ? frameHeight : picture.h;
  if ((presenter.maxTextureWidth > 0 && wantedWidth > presenter.maxTextureWidth) ||
      (presenter.maxTextureHeight > 0 && wantedHeight > presenter.maxTextureHeight) ||
      !ScaledPictureFits(wantedWidth, wantedHeight)) {
    return nullptr;
  }
  int width = 0;
  int height = 0;
  if (presenter.scaled != nullptr &&
      (SDL_QueryTexture(presenter.scaled, nullptr, nullptr, &width, &height) != 0 ||
       width != wantedWidth || height != wantedHeight)) {
    SDL_DestroyTexture(presenter.scaled);
    presenter.scaled = nullptr;
  }
  if (presenter.scaled == nullptr) {
    presenter.scaled =
        CreateTexture(SDL_TEXTUREACCESS_STREAMING, wantedWidth, wantedHeight, SDL_ScaleModeNearest);
    presenter.scaledCurrent = false;
    if (presenter.scaled == nullptr) return nullptr;
  }
  if (presenter.scaledCurrent) return presenter.scaled;
  try {
    if (presenter.scaler == nullptr || presenter.scaler->targetWidth() != wantedWidth ||
        presenter.scaler->targetHeight() != wantedHeight) {
      presenter.scaler.reset();
      presenter.scaler =
          std::make_unique<SharpScaler>(frameWidth, frameHeight, wantedWidth, wantedHeight);
    }
  } catch (const std::bad_alloc&) {
    presenter.scaler.reset();
    return nullptr;
  }
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(presenter.scaled, nullptr, &pixels, &pitch) != 0) return nullptr;
  ScaleFrame(*presenter.scaler, static_cast<uint32_t*>(pixels),
             pitch / static_cast<int>(sizeof(uint32_t)));
  SDL_UnlockTexture(presenter.scaled);
  presenter.scaledCurrent = true;
  return presenter.scaled;
}

// The last frame as the GPU scales it: straight from the frame texture with
// nearest sampling when the picture is whole multiples of 320 x 200; else
// scaled on the CPU (above), or, where that cannot be had, the prescaled
// texture, which is drawn again only when the frame or the size changed.
SDL_Texture* GpuScaledFrame(const PictureRect& picture) {
  if (picture.w % frameWidth == 0 && picture.h % frameHeight == 0) return presenter.frame;
  if (SDL_Texture* scaled = CpuScaledFrame(picture)) return scaled;
  if (!presenter.canUseTargets) return presenter.frame;
  const int width = frameWidth * PrescaleFactor(picture.w, frameWidth, presenter.maxTextureWidth);
  const int height =
      frameHeight * PrescaleFactor(picture.h, frameHeight, presenter.maxTextureHeight);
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
          std::make_unique<SharpScaler>(frameWidth, frameHeight, picture.w, picture.h);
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
    ScaleFrame(*presenter.scaler, reinterpret_cast<uint32_t*>(corner),
               surface->pitch / static_cast<int>(sizeof(uint32_t)));
  } else {
    ScaleFrame(*presenter.scaler, presenter.converted.data(), picture.w);
    SDL_ConvertPixels(picture.w, picture.h, kWindowTextureFormat, presenter.converted.data(),
                      picture.w * static_cast<int>(sizeof(uint32_t)), format, corner,
                      surface->pitch);
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  SDL_UpdateWindowSurface(presenter.window);
  return true;
}

// A frame of another size than the last: the scaler and the textures are
// made anew for it.
void SetFrameSize(int width, int height) {
  if (width == frameWidth && height == frameHeight) return;
  frameWidth = width;
  frameHeight = height;
  presenter.scaler.reset();
  if (presenter.renderer != nullptr) {
    DestroyTextures();
    CreateFrameTexture();
  }
}

}  // namespace

void PresenterOpen(SDL_Window* window) {
  presenter.window = window;
  frameWidth = kScreenWidth;
  frameHeight = kScreenHeight;
  frameIndexed = true;
  TakeFrame();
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
  SetFrameSize(kScreenWidth, kScreenHeight);
  frameIndexed = true;
  TakeFrame();
  UploadFrame();
}

void PresenterTakePixels(const uint32_t* pixels, int width, int height) {
  SetFrameSize(width, height);
  frameIndexed = false;
  std::memcpy(framePixels, pixels,
              static_cast<size_t>(width) * static_cast<size_t>(height) * sizeof(uint32_t));
  framePixelsCurrent = true;
  UploadFrame();
}

const uint32_t* PresenterFrame() { return CurrentFramePixels(); }
int PresenterFrameWidth() { return frameWidth; }
int PresenterFrameHeight() { return frameHeight; }

void PresenterShow() {
  if (presenter.window == nullptr) return;
  if (presenter.renderer != nullptr) {
    ShowWithGpu();
  } else if (ShowWithCpu()) {
    presenter.skipping = false;
  }
}

void PresenterTargetsReset() {
  presenter.prescaledCurrent = false;
  presenter.scaledCurrent = false;
}

void PresenterDeviceReset() {
  if (presenter.renderer == nullptr) return;
  DestroyTextures();
  CreateFrameTexture();
}
