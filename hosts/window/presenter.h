// Drawing the intro's display into the window. Every image shown is drawn
// from the last whole frame taken, so a re-present while the intro is
// halfway through its next frame still shows a whole one.
//
// The picture is scaled in one of two ways. With a GPU, the frame goes into
// a 320 x 200 texture, which the GPU draws with nearest sampling when the
// picture is whole multiples of its size; between whole multiples a
// SharpScaler scales the frame on the CPU along the axes where it is not (in
// a texture of the picture's width or height there), and the GPU draws that
// with nearest sampling: one pass over the picture a frame. (Where the
// renderer cannot have that texture, the GPU draws the frame to whole
// multiples of its size and from there smoothly to the picture's size.)
// Without one (no GPU renderer, or an
// OpenGL that runs on the CPU, as under Xvfb), a SharpScaler makes the
// picture at its final size in the window's surface in one pass on the CPU.
// Either way each pixel's edges blend over at most one screen pixel and no
// row or column of the intro is thicker than its neighbours.
#pragma once

#include <SDL.h>

#include <cstdint>

// Chooses the way of drawing for a window that is not shown yet, and takes
// the display as it stands as the first frame.
void PresenterOpen(SDL_Window* window);
void PresenterClose();

// Takes display memory and palette as they stand now as the frame to show.
void PresenterTakeFrame();

// Takes a picture of another source as the frame to show: width x height
// 0xFFRRGGBB pixels (at most 720 x 400), shown at 4:3 as the picture is.
void PresenterTakePixels(const uint32_t* pixels, int width, int height);

// The last frame taken, the one on screen: PresenterFrameWidth() x
// PresenterFrameHeight() 0xFFRRGGBB pixels.
const uint32_t* PresenterFrame();
int PresenterFrameWidth();
int PresenterFrameHeight();

// Draws the last frame taken, with black bars around the 4:3 picture, and
// shows it.
void PresenterShow();

// The renderer lost what its textures held (SDL_RENDER_TARGETS_RESET), or
// the textures themselves (SDL_RENDER_DEVICE_RESET).
void PresenterTargetsReset();
void PresenterDeviceReset();
