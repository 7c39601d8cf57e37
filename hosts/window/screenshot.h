// Saving the picture on screen, as F12 does: the frame scaled by the
// window's sharp scaler to 960 x 720, the 4:3 shape of a VGA monitor, and
// written as a PNG file in the user's pictures folder (what
// `xdg-user-dir PICTURES` names; on Windows, the Pictures known folder), or
// in the current folder when there is none, named by the date and time.
// Where it went is said on standard error. Asking the folder, scaling and
// writing run on a thread of their own, so the frames go on at their pace
// meanwhile.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "platform/platform.h"

constexpr int kScreenshotWidth = 960;
constexpr int kScreenshotHeight = 720;

// Starts saving this frame: width x height pixels (the 320 x 200 picture,
// or the 720 x 400 text screen), 0xFFRRGGBB, copied before the call
// returns.
void ScreenshotSave(const uint32_t* framePixels, int width = kScreenWidth,
                    int height = kScreenHeight);

// Waits until every picture asked for is written.
void ScreenshotFinish();

// The steps, each on its own.

// The folder named by the first line of xdg-user-dir's output when that is
// a folder, else "." (xdg-user-dir missing, or naming a folder that is not
// there).
std::string ScreenshotFolder(const std::string& xdgUserDirOutput);

// The file name of the n-th try (n from 1) for a picture taken at `when`:
// novaris-YYYYMMDD-HHMMSS.png, then novaris-YYYYMMDD-HHMMSS-2.png and on.
std::string ScreenshotName(const std::tm& when, int n);

// Scales the frame and writes it into `folder` under the first name of
// ScreenshotName that is not taken (an existing file is never
// overwritten). Returns the path written, or "" on failure with errno set.
std::string WriteScreenshot(const uint32_t* framePixels, const std::string& folder,
                            const std::tm& when, int width = kScreenWidth,
                            int height = kScreenHeight);
