#include "hosts/window/farewell_screen.h"

#include <cstdint>
#include <vector>

#include "hosts/shared/text_font.h"
#include "hosts/shared/text_screen.h"
#include "hosts/window/presenter.h"
#include "hosts/window/window.h"
#include "machine/display_record.h"
#include "platform/host.h"

namespace {

// How long the wait sleeps at most before it looks at the window again.
constexpr int64_t kLookNs = 10'000'000;

TextScreen screen;
bool shown = false;  // the text screen is in the window
bool cursorShown = true;
int64_t startNs = 0;
std::vector<uint32_t> pixels;

void Show() {
  pixels.resize(kTextScreenPixels);
  screen.Render(TextFont8x16(), cursorShown, pixels.data());
  PresenterTakePixels(pixels.data(), kTextScreenWidth, kTextScreenHeight);
  PresenterShow();
}

void OnStdout(const uint8_t* bytes, size_t count) {
  if (!shown) return;
  screen.Write(bytes, count);
  Show();
}

// The display's frames since the text screen came up, at the VGA's refresh.
uint64_t FramesSinceStart(int64_t now) {
  const auto elapsed = static_cast<uint64_t>(now - startNs);
  return elapsed / 1000 * kVgaFramesPerKilosecond / 1'000'000'000;
}

}  // namespace

void FarewellScreenAttach() { MachineWatchStdout(OnStdout); }

void FarewellScreenStart() {
  if (!WindowIsOpen()) WindowOpen();
  screen.Clear();
  shown = true;
  cursorShown = true;
  startNs = WindowNowNs();
  // Only what is done once the text screen is there sends it away.
  WindowArmDismiss();
  Show();
}

void FarewellScreenWait() {
  if (!shown || !WindowIsOpen() || WindowCloseAsked() || WindowStopSignalled()) return;
  while (!WindowDismissed()) {
    const int64_t now = WindowNowNs();
    const bool cursor = CursorShownInFrame(FramesSinceStart(now));
    if (cursor != cursorShown) {
      cursorShown = cursor;
      Show();
    }
    WindowWaitUntil(now + kLookNs);
  }
}
